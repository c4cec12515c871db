import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// The Puzzle sources screen: which sources fill the library, how much of each is kept, and the
// user's own feeds.
Page {
    id: root
    Accessible.name: "Puzzle sources"

    required property SourcesViewModel sources
    readonly property alias model: pageModel

    signal closeRequested()
    signal browseRequested(string sourceId)

    // Leaving never drops what was changed: a full check follows when something was.
    function back() {
        pageModel.leave();
        root.closeRequested();
    }

    background: Rectangle { color: Theme.background }

    SourcesPageModel {
        id: pageModel
        owner: root.sources
        onToast: text => toast.show(text)
    }

    header: Rectangle {
        implicitHeight: 64
        gradient: HeaderGradient {}
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 8
            IconButton { objectName: "sourcesBack"; code: 0xe5c4; iconColor: "white"; tip: "Back"; onClicked: root.back() }
            Label {
                Layout.fillWidth: true
                text: "Puzzle sources"
                color: "white"
                font.pixelSize: Theme.fontLead
                font.bold: true
                elide: Text.ElideRight
            }
            IconButton {
                objectName: "checkAllSources"
                visible: pageModel.checkingId !== "*"
                enabled: !pageModel.busy
                code: 0xe5d5 // refresh
                iconColor: "white"
                tip: "Check all sources now"
                onClicked: pageModel.checkAll()
            }
            BusyIndicator {
                visible: pageModel.checkingId === "*"
                running: visible
                implicitWidth: 40
                implicitHeight: 40
                padding: 8
                Material.accent: "white"
            }
        }
    }

    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingMedium
        color: Theme.inkSoft
        font.pixelSize: Theme.fontCaption
        font.bold: true
        font.letterSpacing: 1
    }

    component Cards: Repeater {
        delegate: SourceCard {
            Layout.fillWidth: true
            keepOptions: pageModel.keepOptions
            screenBusy: pageModel.busy
            onSwitched: on => pageModel.setOn(sourceId, on)
            onKeepChosen: index => pageModel.setKeep(sourceId, index)
            onCheckRequested: pageModel.check(sourceId)
            onDeleteRequested: deleteConfirm.ask(sourceId)
            onRemoveRequested: pageModel.removeFeed(sourceId)
            onBrowseRequested: root.browseRequested(sourceId)
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: Math.max(16, (scroll.availableWidth - 680) / 2)
            width: Math.min(680, scroll.availableWidth - 32)
            spacing: Theme.spacingSmall

            Item { implicitHeight: Theme.spacingSmall }
            Label {
                objectName: "sourcesStatus"
                Layout.fillWidth: true
                visible: text.length > 0
                // The library's own check shows here while this screen waits for it.
                text: pageModel.status.length > 0 ? pageModel.status
                    : root.sources.checking ? (root.sources.progress.length > 0 ? root.sources.progress : "Checking\u2026")
                    : ""
                color: Theme.ink
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: "New puzzles from the sources you turn on arrive in your library when Tessarine opens."
                color: Theme.inkSoft
                wrapMode: Text.Wrap
            }

            Heading { text: "FROM TESSARINE"; visible: officialCards.count > 0 }
            Cards { id: officialCards; model: pageModel.official }
            Heading { text: "PUZZLE MAKERS"; visible: makerCards.count > 0 }
            Cards { id: makerCards; model: pageModel.makers }
            Heading { text: "YOUR FEEDS" }
            Cards { model: pageModel.custom }

            Button {
                id: addFeed
                objectName: "addFeed"
                text: "Add a feed"
                enabled: !pageModel.busy
                highlighted: true
                leftPadding: 14
                contentItem: Row {
                    spacing: 6
                    Icon { code: 0xe145; size: 20; color: addFeed.enabled ? "white" : Theme.inkSoft; anchors.verticalCenter: parent.verticalCenter }
                    Label { text: addFeed.text; color: addFeed.enabled ? "white" : Theme.inkSoft; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: addDialog.open()
            }
            Button {
                objectName: "makeFeed"
                text: "Make your own puzzle feed"
                flat: true
                Material.foreground: Theme.accentText
                onClicked: Qt.openUrlExternally(pageModel.feedsPageUrl)
            }
            Item { implicitHeight: Theme.spacingLarge }
        }
    }

    AddFeedDialog {
        id: addDialog
        objectName: "addFeedDialog"
        model: pageModel
    }

    ConfirmDialog {
        id: deleteConfirm
        objectName: "deleteSourceConfirm"
        property string sourceId: ""
        function ask(id: string) {
            const question = pageModel.deleteQuestion(id);
            if (!question.title)
                return;
            deleteConfirm.sourceId = id;
            deleteConfirm.title = question.title;
            deleteConfirm.text = question.text;
            deleteConfirm.open();
        }
        iconCode: 0xe16c // delete sweep
        actionLabel: "Delete all"
        onConfirmed: pageModel.deleteAll(deleteConfirm.sourceId)
    }

    Toast { id: toast; objectName: "sourcesToast" }
}
