import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Why files of the last import were not added.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    property var lines: []

    title: "Skipped files"
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, (parent ? parent.width : 560) - 32)
    height: Math.min(implicitHeight, 520, (parent ? parent.height : 520) - 32)

    ListView {
        objectName: "skippedList"
        anchors.fill: parent
        implicitHeight: contentHeight
        clip: true
        model: root.lines
        spacing: 6
        ScrollBar.vertical: ScrollBar {}
        delegate: Label {
            required property string modelData
            width: ListView.view.width
            text: modelData
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.inkSoft
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Close"
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
