import QtQuick
import Tessarine

// Five stars; clicking star i reports i, or 0 when i is the current rating.
Row {
    id: root

    property int rating: 0
    property real starSize: 24
    property int hovered: 0
    readonly property int shown: root.hovered > 0 ? root.hovered : root.rating

    signal rated(int stars)

    spacing: 2

    Repeater {
        model: 5
        delegate: Item {
            id: star
            required property int index
            readonly property int value: star.index + 1
            width: root.starSize
            height: root.starSize

            Icon {
                anchors.centerIn: parent
                code: star.value <= root.shown ? 0xe838 : 0xe83a
                size: root.starSize
                color: star.value <= root.shown ? Theme.star : Theme.outline
                scale: root.hovered === star.value ? 1.18 : 1
                Behavior on scale { NumberAnimation { duration: 120 } }
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onEntered: root.hovered = star.value
                onExited: if (root.hovered === star.value) root.hovered = 0
                onClicked: root.rated(star.value === root.rating ? 0 : star.value)
            }
        }
    }
}
