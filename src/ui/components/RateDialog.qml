import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Asks for a star rating; `chosen` reports the value (0..5), `cancelled` the Cancel button.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    property string message: ""
    property int value: 0
    property string confirmLabel: "Done"
    property bool cancellable: true

    signal chosen(int stars)
    signal cancelled()

    readonly property var words: ["No rating", "Not for me", "It was OK", "Good one", "Great puzzle", "Loved it!"]

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 32)
    closePolicy: root.cancellable ? Popup.CloseOnEscape : Popup.NoAutoClose

    ColumnLayout {
        id: body
        anchors.fill: parent
        // Keys work without reaching for the mouse: the stars take 0 to 5 and the arrows, Enter
        // confirms.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                root.accept();
                event.accepted = true;
            }
        }
        spacing: Theme.spacingMedium
        Label {
            Layout.fillWidth: true
            text: root.message
            wrapMode: Text.Wrap
        }
        StarRating {
            id: stars
            objectName: "rateStars"
            activeFocusOnTab: true
            Layout.alignment: Qt.AlignHCenter
            starSize: 40
            // The stars take the focus as the dialog opens, so a screen reader reads the message
            // with them.
            Accessible.description: root.message
            rating: root.value
            onRated: stars => root.value = stars
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: root.words[Math.max(0, Math.min(5, root.value))]
            color: Theme.inkSoft
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Cancel"
            visible: root.cancellable
            flat: true
            Material.accent: Theme.accentText
            Material.foreground: Theme.accentText
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "rateConfirm"
            text: root.confirmLabel
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onOpened: stars.forceActiveFocus()
    onAccepted: root.chosen(root.value)
    onRejected: if (root.cancellable) root.cancelled()
}
