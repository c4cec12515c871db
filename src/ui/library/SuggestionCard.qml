import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Tessarine

// The "UP NEXT" card: the suggested puzzle with its preview, labels and actions.
Rectangle {
    id: root
    objectName: "suggestionCard"

    property var card: ({})
    property bool printing: false
    readonly property bool has: root.card.key !== undefined

    signal play()
    signal print()
    signal markDone()
    signal randomize()
    signal restart(string key)
    signal starsChosen(string key, int stars)
    signal doneToggled(string key, bool done)

    // The card keeps one height whatever it shows (two title lines, three note lines and the
    // Restart button are always room), so the list below never moves between two clicks.
    implicitHeight: root.has ? Math.max(180, content.implicitHeight + 32) : 56
    FontMetrics { id: titleMetrics; font: titleLabel.font }
    FontMetrics { id: noteMetrics; font: notesLabel.font }

    // A new suggestion fades in over the old one.
    property string shownKey: root.card.key || ""
    onShownKeyChanged: fade.restart()
    SequentialAnimation {
        id: fade
        NumberAnimation { target: content; property: "opacity"; to: 0; duration: 110 }
        NumberAnimation { target: content; property: "opacity"; to: 1; duration: 110 }
    }
    radius: Theme.radiusCard
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.5)
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Theme.heroGradient[0] }
        GradientStop { position: 0.5; color: Theme.heroGradient[1] }
        GradientStop { position: 1; color: Theme.heroGradient[2] }
    }

    component Pill: Rectangle {
        property string label: ""
        property color tone: Theme.primary
        property color ink: tone
        implicitWidth: pillText.implicitWidth + 14
        implicitHeight: 22
        radius: Theme.radiusMedium
        color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
        Label { id: pillText; anchors.centerIn: parent; text: parent.label.toUpperCase(); color: parent.ink; font.pixelSize: Theme.fontCaption; font.bold: true }
    }

    Label {
        anchors.centerIn: parent
        visible: !root.has
        text: "Nothing to suggest right now."
        color: Theme.inkSoft
    }

    RowLayout {
        id: content
        visible: root.has
        anchors.fill: parent
        anchors.margins: 16
        spacing: 18

        Item {
            Layout.preferredWidth: 148
            Layout.preferredHeight: 148
            GridPreview {
                id: preview
                anchors.fill: parent
                visible: root.card.playable === true
                puzzlePath: root.card.puzzlePath !== undefined ? root.card.puzzlePath : ""
                circleColor: Theme.primary
            }
            Rectangle {
                anchors.fill: parent
                visible: root.card.playable !== true
                radius: Theme.radiusMedium
                color: "white"
                Column {
                    anchors.centerIn: parent
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; code: 0xe415; size: 40; color: Theme.danger }
                    Label { text: "PDF only"; color: Theme.paperInk }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Row {
                spacing: 6
                Pill { label: "Up next" }
                Pill { visible: (root.card.size || "").length > 0; label: root.card.size || ""; tone: Theme.sky; ink: Theme.skyText }
                Pill { visible: root.card.officialPdf === true; label: "Print edition"; tone: Theme.pink; ink: Theme.pinkText }
                Pill {
                    visible: root.card.done === true
                    label: "Done" + (root.card.seconds > 0 ? " · " + root.card.status : "")
                    tone: Theme.green
                    ink: Theme.greenText
                }
                Pill {
                    visible: root.card.done !== true && root.card.progress > 0
                    label: "In progress · " + (root.card.status || "")
                    tone: Theme.amber
                    ink: Theme.amberText
                }
            }
            Label {
                id: titleLabel
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: root.card.title || ""
                font.pixelSize: Theme.fontHeadline
                font.bold: true
                color: Theme.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.preferredHeight: Math.ceil(titleMetrics.lineSpacing * 2) + 2
                Layout.maximumHeight: Layout.preferredHeight
                verticalAlignment: Text.AlignTop
            }
            Label {
                Layout.fillWidth: true
                text: root.card.byline || ""
                color: Theme.inkSoft
                elide: Text.ElideRight
            }
            Label {
                id: notesLabel
                objectName: "cardNotes"
                Layout.fillWidth: true
                text: root.card.notes || ""
                font.italic: true
                color: Theme.inkSoft
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Layout.preferredHeight: Math.ceil(noteMetrics.lineSpacing * 3) + 2
                Layout.maximumHeight: Layout.preferredHeight
                verticalAlignment: Text.AlignTop
            }
            RowLayout {
                StarRating {
                    rating: root.card.stars || 0
                    onRated: stars => root.starsChosen(root.card.key, stars)
                }
                CheckBox {
                    text: "Complete"
                    checked: root.card.done === true
                    onToggled: root.doneToggled(root.card.key, checked)
                }
            }
        }

        ColumnLayout {
            Layout.preferredWidth: 168
            Layout.fillWidth: false // the text column takes the spare width
            Layout.alignment: Qt.AlignTop
            // Room for all five buttons, Restart included when it is hidden, and the filler's gap.
            Layout.minimumHeight: playButton.implicitHeight * 5 + spacing * 5
            spacing: 6
            component CardButton: Button {
                property string hint: ""
                // A click puts the hint away until the pointer leaves, as on the icon buttons.
                property bool tipDismissed: false
                onPressed: tipDismissed = true
                onHoveredChanged: if (!hovered) tipDismissed = false
                Layout.fillWidth: true
                ToolTip.visible: hovered && enabled && hint.length > 0 && !tipDismissed
                ToolTip.delay: 500
                ToolTip.text: hint
            }
            // A disabled button gets no hover, so the wrapper shows why Play is inactive.
            Item {
                Layout.fillWidth: true
                implicitHeight: playButton.implicitHeight
                CardButton {
                    id: playButton
                    objectName: "playButton"
                    anchors.fill: parent
                    text: root.card.playLabel || "Play"
                    highlighted: true
                    enabled: root.card.playable === true
                    hint: "Solve on screen (Ctrl+Enter)"
                    onClicked: root.play()
                }
                HoverHandler { id: inactiveHover; enabled: !playButton.enabled }
                ToolTip.visible: inactiveHover.hovered
                ToolTip.delay: 500
                ToolTip.text: "This puzzle is a PDF only"
            }
            CardButton {
                id: printButton
                objectName: "printButton"
                text: "Print\u2026"
                enabled: !root.printing
                hint: "Print this puzzle (Ctrl+P)"
                onClicked: root.print()
                BusyIndicator {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    visible: root.printing
                    running: visible
                }
            }
            CardButton {
                text: "Mark Done"
                Material.background: Theme.green
                Material.foreground: "white"
                hint: "Mark complete, rate it, and pick another (Ctrl+D)"
                onClicked: root.markDone()
            }
            CardButton {
                text: "Randomize"
                hint: "Suggest a different unfinished puzzle (Ctrl+R)"
                onClicked: root.randomize()
            }
            CardButton {
                visible: root.card.restartable === true
                flat: true
                text: "Restart puzzle"
                onClicked: root.restart(root.card.key)
            }
            // The buttons stay together at the top of their room.
            Item { Layout.fillHeight: true }
        }
    }
}
