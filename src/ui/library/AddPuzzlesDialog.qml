import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Tessarine

// Files from this computer or a web link, handed to the import model.
Dialog {
    id: root
    // What assistive technology calls the dialog; the header shows it in its own way.
    title: "Add puzzles"
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property ImportViewModel importer

    function addLink() {
        const error = root.importer.addLink(linkField.text);
        linkError.text = error;
        if (error.length === 0)
            root.close();
    }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(500, (parent ? parent.width : 500) - 32)
    focus: true

    onAboutToShow: {
        linkField.text = "";
        linkError.text = "";
    }
    onOpened: linkField.forceActiveFocus()

    header: RowLayout {
        spacing: 10
        Icon { Layout.leftMargin: 24; Layout.topMargin: 20; code: 0xe02e; color: Theme.primary } // library
        Label {
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: "Add puzzles"
            font.pixelSize: Theme.fontTitle
            font.bold: true
        }
    }

    component Heading: Label {
        Layout.fillWidth: true
        color: Theme.inkSoft
        font.pixelSize: Theme.fontCaption
        font.bold: true
        font.letterSpacing: 1
    }
    component Hint: Label {
        Layout.fillWidth: true
        color: Theme.inkSoft
        font.pixelSize: Theme.fontSmall
        wrapMode: Text.Wrap
    }

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingSmall

        Heading { text: "FROM THIS COMPUTER" }
        Button {
            objectName: "chooseFiles"
            text: "Choose files\u2026"
            highlighted: true
            onClicked: picker.open()
        }
        Hint { text: ".puz crosswords, .pdf printouts, or .zip archives of .puz files. You can also drop files onto the library." }

        Heading { text: "FROM A WEB LINK"; Layout.topMargin: Theme.spacingMedium }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Icon { code: 0xe157; size: 20; color: Theme.inkSoft } // link
            TextField {
                id: linkField
                objectName: "linkField"
                Layout.fillWidth: true
                placeholderText: "https://example.com/crossword.puz"
                Accessible.name: "Web link"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                onAccepted: root.addLink()
            }
            Button {
                objectName: "addLink"
                text: "Add"
                onClicked: root.addLink()
            }
        }
        Hint { text: "The link has to lead straight to a .puz, .ipuz or .zip file. Only crossword files are taken from archives." }
        Label {
            id: linkError
            objectName: "linkError"
            Layout.fillWidth: true
            visible: text.length > 0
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
    }

    FileDialog {
        id: picker
        title: "Add puzzles"
        fileMode: FileDialog.OpenFiles
        nameFilters: ["Puzzles and archives (*.puz *.ipuz *.pdf *.zip)"]
        // Nothing picked keeps the dialog open.
        onAccepted: {
            if (selectedFiles.length === 0)
                return;
            root.close();
            root.importer.addUrls(selectedFiles);
        }
    }
}
