import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// A yes/no question; `confirmed` fires only when the action button was pressed.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    property string text: ""
    property string cancelLabel: "Cancel"
    property string actionLabel: "OK"
    property bool actionFilled: true
    // An optional icon before the title (0: none).
    property int iconCode: 0
    property color iconColor: Theme.primary

    signal confirmed()
    signal declined()

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 440) - 32)

    header: RowLayout {
        spacing: 10
        Icon {
            Layout.leftMargin: 24
            Layout.topMargin: 20
            visible: root.iconCode !== 0
            code: root.iconCode
            color: root.iconColor
        }
        Label {
            Layout.leftMargin: root.iconCode !== 0 ? 0 : 24
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: Theme.fontTitle
            font.bold: true
            wrapMode: Text.Wrap
        }
    }

    Label {
        width: root.width - root.leftPadding - root.rightPadding
        text: root.text
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "confirmCancel"
            text: root.cancelLabel
            flat: root.actionFilled
            Material.accent: flat ? Theme.accentText : Theme.accent
            Material.foreground: flat ? Theme.accentText : Theme.ink
            highlighted: !root.actionFilled
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "confirmAction"
            text: root.actionLabel
            flat: !root.actionFilled
            Material.accent: flat ? Theme.accentText : Theme.accent
            Material.foreground: flat ? Theme.accentText : Theme.ink
            highlighted: root.actionFilled
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: root.confirmed()
    onRejected: root.declined()
}
