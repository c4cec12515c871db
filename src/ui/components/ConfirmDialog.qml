import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// A yes/no question; `confirmed` fires only when the action button was pressed.
Dialog {
    id: root

    property string text: ""
    property string cancelLabel: "Cancel"
    property string actionLabel: "OK"
    property bool actionFilled: true

    signal confirmed()
    signal declined()

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 440) - 32)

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
            highlighted: !root.actionFilled
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "confirmAction"
            text: root.actionLabel
            flat: !root.actionFilled
            highlighted: root.actionFilled
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: root.confirmed()
    onRejected: root.declined()
}
