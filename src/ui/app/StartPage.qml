import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tessarine

// The first screen: pick a puzzle file to solve.
Page {
    id: root

    signal openRequested(string path)

    background: Rectangle {
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#5B21B6" }
            GradientStop { position: 0.52; color: "#4F46E5" }
            GradientStop { position: 1; color: "#0284C7" }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18
        width: Math.min(420, root.width - 48)

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "TESSARINE"
            color: "white"
            font.pixelSize: 40
            font.weight: Font.ExtraBold
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Crosswords are better together"
            color: "white"
            opacity: 0.9
            font.pixelSize: 16
        }
        Button {
            objectName: "openPuzzleButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: "Open a puzzle…"
            highlighted: true
            icon.source: ""
            onClicked: fileDialog.open()
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            opacity: 0.85
            text: "Across Lite (.puz) and ipuz (.ipuz) crosswords. Your progress is saved as you solve."
        }
    }

    FileDialog {
        id: fileDialog
        title: "Open a puzzle"
        nameFilters: ["Crosswords (*.puz *.ipuz *.PUZ *.IPUZ)"]
        onAccepted: root.openRequested(decodeURIComponent(selectedFile.toString().replace(/^file:\/\//, "")))
    }
}
