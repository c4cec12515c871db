import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Tessarine

ApplicationWindow {
    id: root

    // A puzzle file given on the command line; the app then opens straight into solving it.
    property string startPath: ""
    // Why that file cannot be opened; the app then shows only this and ends with a failure.
    property string startError: ""

    function openPuzzle(path: string, joined: var) {
        const page = stack.push(solverComponent, { path: path, joined: joined || null });
        if (page && page.failed)
            page.failed.connect(message => root.showOpenError(message));
    }

    function showOpenError(message: string) {
        if (stack.depth > 1)
            stack.pop();
        openError.handedOver = false;
        openError.text = message;
        openError.open();
    }

    // A puzzle handed over by a later start of the program opens as a start file does;
    // `error` says why it cannot be opened.
    function openHandedOver(path: string, error: string) {
        if (error.length > 0) {
            // Over a start file's error, closing still ends the program.
            openError.handedOver = root.startError.length === 0;
            openError.text = error;
            openError.open();
            return;
        }
        // The puzzle already open stays as it is; another game on screen is closed first, so
        // that two games never share one progress file. A shared game asks before it ends, and
        // the handed-over puzzle waits for another start.
        const top = stack.currentItem;
        if (top && typeof top.closeNow === "function") {
            if (top.path === path && path.length > 0)
                return;
            if (top.viewModel.session.leaveQuestion().title) {
                top.back();
                return;
            }
            top.viewModel.close();
            stack.pop(StackView.Immediate);
        }
        if (stack.depth === 1)
            stack.push(libraryComponent, {}, StackView.Immediate);
        root.openPuzzle(path, null);
        // A start file's error no longer ends the program once another puzzle is open.
        if (root.startError.length > 0) {
            root.startError = "";
            openError.close();
        }
    }

    width: Math.min(1200, Screen.desktopAvailableWidth)
    height: Math.min(800, Screen.desktopAvailableHeight)
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Tessarine"
    color: Theme.background
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase // labels read exactly as written, not in capitals

    // Closing the window over that message is a failure too.
    onClosing: close => {
        if (root.startError.length > 0) {
            close.accepted = false;
            Qt.exit(1);
        }
    }

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.accent
    Material.background: Theme.background

    // Going back closes the top dialog or menu when one is open (one that cannot be dismissed
    // stays), otherwise the top screen; never the splash screen at the root.
    function goBack() {
        if (root.popupOpen())
            backButton.dismissTopPopup(Overlay.overlay);
        else
            root.popScreen();
    }

    // A screen with a back() of its own decides how it is left (a shared game asks first).
    function popScreen() {
        if (stack.depth <= 1)
            return;
        const top = stack.currentItem;
        if (top && typeof top.back === "function")
            top.back();
        else
            stack.pop();
    }

    // A dialog or menu above the screens keeps the back keys for itself.
    function popupOpen(): bool {
        return backButton.popupOpen(Overlay.overlay);
    }

    StackView {
        id: stack
        objectName: "navigator"
        anchors.fill: parent
        initialItem: SplashPage {
            onPlayRequested: stack.push(libraryComponent)
            onAboutRequested: stack.push(aboutComponent)
        }
        // Escape and Backspace that no control used go back, unless a text field has the focus.
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Escape && event.key !== Qt.Key_Backspace)
                return;
            const focused = root.activeFocusItem;
            if (focused && focused.hasOwnProperty("cursorPosition"))
                return;
            if (stack.depth > 1 && !root.popupOpen()) {
                root.popScreen();
                event.accepted = true;
            }
        }
    }

    KeyboardActivation {
        id: keyboardActivation
        window: root
    }
    // Above the dialogs' layer, though not in it: that layer would take the ring for something
    // outside an open dialog and hold back the clicks and wheel turns under it.
    FocusRing {
        parent: root.contentItem.parent
        z: 2000000
        window: root
        keyboardUsed: keyboardActivation.keyboardUsed
    }

    // The fourth mouse button goes back over every screen and dialog.
    BackMouseButton {
        id: backButton
        window: root
        onPressed: root.goBack()
    }

    Component {
        id: libraryComponent
        LibraryPage {
            onPlayRequested: path => root.openPuzzle(path, null)
            onJoinedGameReady: joined => root.openPuzzle("", joined)
            onAboutRequested: stack.push(aboutComponent)
            onSourcesRequested: sources => stack.push(sourcesComponent, { sources: sources })
        }
    }

    Component {
        id: sourcesComponent
        SourcesPage {
            id: sourcesPage
            onCloseRequested: stack.pop()
            onBrowseRequested: id => stack.push(browseComponent, { sources: sourcesPage.sources, sourceId: id })
        }
    }

    Component {
        id: browseComponent
        BrowsePage {
            onCloseRequested: stack.pop()
        }
    }

    Component {
        id: aboutComponent
        AboutPage {
            onBackRequested: stack.pop()
        }
    }

    Component {
        id: solverComponent
        SolverPage {
            onCloseRequested: stack.pop()
        }
    }

    // Settings that could not be written stay in force for this run; the user is told once.
    Toast {
        id: settingsToast
        objectName: "settingsToast"
        parent: Overlay.overlay
    }
    Connections {
        target: AppSettings
        function onSaveFailed(message: string) {
            settingsToast.show("Your settings could not be saved. " + message);
        }
    }

    Dialog {
        id: openError
        Overlay.modal: Rectangle { color: Theme.scrim }
        property alias text: errorLabel.text
        // About a file another start handed over, which ends nothing when closed.
        property bool handedOver: false
        title: "Can't open this puzzle"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, root.width - 32)
        standardButtons: Dialog.Close
        Label {
            id: errorLabel
            objectName: "openErrorText"
            width: parent.width
            wrapMode: Text.Wrap
        }
        // Opened from the command line, an unreadable file ends the program with a failure.
        onClosed: if (!handedOver && root.startPath.length > 0 && stack.depth === 1) Qt.exit(1)
    }

    Component.onCompleted: {
        if (root.startError.length > 0) {
            root.showOpenError(root.startError);
            return;
        }
        // A puzzle given on the command line opens over the library, so going back lands there.
        if (root.startPath.length > 0) {
            stack.push(libraryComponent, {}, StackView.Immediate);
            root.openPuzzle(root.startPath, null);
        }
    }
}
