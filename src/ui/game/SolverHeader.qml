import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// The solver's header bar: back, title and status, progress and clock chips, assists, dialogs.
Rectangle {
    id: root

    required property SolverViewModel viewModel
    property bool compact: false

    signal backRequested()
    signal assistRequested(bool reveal, int scope)
    signal infoRequested()
    signal helpRequested()
    signal settingsRequested()
    signal cluesToggled()
    signal peopleRequested()
    signal castRequested()
    // A TV shows the game, and which.
    property bool casting: false
    property string castTarget: ""
    signal menuClosed()

    // The keyboard's way in from the grid (F6).
    function focusFirst() {
        backButton.forceActiveFocus(Qt.TabFocusReason);
    }

    implicitHeight: root.compact ? 56 : 64
    gradient: HeaderGradient {}

    component AssistItem: MenuItem {
        property bool reveal: false
        property int scope: 0
        visible: root.viewModel.assistsOn
        height: visible ? implicitHeight : 0
        text: (reveal ? "Reveal " : "Check ") + ["square", "word", "puzzle"][scope]
        onTriggered: root.assistRequested(reveal, scope)
    }

    // Opens the cast dialog; not offered to a player in someone else's game.
    component TvButton: IconButton {
        visible: !root.viewModel.session.isClient
        code: root.casting ? 0xe308 : 0xe307 // cast connected, cast
        iconColor: "white"
        tip: root.casting ? "Casting" : "Show on a TV"
        onClicked: root.castRequested()
    }

    // Opens the players dialog; the badge counts the players, green while a shared game runs.
    component PlayersButton: IconButton {
        id: playersButton
        code: 0xe7fb // people
        iconColor: "white"
        tip: "Players"
        onClicked: root.peopleRequested()
        Rectangle {
            objectName: "playersBadge"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 1
            anchors.topMargin: 2
            width: Math.max(16, badgeText.implicitWidth + 8)
            height: 16
            radius: 8
            color: root.viewModel.session.sharing ? "#34D399" : "#FBBF24"
            Label {
                id: badgeText
                anchors.centerIn: parent
                text: root.viewModel.session.playerCount
                color: "#1E1B2E"
                font.pixelSize: 11
                font.bold: true
            }
        }
        Accessible.name: "Players: " + root.viewModel.session.playerCount
    }

    component Chip: Rectangle {
        id: chip
        property int code: 0
        property string label: ""
        implicitWidth: chipRow.implicitWidth + 20
        implicitHeight: 30
        radius: Theme.radiusLarge
        color: Qt.rgba(1, 1, 1, 0.16)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Icon { code: chip.code; size: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
            Label {
                text: chip.label
                color: "white"
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 8
        spacing: 6

        IconButton {
            id: backButton
            objectName: "backButton"
            code: 0xe5c4
            iconColor: "white"
            tip: "Back to library"
            onClicked: root.backRequested()
        }
        TessarineLogo {
            size: 32
            visible: !root.compact
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            spacing: 0
            Label {
                Layout.fillWidth: true
                objectName: "headerTitle"
                text: root.viewModel.title
                color: "white"
                font.bold: true
                font.pixelSize: root.compact ? 16 : 18
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                objectName: "headerStatus"
                text: root.compact
                      ? root.viewModel.compactStatus
                      : [root.viewModel.session.headerStatus,
                         root.casting ? "On " + root.castTarget : "", root.viewModel.subtitle]
                            .filter(part => part.length > 0).join("  \u00B7  ")
                visible: text.length > 0
                color: "white"
                opacity: 0.85
                font.pixelSize: Theme.fontSmall
                elide: Text.ElideRight
            }
        }

        // Wide layout.
        Chip {
            objectName: "progressChip"
            visible: !root.compact
            code: root.viewModel.solved ? 0xea23 : 0xe3ec
            label: root.viewModel.progressText
        }
        Chip {
            objectName: "timerChip"
            visible: !root.compact && AppSettings.showTimer
            code: 0xe425
            label: root.viewModel.timeText
        }
        IconButton {
            objectName: "checkButton"
            visible: !root.compact && root.viewModel.assistsOn
            code: 0xe8ce
            iconColor: "white"
            tip: "Check"
            onClicked: checkMenu.popup(this, 0, height)
            AssistMenu {
                id: checkMenu
                reveal: false
                onChosen: (reveal, scope) => root.assistRequested(reveal, scope)
                onClosed: root.menuClosed()
            }
        }
        IconButton {
            objectName: "revealButton"
            visible: !root.compact && root.viewModel.assistsOn
            code: 0xe8f4
            iconColor: "white"
            tip: "Reveal"
            onClicked: revealMenu.popup(this, 0, height)
            AssistMenu {
                id: revealMenu
                reveal: true
                onChosen: (reveal, scope) => root.assistRequested(reveal, scope)
                onClosed: root.menuClosed()
            }
        }
        TvButton {
            objectName: "tvButton"
            visible: !root.compact && !root.viewModel.session.isClient
        }
        PlayersButton {
            objectName: "playersButton"
            visible: !root.compact
        }
        IconButton {
            visible: !root.compact
            code: 0xe88f
            iconColor: "white"
            tip: "Puzzle info"
            onClicked: root.infoRequested()
        }
        IconButton {
            visible: !root.compact
            code: 0xe8fd
            iconColor: "white"
            tip: "How to play: clues, Pencil and Rebus"
            onClicked: root.helpRequested()
        }
        IconButton {
            visible: !root.compact
            code: 0xe8b8
            iconColor: "white"
            tip: "Settings"
            onClicked: root.settingsRequested()
        }

        // Compact layout.
        IconButton {
            objectName: "cluesButton"
            visible: root.compact
            code: 0xe241
            iconColor: "white"
            tip: "Clues"
            onClicked: root.cluesToggled()
        }
        TvButton {
            objectName: "compactTvButton"
            visible: root.compact && !root.viewModel.session.isClient
        }
        PlayersButton {
            objectName: "compactPlayersButton"
            visible: root.compact
        }
        IconButton {
            objectName: "moreButton"
            visible: root.compact
            code: 0xe5d4
            iconColor: "white"
            tip: "More"
            onClicked: moreMenu.popup(this, 0, height)
            AppMenu {
                id: moreMenu
                onClosed: root.menuClosed()
                MenuItem { text: "Puzzle info"; onTriggered: root.infoRequested() }
                MenuItem { text: "How to play"; onTriggered: root.helpRequested() }
                MenuItem { text: "Settings"; onTriggered: root.settingsRequested() }
                MenuSeparator { visible: root.viewModel.assistsOn; height: visible ? implicitHeight : 0 }
                AssistItem { scope: SolverViewModel.SquareScope }
                AssistItem { scope: SolverViewModel.WordScope }
                AssistItem { scope: SolverViewModel.PuzzleScope }
                AssistItem { reveal: true; scope: SolverViewModel.SquareScope }
                AssistItem { reveal: true; scope: SolverViewModel.WordScope }
                AssistItem { reveal: true; scope: SolverViewModel.PuzzleScope }
            }
        }
    }
}
