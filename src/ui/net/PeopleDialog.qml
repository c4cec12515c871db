import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Who is in the game, and for a host who can join: the mode, the code card and the players.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property SessionViewModel session

    // The solver screen asks before a switch that disconnects players.
    signal modeChosen(string mode)
    signal leaveRequested()

    title: root.session.dialogTitle
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, (parent ? parent.width : 480) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 32)

    component Heading: Label {
        Layout.fillWidth: true
        color: Theme.inkSoft
        font.pixelSize: Theme.fontCaption
        font.bold: true
        font.letterSpacing: 1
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

            // Who can join: only for someone who is not a joined player.
            ColumnLayout {
                Layout.fillWidth: true
                visible: !root.session.isClient
                spacing: Theme.spacingSmall

                Heading { text: "WHO CAN JOIN" }
                RowLayout {
                    id: modeRow
                    objectName: "modeChoice"
                    Layout.fillWidth: true
                    spacing: 0
                    Repeater {
                        model: [
                            { value: "offline", label: "Offline" },
                            { value: "local", label: "Local Wi-Fi" },
                            { value: "global", label: "Global" }
                        ]
                        delegate: Button {
                            id: modeButton
                            required property var modelData
                            required property int index
                            objectName: "mode_" + modelData.value
                            readonly property bool selected: root.session.mode === modelData.value
                            Layout.fillWidth: true
                            text: modelData.label
                            highlighted: selected
                            flat: !selected
                            Accessible.role: Accessible.RadioButton
                            Accessible.checked: selected
                            onClicked: if (!selected) root.modeChosen(modelData.value)
                        }
                    }
                }
                Label {
                    objectName: "modeExplanation"
                    Layout.fillWidth: true
                    text: root.session.explanation
                    color: Theme.inkSoft
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "startError"
                    Layout.fillWidth: true
                    visible: root.session.startError.length > 0
                    text: root.session.startError
                    color: Theme.dangerText
                    wrapMode: Text.Wrap
                }
                BusyIndicator {
                    objectName: "roomSpinner"
                    Layout.alignment: Qt.AlignHCenter
                    visible: root.session.waitingForRoom
                    running: visible
                }
                CodeCard {
                    Layout.fillWidth: true
                    visible: root.session.showCodeCard
                    session: root.session
                }
                SwitchDelegate {
                    objectName: "requireCode"
                    Layout.fillWidth: true
                    visible: root.session.showCodeCard && root.session.mode === "local"
                    checked: root.session.requireCode
                    text: "Require code"
                    leftPadding: 0
                    rightPadding: indicator.width + spacing
                    contentItem: ColumnLayout {
                        spacing: 0
                        Label { text: "Require code"; Layout.fillWidth: true }
                        Label {
                            Layout.fillWidth: true
                            text: "Joiners must enter the room code."
                            color: Theme.inkSoft
                            font.pixelSize: Theme.fontSmall
                            wrapMode: Text.Wrap
                        }
                    }
                    onToggled: root.session.setRequireCode(checked)
                }
                Label {
                    objectName: "addressLine"
                    Layout.fillWidth: true
                    visible: root.session.showCodeCard && text.length > 0
                    text: root.session.addressLine
                    color: Theme.inkSoft
                    font.pixelSize: Theme.fontSmall
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }

            Label {
                objectName: "endedText"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.session.endedText
                color: Theme.dangerText
                font.bold: true
                wrapMode: Text.Wrap
            }

            Heading {
                objectName: "playersHeading"
                Layout.topMargin: Theme.spacingSmall
                text: root.session.playersHeading
            }
            Repeater {
                model: root.session.players
                delegate: RowLayout {
                    id: row
                    required property var modelData
                    objectName: "playerRow"
                    Layout.fillWidth: true
                    spacing: Theme.spacingMedium
                    Rectangle {
                        implicitWidth: 36
                        implicitHeight: 36
                        radius: 18
                        color: row.modelData.color
                        Label {
                            anchors.centerIn: parent
                            text: row.modelData.avatar
                            color: "white"
                            font.bold: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            font.bold: row.modelData.self
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                        Label {
                            visible: row.modelData.host
                            text: "Host"
                            color: Theme.inkSoft
                            font.pixelSize: Theme.fontSmall
                        }
                    }
                    IconButton {
                        objectName: "removePlayer"
                        visible: row.modelData.removable
                        code: 0xe15d // remove_circle_outline
                        iconColor: Theme.inkSoft
                        tip: "Remove from the game"
                        onClicked: {
                            const question = root.session.removeQuestion(row.modelData.id);
                            if (!question.title)
                                return;
                            removeConfirm.playerId = row.modelData.id;
                            removeConfirm.title = question.title;
                            removeConfirm.text = question.text;
                            removeConfirm.actionLabel = question.action;
                            removeConfirm.open();
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "reportProblem"
            text: "Report a problem"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.HelpRole
            Material.foreground: Theme.accentText
            onClicked: Qt.openUrlExternally(root.session.reportProblemUrl())
        }
        Button {
            objectName: "leaveGame"
            visible: root.session.isClient
            text: "Leave game"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            Material.foreground: Theme.dangerText
            onClicked: {
                root.close();
                root.leaveRequested();
            }
        }
        Button {
            objectName: "peopleClose"
            text: "Close"
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    ConfirmDialog {
        id: removeConfirm
        objectName: "removeConfirm"
        property string playerId: ""
        onConfirmed: root.session.removePlayer(removeConfirm.playerId)
    }
}
