import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// The passphrase an encrypted archive asks for. It goes to the running import only.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property ImportViewModel importer
    property bool shown: false
    // Handed over once the dialog has closed, so that a new question can open it again.
    property string answer: ""

    function unlock() {
        if (field.text.length === 0)
            return;
        root.answer = field.text;
        field.text = "";
        root.close();
    }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 32)
    closePolicy: Popup.CloseOnEscape
    focus: true

    onAboutToShow: {
        root.answer = "";
        root.shown = false;
        field.text = "";
    }
    onOpened: field.forceActiveFocus()
    onClosed: {
        field.text = "";
        const passphrase = root.answer;
        root.answer = "";
        if (passphrase.length > 0)
            root.importer.answerPassphrase(passphrase);
        else
            root.importer.cancelPassphrase();
    }

    header: RowLayout {
        spacing: 10
        Icon { Layout.leftMargin: 24; Layout.topMargin: 20; code: 0xe897; color: Theme.primary } // lock
        Label {
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: "This archive is protected"
            font.pixelSize: Theme.fontTitle
            font.bold: true
            wrapMode: Text.Wrap
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingSmall
        Label {
            Layout.fillWidth: true
            text: "Enter its passphrase to add the puzzles inside. Tessarine doesn't keep it."
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Icon { code: 0xe73c; size: 20; color: Theme.inkSoft } // key
            TextField {
                id: field
                objectName: "passphraseField"
                Layout.fillWidth: true
                placeholderText: "Passphrase"
                Accessible.name: "Passphrase"
                echoMode: root.shown ? TextInput.Normal : TextInput.Password
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                  | (root.shown ? 0 : Qt.ImhSensitiveData | Qt.ImhHiddenText)
                onAccepted: root.unlock()
            }
            IconButton {
                objectName: "showPassphrase"
                code: root.shown ? 0xe8f5 : 0xe8f4 // eye crossed or eye
                iconColor: Theme.inkSoft
                tip: root.shown ? "Hide" : "Show"
                onClicked: {
                    root.shown = !root.shown;
                    field.forceActiveFocus();
                }
            }
        }
        Label {
            objectName: "passphraseError"
            Layout.fillWidth: true
            visible: root.importer.passphraseError.length > 0
            text: root.importer.passphraseError
            color: Theme.dangerText
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Cancel"
            flat: true
            Material.foreground: Theme.accentText
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "unlock"
            text: "Unlock"
            highlighted: true
            onClicked: root.unlock()
        }
    }
}
