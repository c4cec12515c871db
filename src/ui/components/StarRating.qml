import QtQuick
import Tessarine

// Five stars; clicking star i reports i, or 0 when i is the current rating. With the keyboard
// (where a screen takes it) the arrows and 0 to 5 rate; to assistive technology it is a slider.
Row {
    id: root

    property int rating: 0
    property real starSize: 24
    property int hovered: 0
    readonly property int shown: root.hovered > 0 ? root.hovered : root.rating
    // What a slider tells assistive technology.
    readonly property int value: root.rating
    readonly property int minimumValue: 0
    readonly property int maximumValue: 5
    readonly property int stepSize: 1

    signal rated(int stars)

    spacing: 2
    Accessible.role: Accessible.Slider
    Accessible.name: "Rating"
    Accessible.description: root.rating === 1 ? "1 star" : root.rating + " stars"
    Keys.onPressed: event => {
        let stars = -1;
        if (event.key >= Qt.Key_0 && event.key <= Qt.Key_5)
            stars = event.key - Qt.Key_0;
        else if (event.key === Qt.Key_Right || event.key === Qt.Key_Up)
            stars = Math.min(5, root.rating + 1);
        else if (event.key === Qt.Key_Left || event.key === Qt.Key_Down)
            stars = Math.max(0, root.rating - 1);
        if (stars < 0)
            return;
        root.rated(stars);
        event.accepted = true;
    }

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
