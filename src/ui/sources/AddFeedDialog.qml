import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Asks for a feed address and reads it before the feed joins the user's sources.
Dialog {
    id: root
    // What assistive technology calls the dialog; the header shows it in its own way.
    title: "Add a puzzle feed"
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property SourcesPageModel model

    function add() {
        if (!root.model.adding)
            root.model.addFeed(field.text);
    }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(500, (parent ? parent.width : 500) - 32)
    focus: true

    onAboutToShow: field.text = ""
    onOpened: field.forceActiveFocus()
    // A read still going when the dialog closes is ignored when it ends.
    onClosed: root.model.cancelAdd()

    Connections {
        target: root.model
        function onFeedAccepted() { root.close(); }
        // The field was disabled while the feed was read; the user corrects it next.
        function onAddChanged() {
            if (root.opened && !root.model.adding && root.model.addError.length > 0)
                field.forceActiveFocus();
        }
    }

    header: RowLayout {
        spacing: 10
        Icon { Layout.leftMargin: 24; Layout.topMargin: 20; code: 0xe0e5; color: Theme.primary } // feed
        Label {
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: "Add a puzzle feed"
            font.pixelSize: Theme.fontTitle
            font.bold: true
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingSmall
        Label {
            Layout.fillWidth: true
            text: "Paste the address of an RSS or Atom feed that links to .puz or .ipuz files."
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Icon { code: 0xe157; size: 20; color: Theme.inkSoft } // link
            TextField {
                id: field
                objectName: "feedField"
                Layout.fillWidth: true
                enabled: !root.model.adding
                placeholderText: "https://example.com/crosswords/feed.xml"
                Accessible.name: "Feed address"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                onAccepted: root.add()
            }
        }
        Label {
            objectName: "feedError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.model.addError
            color: Theme.dangerText
            wrapMode: Text.Wrap
        }
    }

    footer: RowLayout {
        spacing: Theme.spacingSmall
        Item { Layout.fillWidth: true }
        Button {
            objectName: "feedCancel"
            Layout.bottomMargin: 8
            text: "Cancel"
            flat: true
            enabled: !root.model.adding
            Material.foreground: Theme.accentText
            onClicked: root.close()
        }
        Button {
            objectName: "feedAdd"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            Layout.preferredWidth: Math.max(implicitWidth, 88)
            text: root.model.adding ? "" : "Add"
            enabled: !root.model.adding
            highlighted: true
            onClicked: root.add()
            BusyIndicator {
                anchors.centerIn: parent
                visible: root.model.adding
                running: visible
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
            }
        }
    }
}
