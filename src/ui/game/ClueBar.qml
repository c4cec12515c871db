import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Tessarine

// The current clue with its label, word navigation, Pencil and Rebus.
Rectangle {
    id: root

    required property SolverViewModel viewModel
    property bool compact: false

    signal rebusRequested()
    signal acted()

    implicitHeight: Math.max(52, row.implicitHeight + 12)
    radius: Theme.radiusLarge
    color: Theme.card
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.5)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        spacing: Theme.spacingTiny

        IconButton {
            objectName: "cluePanelToggle"
            visible: !root.compact
            code: AppSettings.cluePanel ? 0xe9bd : 0xe5d2
            tip: AppSettings.cluePanel ? "Hide the clue list" : "Show the clue list"
            onClicked: { AppSettings.cluePanel = !AppSettings.cluePanel; root.acted(); }
        }
        IconButton {
            objectName: "previousClue"
            code: 0xe5cb
            tip: "Previous clue (Shift+Tab)"
            onClicked: { root.viewModel.nextWord(true); root.acted(); }
        }
        Rectangle {
            visible: root.viewModel.currentLabel.length > 0
            implicitWidth: Math.max(40, labelText.implicitWidth + 14)
            implicitHeight: 28
            radius: Theme.radiusSmall
            color: AppSettings.playerColorValue
            Label {
                id: labelText
                objectName: "currentLabel"
                anchors.centerIn: parent
                text: root.viewModel.currentLabel
                color: "white"
                font.bold: true
            }
        }
        Label {
            objectName: "currentClue"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            text: root.viewModel.currentClue
            color: Theme.ink
            font.pixelSize: Theme.fontSubtitle
            wrapMode: Text.Wrap
            maximumLineCount: root.compact ? 6 : 4
            elide: Text.ElideRight
        }
        Button {
            objectName: "pencilButton"
            visible: !root.compact
            flat: !root.viewModel.pencilMode
            text: root.viewModel.pencilMode ? "Pencil on" : "Pencil"
            font.capitalization: Font.MixedCase
            Material.background: root.viewModel.pencilMode ? Theme.primaryContainer : "transparent"
            Material.foreground: root.viewModel.pencilMode ? Theme.onPrimaryContainer : Theme.ink
            icon.source: ""
            leftPadding: 12
            rightPadding: 12
            contentItem: Row {
                spacing: 6
                Icon { code: 0xe3c9; size: 18; color: root.viewModel.pencilMode ? Theme.onPrimaryContainer : Theme.ink; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    text: root.viewModel.pencilMode ? "Pencil on" : "Pencil"
                    color: root.viewModel.pencilMode ? Theme.onPrimaryContainer : Theme.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: root.viewModel.pencilMode
                          ? "Pencil is on: new letters are marked \"not sure\" (.)"
                          : "Pencil: type letters as \"not sure\" (.)\nRight-click a square to mark just that letter"
            onClicked: { root.viewModel.togglePencil(); root.acted(); }
        }
        IconButton {
            objectName: "pencilIconButton"
            visible: root.compact
            checkable: true
            checked: root.viewModel.pencilMode
            code: 0xe3c9
            iconColor: root.viewModel.pencilMode ? Theme.primary : Theme.ink
            tip: root.viewModel.pencilMode ? "Pencil is on" : "Pencil: type letters as \"not sure\""
            onClicked: { root.viewModel.togglePencil(); root.acted(); }
        }
        Button {
            objectName: "rebusButton"
            visible: !root.compact
            flat: true
            text: "Rebus"
            font.capitalization: Font.MixedCase
            onClicked: root.rebusRequested()
        }
        IconButton {
            objectName: "nextClue"
            code: 0xe5cc
            tip: "Next clue (Tab)"
            onClicked: { root.viewModel.nextWord(false); root.acted(); }
        }
    }
}
