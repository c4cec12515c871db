import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// One clue of the clue list.
Rectangle {
    id: root

    required property int index
    required property int number
    required property string clue
    required property bool current
    required property bool crossing
    required property bool filled
    // The other players on this word: initial, color and tip each.
    required property var others

    signal chosen(int row)

    readonly property bool dimmed: root.filled && !root.current

    implicitHeight: Math.max(40, text.implicitHeight + 16)
    readonly property bool visited: root.others && root.others.length > 0
    readonly property color firstOther: root.visited ? root.others[0].color : "transparent"

    color: root.current ? Theme.clueActive
         : root.crossing ? Theme.clueCrossing
         : root.visited ? Qt.tint(Theme.card, Qt.rgba(root.firstOther.r, root.firstOther.g, root.firstOther.b, 0.14))
         : "transparent"

    Rectangle {
        width: 4
        height: parent.height
        color: root.current ? AppSettings.playerColorValue : root.firstOther
        visible: root.current || root.visited
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        Label {
            Layout.preferredWidth: 30
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 8
            horizontalAlignment: Text.AlignRight
            text: root.number
            font.bold: true
            color: root.dimmed ? Theme.outline : Theme.ink
        }
        Label {
            id: text
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 8
            text: root.clue
            wrapMode: Text.Wrap
            font.weight: root.current ? Font.DemiBold : Font.Normal
            color: root.dimmed ? Theme.outline : Theme.inkSoft
        }
        Row {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 8
            visible: root.visited
            spacing: 2
            Repeater {
                model: root.others
                delegate: Rectangle {
                    id: badge
                    required property var modelData
                    objectName: "presenceBadge"
                    width: 20
                    height: 20
                    radius: 10
                    color: badge.modelData.color
                    Label {
                        anchors.centerIn: parent
                        text: badge.modelData.initial
                        color: "white"
                        font.pixelSize: 11
                        font.bold: true
                    }
                    HoverHandler { id: badgeHover }
                    ToolTip.visible: badgeHover.hovered
                    ToolTip.delay: 500
                    ToolTip.text: badge.modelData.tip
                    Accessible.name: badge.modelData.tip
                }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.chosen(root.index)
    }
}
