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

    signal chosen(int row)

    readonly property bool dimmed: root.filled && !root.current

    implicitHeight: Math.max(40, text.implicitHeight + 16)
    color: root.current ? Theme.clueActive : (root.crossing ? Theme.clueCrossing : "transparent")

    Rectangle {
        width: 4
        height: parent.height
        color: AppSettings.playerColorValue
        visible: root.current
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
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.chosen(root.index)
    }
}
