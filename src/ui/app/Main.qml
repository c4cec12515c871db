import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Tessarine

ApplicationWindow {
    id: root

    // A puzzle file given on the command line; the app then opens straight into solving it.
    property string startPath: ""

    function openPuzzle(path: string) {
        const page = stack.push(solverComponent, { path: path });
        if (page && page.failed)
            page.failed.connect(message => root.showOpenError(message));
    }

    function showOpenError(message: string) {
        if (stack.depth > 1)
            stack.pop();
        openError.text = message;
        openError.open();
    }

    width: Math.min(1200, Screen.desktopAvailableWidth)
    height: Math.min(800, Screen.desktopAvailableHeight)
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Tessarine"
    color: Theme.background
    font.family: Theme.fontFamily

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: LibraryPage {
            onPlayRequested: path => root.openPuzzle(path)
        }
    }

    Component {
        id: solverComponent
        SolverPage {
            onCloseRequested: stack.pop()
        }
    }

    Dialog {
        id: openError
        property alias text: errorLabel.text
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
        onClosed: if (root.startPath.length > 0 && stack.depth === 1) Qt.exit(1)
    }

    Component.onCompleted: {
        if (root.startPath.length > 0)
            root.openPuzzle(root.startPath);
    }
}
