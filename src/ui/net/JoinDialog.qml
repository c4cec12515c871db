import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Getting into someone else's game: by game code, from the games heard on this network, or by
// the host's address. `joined` hands over the model that holds the joined session.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    readonly property alias viewModel: vm

    signal joined(JoinViewModel model)

    // Letters and digits only, upper-cased, at most `max` of them.
    function filtered(text: string, pattern: var, max: int): string {
        return text.replace(pattern, "").toUpperCase().slice(0, max);
    }

    title: "Join a game"
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(500, (parent ? parent.width : 500) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 32)
    focus: true

    onAboutToShow: {
        codeField.text = "";
        addressField.text = "";
        vm.start();
    }
    onOpened: codeField.forceActiveFocus()
    onClosed: vm.stop()

    JoinViewModel {
        id: vm
        onJoined: {
            root.joined(vm);
            root.close();
        }
        onAskingCodeChanged: {
            if (vm.askingCode)
                codePrompt.open();
        }
    }

    component SectionTitle: Label {
        font.bold: true
        color: Theme.ink
        Layout.fillWidth: true
    }

    contentItem: Flickable {
        clip: true
        contentHeight: content.implicitHeight
        implicitHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            width: parent.width
            spacing: Theme.spacingSmall

            SectionTitle { text: "Join with a game code" }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                TextField {
                    id: codeField
                    objectName: "codeField"
                    Layout.fillWidth: true
                    placeholderText: "K7PM2X"
                    Accessible.name: "Game code"
                    enabled: !vm.busy
                    inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                    font.letterSpacing: 2
                    onTextEdited: {
                        const kept = root.filtered(text, /[^A-Za-z0-9]/g, 6);
                        if (kept !== text)
                            text = kept;
                    }
                    onAccepted: vm.joinByCode(text)
                }
                Button {
                    objectName: "codeJoin"
                    text: "Join"
                    highlighted: true
                    enabled: !vm.busy
                    onClicked: vm.joinByCode(codeField.text)
                }
            }
            Label {
                Layout.fillWidth: true
                text: "For games hosted with Global. The host finds the code under Players."
                color: Theme.inkSoft
                font.pixelSize: Theme.fontSmall
                wrapMode: Text.Wrap
            }

            SectionTitle { text: "Games hosted on your network"; Layout.topMargin: Theme.spacingMedium }
            Label {
                objectName: "browserError"
                Layout.fillWidth: true
                visible: vm.browserError.length > 0
                text: vm.browserError
                color: Theme.dangerText
                wrapMode: Text.Wrap
            }
            Repeater {
                model: vm.browserError.length > 0 ? [] : vm.games
                delegate: ItemDelegate {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "gameCard"
                    Layout.fillWidth: true
                    enabled: !vm.busy
                    padding: 10
                    background: Rectangle {
                        radius: Theme.radiusMedium
                        color: card.hovered ? Theme.cardAlt : Theme.card
                        border.color: Theme.outlineVariant
                    }
                    contentItem: RowLayout {
                        spacing: Theme.spacingMedium
                        Rectangle {
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 18
                            color: AppSettings.playerColorAt(card.modelData.color)
                            Label {
                                anchors.centerIn: parent
                                text: card.modelData.initial
                                color: "white"
                                font.bold: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.title
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.host + "  \u00B7  " + card.modelData.playersText
                                color: Theme.inkSoft
                                font.pixelSize: Theme.fontSmall
                                elide: Text.ElideRight
                            }
                        }
                        Icon {
                            visible: card.modelData.code
                            code: 0xe897 // lock
                            size: 20
                            color: Theme.inkSoft
                        }
                        Icon { code: 0xe5cc; size: 22; color: Theme.inkSoft } // chevron
                    }
                    Accessible.name: card.modelData.title + ", " + card.modelData.host
                    onClicked: vm.joinGame(card.index)
                }
            }
            RowLayout {
                objectName: "lookingForGames"
                visible: vm.browserError.length === 0 && vm.games.length === 0
                Layout.fillWidth: true
                spacing: Theme.spacingMedium
                BusyIndicator { implicitWidth: 28; implicitHeight: 28; running: parent.visible }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { text: "Looking for games\u2026" }
                    Label {
                        Layout.fillWidth: true
                        text: "The host picks Local Wi-Fi under Players while solving."
                        color: Theme.inkSoft
                        font.pixelSize: Theme.fontSmall
                        wrapMode: Text.Wrap
                    }
                }
            }

            SectionTitle { text: "Or join by address"; Layout.topMargin: Theme.spacingMedium }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                TextField {
                    id: addressField
                    objectName: "addressField"
                    Layout.fillWidth: true
                    placeholderText: "192.168.1.20:52814"
                    Accessible.name: "Address"
                    enabled: !vm.busy
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                    onAccepted: vm.joinByAddress(text)
                }
                Button {
                    objectName: "addressJoin"
                    text: "Join"
                    enabled: !vm.busy
                    onClicked: vm.joinByAddress(addressField.text)
                }
            }

            ProgressBar {
                objectName: "joinProgress"
                Layout.fillWidth: true
                visible: vm.busy
                indeterminate: true
            }
            Label {
                objectName: "joinError"
                Layout.fillWidth: true
                visible: vm.error.length > 0
                text: vm.error
                color: Theme.dangerText
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "joinCancel"
            text: "Cancel"
            flat: true
            Material.foreground: Theme.accentText
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    // The code a locked game on the network asks for.
    Dialog {
        id: codePrompt
        objectName: "codePrompt"
        Overlay.modal: Rectangle { color: Theme.scrim }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(340, (parent ? parent.width : 340) - 32)
        modal: true
        property bool answered: false
        onAboutToShow: {
            answered = false;
            pinField.text = "";
        }
        onOpened: pinField.forceActiveFocus()
        header: RowLayout {
            spacing: 10
            Icon { Layout.leftMargin: 24; Layout.topMargin: 20; code: 0xe897; color: Theme.primary }
            Label {
                Layout.topMargin: 20
                Layout.rightMargin: 24
                Layout.fillWidth: true
                text: vm.codeTitle
                font.pixelSize: Theme.fontTitle
                font.bold: true
                wrapMode: Text.Wrap
            }
        }
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacingSmall
            TextField {
                id: pinField
                objectName: "pinField"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 32
                font.letterSpacing: 8
                placeholderText: "0000"
                Accessible.name: "Four-digit code"
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: {
                    const kept = text.replace(/[^0-9]/g, "").slice(0, 4);
                    if (kept !== text)
                        text = kept;
                }
                onAccepted: codePrompt.accept()
            }
            Label {
                Layout.fillWidth: true
                text: "The code is on the host's Players screen."
                color: Theme.inkSoft
                font.pixelSize: Theme.fontSmall
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            Button { text: "Cancel"; flat: true; Material.foreground: Theme.accentText; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "pinJoin"; text: "Join"; highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: {
            answered = true;
            vm.answerCode(pinField.text);
        }
        // Cancel, Escape or a click outside: no answer.
        onClosed: {
            if (!answered)
                vm.cancelCode();
            codeField.forceActiveFocus();
        }
    }
}
