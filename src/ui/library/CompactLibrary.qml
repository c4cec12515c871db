import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// The library in a narrow window: one scrolling column with the card, the filters and the rows.
ListView {
    id: root

    required property LibraryViewModel viewModel
    property bool printing: false

    signal play(string key)
    signal markDone()
    signal print()
    signal restart(string key)
    signal remove(string key)
    signal pickDates()

    clip: true
    model: root.viewModel
    spacing: 0
    bottomMargin: 96 // room below the last row for the floating button
    ScrollBar.vertical: ScrollBar {}

    // A fresh scan or switching to this layout starts at the card, and stays there while the
    // card grows into its size, until the user scrolls.
    property bool keepTop: true
    function toBeginning() {
        root.keepTop = true;
        Qt.callLater(root.positionViewAtBeginning);
    }
    onVisibleChanged: if (visible) root.toBeginning()
    onMovementStarted: root.keepTop = false
    Connections {
        target: root.viewModel
        function onLoadingChanged() {
            if (!root.viewModel.loading)
                root.toBeginning();
        }
    }
    Connections {
        target: root.headerItem
        function onHeightChanged() {
            if (root.keepTop)
                Qt.callLater(root.positionViewAtBeginning);
        }
    }

    NumberAnimation {
        id: toTop
        target: root
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
    }

    header: ColumnLayout {
        width: root.width
        spacing: 10

        // The compact suggestion card.
        Rectangle {
            Layout.fillWidth: true
            Layout.margins: 12
            readonly property var card: root.viewModel.card
            readonly property bool has: card.key !== undefined
            implicitHeight: has ? cardColumn.implicitHeight + 28 : 56
            radius: Theme.radiusCard
            color: Theme.card
            border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.5)
            Label {
                anchors.centerIn: parent
                visible: !parent.has
                text: "Nothing to suggest right now."
                color: Theme.inkSoft
            }
            ColumnLayout {
                id: cardColumn
                visible: parent.has
                anchors.fill: parent
                anchors.margins: 14
                spacing: Theme.spacingSmall
                readonly property var card: parent.card
                RowLayout {
                    spacing: Theme.spacingMedium
                    Item {
                        Layout.preferredWidth: 84
                        Layout.preferredHeight: 84
                        GridPreview {
                            anchors.fill: parent
                            visible: cardColumn.card.playable === true
                            puzzlePath: cardColumn.card.puzzlePath !== undefined ? cardColumn.card.puzzlePath : ""
                            circleColor: Theme.primary
                        }
                        Icon {
                            anchors.centerIn: parent
                            visible: cardColumn.card.playable !== true
                            code: 0xe415
                            size: 40
                            color: Theme.danger
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingTiny
                        Row {
                            spacing: 6
                            Label { text: "UP NEXT"; color: Theme.primary; font.pixelSize: Theme.fontCaption; font.bold: true }
                            Label { visible: cardColumn.card.done === true; text: "DONE"; color: Theme.greenText; font.pixelSize: Theme.fontCaption; font.bold: true }
                            Label {
                                visible: cardColumn.card.done !== true && cardColumn.card.progress > 0
                                text: cardColumn.card.percentText || ""
                                color: Theme.amberText
                                font.pixelSize: Theme.fontCaption
                                font.bold: true
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: cardColumn.card.title || ""
                            font.pixelSize: Theme.fontLead
                            font.bold: true
                            color: Theme.ink
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: cardColumn.card.shortByline || ""
                            color: Theme.inkSoft
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
                RowLayout {
                    StarRating {
                        rating: cardColumn.card.stars || 0
                        onRated: stars => root.viewModel.setStars(cardColumn.card.key, stars)
                    }
                    Item { Layout.fillWidth: true }
                    CheckBox {
                        text: "Complete"
                        checked: cardColumn.card.done === true
                        onToggled: root.viewModel.setDone(cardColumn.card.key, checked)
                    }
                }
                Button {
                    Layout.fillWidth: true
                    text: cardColumn.card.playLabel || "Play"
                    highlighted: true
                    enabled: cardColumn.card.playable === true
                    onClicked: root.play("")
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "compactPrint"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1 // three equal buttons
                        text: "Print"
                        enabled: !root.printing
                        onClicked: root.print()
                    }
                    Button {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Mark Done"
                        Material.background: Theme.green
                        Material.foreground: "white"
                        onClicked: root.markDone()
                    }
                    Button {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Randomize"
                        onClicked: root.viewModel.randomize(false)
                    }
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    visible: cardColumn.card.restartable === true
                    flat: true
                    text: "Restart puzzle"
                    onClicked: root.restart(cardColumn.card.key)
                }
            }
        }

        TextField {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            placeholderText: "Search titles, authors, dates"
            Accessible.name: "Search"
            text: root.viewModel.search
            onTextEdited: root.viewModel.search = text
        }
        Flickable {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            implicitHeight: filterRow.implicitHeight
            contentWidth: filterRow.implicitWidth
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            Row {
                id: filterRow
                spacing: Theme.spacingSmall
                DateChip {
                    viewModel: root.viewModel
                    onPickRequested: root.pickDates()
                }
                Button {
                    text: root.viewModel.ratingChipText.replace(/&/g, "&&") // a single & marks a shortcut letter
                    flat: true
                    onClicked: compactRatingMenu.popup(this, 0, height)
                    AppMenu {
                        id: compactRatingMenu
                        MenuItem { text: "Any rating"; onTriggered: root.viewModel.ratingFilter = 0 }
                        MenuItem { text: "5★ && up"; onTriggered: root.viewModel.ratingFilter = 5 }
                        MenuItem { text: "4★ && up"; onTriggered: root.viewModel.ratingFilter = 4 }
                        MenuItem { text: "3★ && up"; onTriggered: root.viewModel.ratingFilter = 3 }
                        MenuItem { text: "2★ && up"; onTriggered: root.viewModel.ratingFilter = 2 }
                        MenuItem { text: "1★ && up"; onTriggered: root.viewModel.ratingFilter = 1 }
                        MenuItem { text: "Unrated"; onTriggered: root.viewModel.ratingFilter = -1 }
                    }
                }
                Switch {
                    text: "Hide completed"
                    checked: root.viewModel.hideCompleted
                    onToggled: root.viewModel.hideCompleted = checked
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.shownCount + " shown"
                    color: Theme.inkSoft
                }
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            visible: root.count === 0
            text: "No puzzles match these filters."
            color: Theme.inkSoft
        }
    }

    delegate: Rectangle {
        id: row
        required property int index
        required property string key
        required property string title
        required property string author
        required property string dateText
        required property bool done
        required property int stars
        required property string status
        required property double progress
        required property string byline
        required property bool suggested
        required property bool restartable

        objectName: "compactRow"
        width: ListView.view.width
        height: 64
        // Each row is a Tab stop: Enter plays it, Space shows it on the card, the Menu key or
        // Shift+F10 opens its menu.
        activeFocusOnTab: true
        onActiveFocusChanged: if (row.activeFocus) root.positionViewAtIndex(row.index, ListView.Contain)
        Accessible.role: Accessible.ListItem
        Accessible.name: [row.title, row.byline, row.done ? "done" : "", row.status,
                          row.stars > 0 ? row.stars + (row.stars === 1 ? " star" : " stars") : ""]
                             .filter(part => part && part.length > 0).join(", ")
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                root.play(row.key);
            } else if (event.key === Qt.Key_Space) {
                root.viewModel.suggest(row.key);
            } else if (event.key === Qt.Key_Menu
                       || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                compactRowMenu.openedByKeys = true;
                compactRowMenu.popup(row, 12, row.height);
            } else {
                return;
            }
            event.accepted = true;
        }
        color: row.suggested ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
                             : (row.index % 2 === 0 ? Theme.card : Theme.cardAlt)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton) {
                    compactRowMenu.popup();
                    return;
                }
                // Back to the top, where the card now shows this puzzle. The animation starts
                // first: suggesting may rebuild the rows, this one included.
                toTop.from = root.contentY;
                toTop.to = root.originY;
                toTop.restart();
                root.viewModel.suggest(row.key);
            }
            onPressAndHold: compactRowMenu.popup()
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 12
            spacing: Theme.spacingSmall
            CheckBox {
                // The row says whether it is done; the keyboard marks it on the card.
                focusPolicy: Qt.NoFocus
                Accessible.name: "Done: " + row.title
                checked: row.done
                onToggled: root.viewModel.setDone(row.key, checked)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    elide: Text.ElideRight
                    font.strikeout: row.done
                    font.bold: row.suggested
                    color: Theme.ink
                }
                Row {
                    spacing: 6
                    Label {
                        text: row.byline
                        color: Theme.inkSoft
                        font.pixelSize: Theme.fontSmall
                    }
                    Label { visible: row.status.length > 0; text: row.status; color: Theme.inkSoft; font.pixelSize: Theme.fontSmall }
                    Rectangle {
                        visible: !row.done && row.progress > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 4
                        radius: Theme.radiusBar
                        color: Theme.amberTrack
                        Rectangle { width: parent.width * row.progress; height: parent.height; radius: Theme.radiusBar; color: Theme.amber }
                    }
                }
            }
            StarRating {
                starSize: 16
                rating: row.stars
                onRated: stars => root.viewModel.setStars(row.key, stars)
            }
        }
        AppMenu {
            id: compactRowMenu
            MenuItem {
                text: "Restart puzzle"
                visible: row.restartable
                height: visible ? implicitHeight : 0
                onTriggered: root.restart(row.key)
            }
            MenuItem { text: "Delete puzzle"; onTriggered: root.remove(row.key) }
        }
    }
}
