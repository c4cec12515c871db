import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tessarine

// Where the puzzles live. On first run it cannot be dismissed and has no Cancel.
Dialog {
    id: root
    // What assistive technology calls the dialog; the header shows it in its own way.
    title: root.firstRun ? "Welcome to Tessarine" : "Puzzles folder"
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property LibraryViewModel viewModel
    property bool firstRun: false

    signal chosen(string path)

    function ask(first: bool) {
        root.firstRun = first;
        pathField.text = root.viewModel.folderSuggestion();
        errorLabel.visible = false;
        root.open();
        pathField.forceActiveFocus();
    }

    function useFolder() {
        if (pathField.text.trim().length === 0)
            return;
        const path = root.viewModel.useFolder(pathField.text);
        if (path.length === 0) {
            errorLabel.visible = true;
            return;
        }
        root.close();
        root.chosen(path);
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, parent ? parent.width - 32 : 520)
    modal: true
    closePolicy: root.firstRun ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    header: RowLayout {
        spacing: Theme.spacingMedium
        TessarineLogo { Layout.leftMargin: 24; Layout.topMargin: 20; size: 32 }
        Label {
            Layout.topMargin: 20
            text: root.firstRun ? "Welcome to Tessarine" : "Puzzles folder"
            font.pixelSize: Theme.fontTitle
            font.bold: true
        }
    }

    ColumnLayout {
        width: root.width - root.leftPadding - root.rightPadding
        spacing: Theme.spacingMedium
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Point Tessarine at the folder that holds your .puz and .pdf files. Subfolders are included, and files you drop on the window are copied into it."
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: pathField
                objectName: "folderField"
                Accessible.name: "Puzzles folder"
                Layout.fillWidth: true
                leftPadding: 40
                Icon { code: 0xe2c8; size: 20; x: 10; anchors.verticalCenter: parent.verticalCenter; color: Theme.inkSoft }
                onAccepted: root.useFolder()
            }
            Button {
                text: "Browse…"
                flat: true
                onClicked: picker.open()
            }
        }
        Label {
            id: errorLabel
            visible: false
            color: Theme.dangerText
            text: "That folder does not exist and could not be created."
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Cancel"
            flat: true
            visible: !root.firstRun
            onClicked: root.close()
        }
        Button {
            objectName: "useFolder"
            text: "Use this folder"
            highlighted: true
            onClicked: root.useFolder()
        }
    }

    FolderDialog {
        id: picker
        onAccepted: pathField.text = decodeURIComponent(selectedFolder.toString().replace(/^file:\/\//, ""))
    }
}
