import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// The library: what to solve next, search and filters, and every puzzle in the folder.
Page {
    id: root
    Accessible.name: "Library"

    readonly property alias viewModel: vm
    readonly property bool compact: root.width < 720

    signal playRequested(string path)
    // A game was joined; the receiver opens the solver on it.
    signal joinedGameReady(var joined)
    signal aboutRequested()
    // The Puzzle sources screen, over the library's sources.
    signal sourcesRequested(var sources)

    function play(key: string) {
        const path = vm.playPath(key);
        if (path.length > 0)
            root.playRequested(path);
    }

    function askMarkDone() {
        const card = vm.card;
        if (!card.key)
            return;
        markDoneDialog.message = "How was " + card.quotedTitle + "?";
        markDoneDialog.value = card.stars;
        markDoneDialog.open();
    }

    background: Rectangle { color: Theme.background }

    LibraryViewModel {
        id: vm
        onNotice: text => toast.show(text)
        onUndoNotice: text => noticeBar.show(text, "Undo", () => vm.undoMarkDone())
        onJoinedReady: joined => {
            if (root.StackView.status === StackView.Active)
                root.joinedGameReady(joined);
            else
                joined.destroy(); // leaves the game: nobody is here to play it
        }
    }

    SourcesViewModel {
        id: sources
        objectName: "sources"
        library: vm
        onNotice: text => toast.show(text)
    }

    JoinDialog {
        id: joinDialog
        objectName: "joinDialog"
        onJoined: model => vm.acceptJoin(model)
    }

    Shortcut {
        sequences: ["Ctrl+F"]
        enabled: root.StackView.status === StackView.Active
        onActivated: search.forceActiveFocus()
    }
    Shortcut {
        sequences: ["Ctrl+R"]
        enabled: root.StackView.status === StackView.Active
        onActivated: vm.randomize(false)
    }
    Shortcut {
        sequences: ["Ctrl+P"]
        enabled: root.StackView.status === StackView.Active
        onActivated: printer.print("")
    }
    Shortcut {
        sequences: ["Ctrl+D"]
        enabled: root.StackView.status === StackView.Active
        onActivated: root.askMarkDone()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.StackView.status === StackView.Active
        onActivated: root.play("")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header band.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 76
            gradient: HeaderGradient {}
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 12
                spacing: Theme.spacingMedium
                TessarineLogo { size: 40 }
                ColumnLayout {
                    spacing: 2
                    Label { text: "TESSARINE"; color: "white"; font.pixelSize: Theme.fontTitle; font.weight: Font.ExtraBold }
                    Label { objectName: "countText"; text: vm.countText; color: "white"; opacity: 0.9; font.pixelSize: Theme.fontSmall }
                    Rectangle {
                        visible: vm.totalCount > 0 && !root.compact
                        implicitWidth: 160
                        implicitHeight: 4
                        radius: Theme.radiusBar
                        color: Qt.rgba(1, 1, 1, 0.25)
                        Rectangle {
                            width: parent.width * (vm.totalCount > 0 ? vm.doneCount / vm.totalCount : 0)
                            height: parent.height
                            radius: Theme.radiusBar
                            color: "white"
                        }
                    }
                }
                // A sources check in progress; the window stays usable meanwhile.
                RowLayout {
                    objectName: "sourcesProgress"
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.spacingMedium
                    spacing: Theme.spacingSmall
                    opacity: sources.checking ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                    BusyIndicator {
                        running: sources.checking
                        implicitWidth: 28
                        implicitHeight: 28
                        padding: 2
                        Material.accent: "white"
                    }
                    Label {
                        Layout.fillWidth: true
                        text: sources.progress.length > 0 ? sources.progress : "Checking your puzzle sources\u2026"
                        color: "white"
                        font.pixelSize: Theme.fontSmall
                        elide: Text.ElideRight
                    }
                }
                component HeaderButton: ToolButton {
                    id: headerButton
                    property int code: 0
                    visible: !root.compact
                    implicitWidth: Math.max(64, headerLabel.implicitWidth + 16)
                    implicitHeight: 56
                    opacity: enabled ? 1 : 0.45
                    contentItem: Column {
                        spacing: 2
                        Icon { anchors.horizontalCenter: parent.horizontalCenter; code: headerButton.code; size: 22; color: "white" }
                        Label {
                            id: headerLabel
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: headerButton.text
                            color: "white"
                            font.pixelSize: Theme.fontCaption
                        }
                    }
                }
                HeaderButton { objectName: "joinGame"; code: 0xe7fb; text: "Join game"; onClicked: joinDialog.open() }
                HeaderButton { objectName: "addPuzzles"; code: 0xe145; text: "Add puzzles"; enabled: vm.hasLibrary; onClicked: addDialog.open() }
                HeaderButton { objectName: "sourcesButton"; code: 0xe0e5; text: "Sources"; enabled: vm.hasLibrary; onClicked: root.sourcesRequested(sources) }
                HeaderButton { code: 0xe2c8; text: "Library folder"; onClicked: folderDialog.ask(false) }
                HeaderButton { code: 0xe5d5; text: "Rescan"; enabled: vm.hasLibrary; onClicked: vm.rescan() }
                HeaderButton { code: 0xe88f; text: "About"; onClicked: root.aboutRequested() }
                IconButton {
                    objectName: "compactJoinGame"
                    visible: root.compact
                    code: 0xe7fb
                    iconColor: "white"
                    tip: "Join game"
                    onClicked: joinDialog.open()
                }
                IconButton {
                    objectName: "compactAddPuzzles"
                    visible: root.compact
                    enabled: vm.hasLibrary
                    code: 0xe145
                    iconColor: "white"
                    tip: "Add puzzles"
                    onClicked: addDialog.open()
                }
                IconButton {
                    objectName: "libraryMore"
                    visible: root.compact
                    code: 0xe5d4
                    iconColor: "white"
                    tip: "More"
                    onClicked: libraryMenu.popup(this, 0, height)
                    AppMenu {
                        id: libraryMenu
                        MenuItem { text: "Library folder…"; onTriggered: folderDialog.ask(false) }
                        MenuItem { objectName: "sourcesItem"; text: "Puzzle sources"; enabled: vm.hasLibrary; onTriggered: root.sourcesRequested(sources) }
                        MenuItem { text: "Rescan library"; enabled: vm.hasLibrary; onTriggered: vm.rescan() }
                        MenuItem { text: "About && support"; onTriggered: root.aboutRequested() }
                    }
                }
            }
        }

        // Body.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: vm.loading
                visible: vm.loading
            }

            ColumnLayout {
                anchors.centerIn: parent
                visible: !vm.loading && vm.totalCount === 0
                spacing: Theme.spacingMedium
                TessarineLogo { Layout.alignment: Qt.AlignHCenter; size: 72 }
                Label {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: vm.scanError.length > 0 ? "The library could not be read" : "Your library is empty"
                    font.pixelSize: Theme.fontTitle
                    font.bold: true
                    color: Theme.ink
                }
                Label {
                    objectName: "emptyText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: Math.min(520, root.width - 48)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.inkSoft
                    text: vm.scanError.length > 0 ? vm.scanError
                        : vm.hasLibrary ? "Drop .puz, .pdf or .zip files here, or add them to\n" + vm.libraryPath
                                        : "Choose a puzzles folder to get started."
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: Theme.spacingMedium
                    Button {
                        visible: vm.scanError.length > 0
                        text: "Try again"
                        onClicked: vm.rescan()
                    }
                    Button {
                        objectName: "emptyAddPuzzles"
                        visible: vm.hasLibrary && vm.scanError.length === 0
                        text: "Add puzzles"
                        highlighted: true
                        onClicked: addDialog.open()
                    }
                    Button {
                        visible: !vm.hasLibrary || vm.scanError.length > 0
                        text: "Choose folder"
                        highlighted: true
                        onClicked: folderDialog.ask(false)
                    }
                }
            }

            CompactLibrary {
                objectName: "compactLibrary"
                anchors.fill: parent
                visible: root.compact && !vm.loading && vm.totalCount > 0
                viewModel: vm
                onPlay: key => root.play(key)
                onMarkDone: root.askMarkDone()
                onRestart: key => restartConfirm.ask(key)
                onRemove: key => deleteConfirm.ask(key)
                onPickDates: datePicker.openFor(vm)
                printing: printer.printing
                onPrint: printer.print("")
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                visible: !root.compact && !vm.loading && vm.totalCount > 0
                spacing: Theme.spacingMedium

                SuggestionCard {
                    Layout.fillWidth: true
                    card: vm.card
                    onPlay: root.play("")
                    printing: printer.printing
                    onPrint: printer.print("")
                    onMarkDone: root.askMarkDone()
                    onRandomize: vm.randomize(false)
                    onRestart: key => restartConfirm.ask(key)
                    onStarsChosen: (key, stars) => vm.setStars(key, stars)
                    onDoneToggled: (key, done) => vm.setDone(key, done)
                }

                // Filter bar.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    TextField {
                        id: search
                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: "Search titles, authors, notes or dates   (Ctrl+F)"
                        Accessible.name: "Search"
                        text: vm.search
                        onTextEdited: vm.search = text
                        rightPadding: clear.visible ? 40 : 12
                        IconButton {
                            id: clear
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: search.text.length > 0
                            code: 0xe5cd
                            iconSize: 18
                            tip: "Clear"
                            onClicked: { search.clear(); vm.search = ""; }
                        }
                    }
                    DateChip {
                        viewModel: vm
                        onPickRequested: datePicker.openFor(vm)
                    }
                    Button {
                        objectName: "ratingChip"
                        text: vm.ratingChipText.replace(/&/g, "&&") // a single & marks a shortcut letter
                        flat: true
                        // Put away by a click until the pointer leaves, as in IconButton.
                        property bool tipDismissed: false
                        onPressed: tipDismissed = true
                        onHoveredChanged: if (!hovered) tipDismissed = false
                        ToolTip.visible: hovered && !tipDismissed
                        ToolTip.delay: 500
                        ToolTip.text: "Filter by rating"
                        onClicked: ratingMenu.popup(this, 0, height)
                        AppMenu {
                            id: ratingMenu
                            MenuItem { text: "Any rating"; onTriggered: vm.ratingFilter = 0 }
                            MenuItem { text: "★★★★★"; onTriggered: vm.ratingFilter = 5 }
                            MenuItem { text: "★★★★  && up"; onTriggered: vm.ratingFilter = 4 }
                            MenuItem { text: "★★★  && up"; onTriggered: vm.ratingFilter = 3 }
                            MenuItem { text: "★★  && up"; onTriggered: vm.ratingFilter = 2 }
                            MenuItem { text: "★  && up"; onTriggered: vm.ratingFilter = 1 }
                            MenuItem { text: "Unrated"; onTriggered: vm.ratingFilter = -1 }
                        }
                    }
                    Switch {
                        objectName: "hideCompleted"
                        text: "Hide completed"
                        checked: vm.hideCompleted
                        onToggled: vm.hideCompleted = checked
                    }
                    Label { text: vm.shownCount + " shown"; color: Theme.inkSoft }
                }

                LibraryList {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    viewModel: vm
                    onPlay: key => root.play(key)
                    onRestart: key => restartConfirm.ask(key)
                    onRemove: key => deleteConfirm.ask(key)
                }
            }
        }
    }

    Toast { id: toast }

    RoundButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 18
        z: 50
        width: 52
        height: 52
        highlighted: true
        contentItem: Icon { code: 0xe87d; color: "white" }
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: "About Tessarine"
        Accessible.name: "About Tessarine"
        onClicked: root.aboutRequested()
    }

    // A notice with one action (Undo, Details) that stays until dismissed.
    Rectangle {
        id: noticeBar
        objectName: "noticeBar"
        property var action: null
        function show(text: string, label: string, action: var) {
            noticeText.text = text;
            noticeAction.text = label;
            noticeBar.action = action;
            noticeBar.visible = true;
        }
        visible: false
        z: 101
        width: Math.min(560, root.width - 32)
        height: noticeRow.implicitHeight + 20
        radius: Theme.radiusSmall
        color: Theme.toastBack
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        RowLayout {
            id: noticeRow
            anchors.fill: parent
            anchors.margins: 10
            Label {
                id: noticeText
                objectName: "noticeText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.toastInk
            }
            Button {
                id: noticeAction
                objectName: "noticeAction"
                flat: true
                Material.foreground: Theme.toastAction
                onClicked: {
                    noticeBar.visible = false;
                    if (noticeBar.action)
                        noticeBar.action();
                }
            }
            IconButton { code: 0xe5cd; iconColor: noticeText.color; tip: "Dismiss"; onClicked: noticeBar.visible = false }
        }
    }

    PrintViewModel {
        id: printer
        objectName: "printer"
        library: vm
        onNotice: text => toast.show(text)
    }

    ImportViewModel {
        id: importer
        objectName: "importer"
        library: vm
        onNotice: text => toast.show(text)
        onSummary: (text, details) => {
            if (details)
                noticeBar.show(text, "Details", () => skippedDialog.open());
            else
                toast.show(text);
        }
        onAskingPassphraseChanged: if (importer.askingPassphrase) passwordDialog.open()
    }

    AddPuzzlesDialog {
        id: addDialog
        objectName: "addDialog"
        importer: importer
    }

    PasswordDialog {
        id: passwordDialog
        objectName: "passwordDialog"
        importer: importer
    }

    SkippedDialog {
        id: skippedDialog
        objectName: "skippedDialog"
        lines: importer.skippedLines
    }

    // While an import runs: it cannot be dismissed.
    Dialog {
        id: importProgress
        objectName: "importProgress"
        Overlay.modal: Rectangle { color: Theme.scrim }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: importer.busy
        RowLayout {
            spacing: Theme.spacingLarge
            BusyIndicator { running: importProgress.visible }
            Label { text: importer.message; font.pixelSize: Theme.fontLead }
        }
    }

    // Files dragged over the window.
    DropArea {
        id: drop
        anchors.fill: parent
        z: 200
        onEntered: drag => drag.accepted = drag.hasUrls
        onDropped: drop => {
            if (drop.hasUrls)
                importer.addUrls(drop.urls);
        }
        Rectangle {
            objectName: "dropOverlay"
            anchors.fill: parent
            visible: drop.containsDrag
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.85)
            Column {
                anchors.centerIn: parent
                spacing: Theme.spacingMedium
                Icon { anchors.horizontalCenter: parent.horizontalCenter; code: 0xe2c6; size: 64; color: "white" } // file download
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Drop .puz or .pdf files to add them"
                    color: "white"
                    font.pixelSize: Theme.fontHeadline
                    font.bold: true
                }
            }
        }
    }

    RateDialog {
        id: markDoneDialog
        title: "Nicely done!"
        confirmLabel: "Mark Done"
        cancellable: true
        onChosen: stars => vm.markDone(stars)
    }

    ConfirmDialog {
        id: restartConfirm
        property string key: ""
        function ask(key: string) {
            restartConfirm.key = key;
            const name = vm.quotedTitleOf(key);
            restartConfirm.text = "This clears every letter and the time for " + name + ", so you can solve it again from the start.";
            restartConfirm.open();
        }
        title: "Restart this puzzle?"
        actionLabel: "Restart"
        onConfirmed: vm.restart(restartConfirm.key)
    }

    ConfirmDialog {
        id: deleteConfirm
        property string key: ""
        function ask(key: string) {
            deleteConfirm.key = key;
            const name = vm.quotedTitleOf(key);
            deleteConfirm.text = "This removes " + name + " from your library. Puzzles from a source won't download again.";
            deleteConfirm.open();
        }
        title: "Delete this puzzle?"
        actionLabel: "Delete"
        onConfirmed: vm.remove(deleteConfirm.key)
    }

    DateRangePicker { id: datePicker }

    LibraryFolderDialog {
        id: folderDialog
        viewModel: vm
        onChosen: path => vm.changeLibrary(path)
        onClosed: if (vm.loading && !vm.hasLibrary) vm.rescan()
    }

    // The first time the user sees this screen it asks for a folder or scans; a library pushed
    // under a puzzle opened from the command line waits until the puzzle is closed.
    property bool started: false
    function start() {
        if (root.started || root.StackView.status !== StackView.Active)
            return;
        root.started = true;
        if (vm.needsFolder())
            folderDialog.ask(!vm.hasLibrary);
        else
            vm.rescan();
    }

    // Returning from the solver shows the progress made there.
    // Deferred: a screen pushed over this one in the same step has not arrived yet.
    StackView.onActivated: {
        if (root.started)
            vm.reloadSummaries();
        else
            Qt.callLater(root.start);
    }

    Component.onCompleted: Qt.callLater(root.start)
}
