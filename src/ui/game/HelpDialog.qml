import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// How to play: Pencil, the clue list, rebus squares and the keys for reading and moving.
Dialog {
    id: root
    // What assistive technology calls the dialog; the header shows it in its own way.
    title: "How to play"
    Overlay.modal: Rectangle { color: Theme.scrim }

    property bool compact: false
    readonly property bool touch: AppSettings.onScreenKeyboard

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (parent ? parent.width : 480) - 24)
    height: Math.min(implicitHeight, (parent ? parent.height : 800) - 48)
    header: RowLayout {
        spacing: 10
        Icon { Layout.leftMargin: 24; Layout.topMargin: 20; code: 0xe887; color: Theme.primary }
        Label { Layout.topMargin: 20; text: "How to play"; font.pixelSize: Theme.fontTitle; font.bold: true }
    }

    component SampleSquare: Rectangle {
        property string letters: ""
        property bool pencilled: false
        width: 52
        height: 52
        color: Theme.cell
        border.width: 2
        border.color: Theme.block
        Label {
            anchors.centerIn: parent
            text: parent.letters
            color: parent.pencilled ? Theme.pencil : Theme.letter
            font.bold: !parent.pencilled
            font.pixelSize: parent.letters.length > 1 ? 13 : 28
        }
    }
    component Topic: RowLayout {
        id: topic
        property string heading: ""
        property int code: 0
        property var paragraphs: []
        // The texts change with the layout when the window crosses the compact width. A
        // Repeater that rebuilt its items inside that layout pass left the layout holding
        // deleted items (a crash), so the new texts are taken once the pass is over.
        property var shownParagraphs: []
        onParagraphsChanged: Qt.callLater(topic.takeParagraphs)
        function takeParagraphs() { topic.shownParagraphs = topic.paragraphs; }
        Component.onCompleted: topic.takeParagraphs()
        default property alias picture: pictureHolder.data
        Layout.fillWidth: true
        spacing: 14
        Item {
            id: pictureHolder
            Layout.alignment: Qt.AlignTop
            implicitWidth: 52
            implicitHeight: 52
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                spacing: 6
                Icon { code: topic.code; size: 18; color: Theme.primary }
                Label { text: topic.heading; font.bold: true; Layout.fillWidth: true; wrapMode: Text.Wrap }
            }
            Repeater {
                model: topic.shownParagraphs
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    wrapMode: Text.Wrap
                    color: Theme.inkSoft
                }
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacingWide
            Topic {
                heading: "Pencil: letters you're not sure of"
                code: 0xe3c9
                paragraphs: root.touch
                    ? ["Tap the pencil to turn it on. The letters you type then show in gray as guesses, for you and anyone playing with you. Tap it again to go back to sure letters.",
                       "To mark a single letter, press and hold its square."]
                    : ["Click Pencil, or press the period key (.), to turn it on. The letters you type then show in gray as guesses, for you and anyone playing with you. Turn it off to go back to sure letters.",
                       "To mark a single letter, right-click its square."]
                SampleSquare { letters: "S"; pencilled: true }
            }
            Topic {
                heading: "The clue list"
                code: 0xe241
                paragraphs: root.compact
                    ? ["The list button at the top opens every clue; tap one to jump to it."]
                    : ["The button at the left of the clue bar shows or hides the list of every clue beside the grid. Hide it for a bigger grid, or pick any clue in it to jump there."]
                Rectangle {
                    width: 52
                    height: 52
                    radius: Theme.radiusMedium
                    color: Theme.panel
                    Icon { anchors.centerIn: parent; code: 0xe241; color: Theme.primary }
                }
            }
            Topic {
                heading: "Rebus: several letters in one square"
                code: 0xe3ec
                paragraphs: ["Some puzzles hide a twist: a square that holds a few letters or a whole word instead of one letter. That's a rebus.",
                             root.touch
                             ? "Put the cursor on the square, tap REBUS on the keyboard, and type everything that goes in it, like HEART."
                             : "Put the cursor on the square, click Rebus (or press Esc or Insert), and type everything that goes in it, like HEART."]
                SampleSquare { letters: "HEART" }
            }
            Topic {
                objectName: "readingKeysTopic"
                heading: "Keys for reading and moving"
                code: 0xe312
                paragraphs: ["With a screen reader, the grid says each move and letter. Alt+C reads the clue again, Alt+X the crossing clue, Alt+L the letters of the word so far, and Alt+T how much is filled and the time.",
                             "F6 goes from the grid to the buttons around it, Tab and Shift+Tab move among them, Enter or Space presses one, and Esc or F6 comes back to the grid."]
                Rectangle {
                    width: 52
                    height: 52
                    radius: Theme.radiusMedium
                    color: Theme.panel
                    Icon { anchors.centerIn: parent; code: 0xe312; color: Theme.primary }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button { text: "Got it"; highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
    }
}
