import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// Every shown puzzle: done, date, title, author and rating; click suggests, double-click plays.
// By keyboard: Tab enters the list at its current row, arrows move, Enter plays, Space suggests,
// and the Menu key or Shift+F10 opens the row's menu.
ColumnLayout {
    id: root

    required property LibraryViewModel viewModel

    signal play(string key)
    signal restart(string key)
    signal remove(string key)

    spacing: 0

    component HeaderCell: Label {
        font.pixelSize: Theme.fontCaption
        font.bold: true
        color: Theme.inkSoft
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 4
        spacing: Theme.spacingMedium
        HeaderCell { Layout.preferredWidth: 48; text: "DONE" }
        HeaderCell { Layout.preferredWidth: 100; text: "DATE" }
        HeaderCell { Layout.fillWidth: true; text: "TITLE" }
        HeaderCell { Layout.preferredWidth: 200; text: "AUTHOR" }
        HeaderCell { Layout.preferredWidth: 110; text: "RATING" }
    }

    ListView {
        id: list
        objectName: "libraryList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.viewModel
        reuseItems: true
        activeFocusOnTab: true
        currentIndex: 0
        highlightMoveDuration: 0
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Puzzles"

        Keys.onPressed: event => {
            const row = list.currentItem;
            if (!row)
                return;
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                root.play(row.key);
            } else if (event.key === Qt.Key_Space) {
                root.viewModel.suggest(row.key);
            } else if (event.key === Qt.Key_Menu
                       || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                row.openMenu();
            } else {
                return;
            }
            event.accepted = true;
        }

        Label {
            anchors.centerIn: parent
            visible: list.count === 0
            text: "No puzzles match these filters."
            color: Theme.inkSoft
        }

        delegate: Rectangle {
            id: row
            required property int index
            required property string key
            required property string title
            required property string author
            required property string notes
            required property string dateText
            required property bool done
            required property int stars
            required property string status
            required property double progress
            required property string percentText
            required property bool suggested
            required property bool playable
            required property bool restartable

            function openMenu() {
                rowMenu.openedByKeys = true;
                rowMenu.popup(row, 12, row.height);
            }

            width: ListView.view.width
            height: 44
            // The current row holds the list's focus, so a screen reader reads it as arrows move.
            focus: ListView.isCurrentItem
            readonly property bool showFocusRing: true
            Accessible.role: Accessible.ListItem
            Accessible.name: [row.title, row.dateText, row.author, row.done ? "done" : row.percentText,
                              row.stars > 0 ? row.stars + (row.stars === 1 ? " star" : " stars") : "",
                              row.status, row.playable ? "" : "PDF only",
                              row.notes.length > 0 ? "has notes" : ""].filter(part => part && part.length > 0).join(", ")
            color: row.suggested ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
                                 : (row.index % 2 === 0 ? Theme.card : Theme.cardAlt)

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        rowMenu.popup();
                    else
                        root.viewModel.suggest(row.key);
                }
                onDoubleClicked: root.play(row.key)
                onPressAndHold: rowMenu.popup()
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: Theme.spacingMedium
                CheckBox {
                    Layout.preferredWidth: 48
                    // The row says whether it is done; the keyboard marks it on the card.
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Done: " + row.title
                    checked: row.done
                    onToggled: root.viewModel.setDone(row.key, checked)
                }
                Label { Layout.preferredWidth: 100; text: row.dateText; color: Theme.inkSoft }
                Item {
                    id: titleCell
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Label {
                            width: Math.min(implicitWidth, titleCell.width - extras.width - 6)
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.title
                            elide: Text.ElideRight
                            font.strikeout: row.done
                            font.bold: row.suggested
                            color: Theme.ink
                        }
                        Row {
                            id: extras
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Icon {
                                visible: row.notes.length > 0
                                code: 0xe0b9
                                size: 16
                                color: Theme.inkSoft
                                HoverHandler { id: notesHover }
                                ToolTip.visible: notesHover.hovered
                                ToolTip.text: row.notes
                            }
                            Icon {
                                visible: !row.playable
                                code: 0xe415
                                size: 16
                                color: Theme.danger
                                HoverHandler { id: pdfHover }
                                ToolTip.visible: pdfHover.hovered
                                ToolTip.text: "PDF only"
                            }
                            Label {
                                visible: row.status.length > 0
                                text: row.status
                                color: Theme.inkSoft
                                font.pixelSize: Theme.fontSmall
                            }
                            Rectangle {
                                visible: !row.done && row.progress > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: 48
                                height: 4
                                radius: Theme.radiusBar
                                color: Theme.amberTrack
                                Rectangle { width: parent.width * row.progress; height: parent.height; radius: Theme.radiusBar; color: Theme.amber }
                                HoverHandler { id: barHover }
                                ToolTip.visible: barHover.hovered
                                ToolTip.text: row.percentText + " filled"
                            }
                        }
                    }
                }
                Label { Layout.preferredWidth: 200; text: row.author; elide: Text.ElideRight; color: Theme.inkSoft }
                StarRating {
                    Layout.preferredWidth: 110
                    starSize: 18
                    rating: row.stars
                    onRated: stars => root.viewModel.setStars(row.key, stars)
                }
            }

            AppMenu {
                id: rowMenu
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
}
