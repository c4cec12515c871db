import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// Where a puzzle is played: header, clue bar, clue lists, grid and on-screen keyboard.
Page {
    id: root
    Accessible.name: vm.title

    property string path: ""
    // A game joined from the library (its session and puzzle); null when solving a file.
    property var joined: null
    readonly property bool compact: root.width < 720
    property bool drawerOpen: false
    readonly property alias viewModel: vm
    readonly property alias grid: gridView

    signal closeRequested()
    signal failed(string message)

    // Gives the keyboard back to the puzzle after every button, menu, dialog and click.
    // Typing goes to the grid whenever this screen is shown, however it was opened.
    StackView.onActivated: root.refocus()

    function refocus() {
        solverKeys.forceActiveFocus();
    }

    function assist(reveal: bool, scope: int) {
        if (reveal && scope === SolverViewModel.PuzzleScope) {
            revealConfirm.open();
            return;
        }
        if (reveal)
            vm.reveal(scope);
        else
            vm.check(scope);
        root.refocus();
    }

    function openRebus() {
        rebusDialog.openFor(vm.cursorText());
    }

    // Going back asks first when others would be left behind: a joined player leaves the game,
    // a host with players ends it for everyone.
    function back() {
        const question = vm.session.leaveQuestion();
        if (question.title) {
            leaveConfirm.title = question.title;
            leaveConfirm.text = question.text;
            leaveConfirm.actionLabel = question.action;
            leaveConfirm.open();
            return;
        }
        root.closeNow();
    }

    function closeNow() {
        vm.close();
        root.closeRequested();
    }

    function chooseMode(mode: string) {
        const question = vm.session.modeQuestion(mode);
        if (!question.title) {
            vm.session.setMode(mode);
            return;
        }
        modeConfirm.mode = mode;
        modeConfirm.title = question.title;
        modeConfirm.text = question.text;
        modeConfirm.actionLabel = question.action;
        modeConfirm.open();
    }

    background: Rectangle { color: Theme.background }

    // Keys no button took: F6 and Esc bring the keyboard back to the grid from the buttons and
    // lists around it.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F6 || event.key === Qt.Key_Escape) {
            root.refocus();
            event.accepted = true;
        }
    }

    SolverViewModel {
        id: vm
        onToast: text => toast.show(text)
        onRebusRequested: root.openRebus()
        onSolvedDialogRequested: (title, message, rating) => {
            solvedDialog.title = title;
            solvedDialog.message = message;
            solvedDialog.value = rating;
            solvedDialog.open();
        }
    }


    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SolverHeader {
            id: header
            Layout.fillWidth: true
            viewModel: vm
            compact: root.compact
            onBackRequested: root.back()
            onAssistRequested: (reveal, scope) => root.assist(reveal, scope)
            onInfoRequested: infoDialog.open()
            onHelpRequested: helpDialog.open()
            onSettingsRequested: settingsSheet.open()
            onPeopleRequested: peopleDialog.open()
            casting: caster.casting
            castTarget: caster.targetName
            onCastRequested: castDialog.open()
            onCluesToggled: root.drawerOpen = !root.drawerOpen
            onMenuClosed: root.refocus()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                id: sidePanel
                objectName: "sidePanel"
                Layout.fillHeight: true
                Layout.preferredWidth: !root.compact && AppSettings.cluePanel ? 360 : 0
                clip: true
                visible: Layout.preferredWidth > 0 || widthAnimation.running
                Behavior on Layout.preferredWidth {
                    NumberAnimation { id: widthAnimation; duration: 220; easing.type: Easing.OutCubic }
                }
                CluePanel {
                    width: 360
                    height: parent.height
                    viewModel: vm
                    onWordChosen: root.refocus()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                ClueBar {
                    Layout.fillWidth: true
                    Layout.margins: 10
                    Layout.bottomMargin: 6
                    viewModel: vm
                    compact: root.compact
                    onRebusRequested: root.openRebus()
                    onActed: root.refocus()
                }

                Item {
                    id: gridArea
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true

                    // The puzzle as a keyboard target: typed keys reach the game through here.
                    // To a screen reader it is the grid, and its name is what was last said.
                    Item {
                        id: solverKeys
                        objectName: "solverKeys"
                        // The grid's cursor shows where typing goes; no ring around the grid.
                        readonly property bool drawsOwnFocus: true
                        anchors.fill: parent
                        focus: true
                        Accessible.role: Accessible.Grouping
                        Accessible.name: vm.spoken
                        Accessible.description: "Crossword grid. Alt+C reads the clue, Alt+X the crossing clue, Alt+L the letters, Alt+T the time and progress. F6 goes to the buttons."
                        Accessible.focusable: true
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_F6) {
                                header.focusFirst();
                                event.accepted = true;
                                return;
                            }
                            event.accepted = vm.handleKey(event.key, event.text, event.modifiers, event.isAutoRepeat);
                        }
                    }

                    PuzzleGridView {
                        id: gridView
                        objectName: "gridView"
                        anchors.fill: parent
                        // A column beside the grid for the zoom buttons, so no square lies under
                        // them.
                        anchors.rightMargin: zoomControls.width + 2 * zoomControls.anchors.margins
                        game: vm.game
                        dark: Theme.dark
                        ownColor: AppSettings.playerColorValue
                        presence: vm.session
                        onRefocusRequested: root.refocus()
                    }

                    ZoomControls {
                        id: zoomControls
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 14
                        onZoomIn: { gridView.zoom(1.35); root.refocus(); }
                        onZoomOut: { gridView.zoom(1 / 1.35); root.refocus(); }
                        onFit: { gridView.fit(true); root.refocus(); }
                    }

                    // Compact layout: the clue list slides in over the grid.
                    Rectangle {
                        id: dim
                        anchors.fill: parent
                        color: "black"
                        opacity: root.compact && root.drawerOpen ? 0.4 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        MouseArea {
                            anchors.fill: parent
                            enabled: root.drawerOpen
                            onClicked: { root.drawerOpen = false; root.refocus(); }
                        }
                    }
                    Rectangle {
                        id: drawer
                        objectName: "clueDrawer"
                        width: Math.min(360, root.width * 0.88)
                        height: parent.height
                        x: root.compact && root.drawerOpen ? 0 : -width - 8
                        visible: root.compact
                        color: Theme.card
                        z: 5
                        Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                        Loader {
                            anchors.fill: parent
                            active: root.compact
                            sourceComponent: CluePanel {
                                viewModel: vm
                                onWordChosen: { root.drawerOpen = false; root.refocus(); }
                            }
                        }
                    }
                }

                OnScreenKeyboard {
                    Layout.fillWidth: true
                    visible: AppSettings.onScreenKeyboard
                    onLetter: l => { vm.typeText(l); root.refocus(); }
                    onBackspace: { vm.backspace(); root.refocus(); }
                    onRebus: root.openRebus()
                    onSwitchDirection: { vm.toggleDirection(); root.refocus(); }
                }
            }
        }
    }

    Toast { id: toast }

    RebusDialog {
        id: rebusDialog
        viewModel: vm
        onEntered: text => vm.enterRebus(text)
        onClosed: root.refocus()
    }

    ConfirmDialog {
        id: revealConfirm
        objectName: "revealConfirm"
        title: "Reveal the whole puzzle?"
        text: "This fills in every answer and ends the solve."
        cancelLabel: "Keep solving"
        actionLabel: "Reveal"
        actionFilled: false
        onConfirmed: vm.reveal(SolverViewModel.PuzzleScope)
        onClosed: root.refocus()
    }

    RateDialog {
        id: solvedDialog
        objectName: "solvedDialog"
        cancellable: false
        confirmLabel: "Done"
        onChosen: stars => vm.rate(stars)
        onClosed: root.refocus()
    }

    SettingsSheet {
        id: settingsSheet
        objectName: "settingsSheet"
        canHost: !vm.session.isClient
        onClosed: { vm.applyPrefs(); root.refocus(); }
    }

    HelpDialog {
        id: helpDialog
        compact: root.compact
        onClosed: root.refocus()
    }

    PuzzleInfoDialog {
        id: infoDialog
        viewModel: vm
        onClosed: root.refocus()
    }

    CastViewModel {
        id: caster
        objectName: "caster"
        session: vm.session
        onCastEnded: if (root.StackView.status === StackView.Active) toast.show("Casting stopped.")
    }

    CastDialog {
        id: castDialog
        objectName: "castDialog"
        caster: caster
        onClosed: root.refocus()
    }

    PeopleDialog {
        id: peopleDialog
        objectName: "peopleDialog"
        session: vm.session
        onModeChosen: mode => root.chooseMode(mode)
        onLeaveRequested: vm.session.leave()
        onClosed: root.refocus()
    }

    ConfirmDialog {
        id: modeConfirm
        objectName: "modeConfirm"
        property string mode: ""
        onConfirmed: vm.session.setMode(modeConfirm.mode)
    }

    ConfirmDialog {
        id: leaveConfirm
        objectName: "leaveConfirm"
        onConfirmed: root.closeNow()
        onDeclined: root.refocus()
    }

    Component.onCompleted: {
        if (root.joined) {
            vm.openJoined(root.joined);
            root.refocus();
            return;
        }
        const error = vm.openFile(root.path);
        if (error.length > 0) {
            Qt.callLater(() => root.failed(error));
            return;
        }
        root.refocus();
        // Hosting as the settings say starts once the screen is up.
        Qt.callLater(() => vm.session.startByMode());
    }
    Component.onDestruction: {
        caster.dispose();
        vm.close();
    }
}
