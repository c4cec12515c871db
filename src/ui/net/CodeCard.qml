import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// The hosting game's code, the invite to copy, and in streamer mode the code kept hidden.
Rectangle {
    id: root

    required property SessionViewModel session
    property bool peeking: false
    property bool copied: false
    readonly property bool hidden: AppSettings.streamerMode && !root.peeking
    readonly property bool hasCode: root.session.hiddenCodeText.length > 0

    implicitHeight: column.implicitHeight + 2 * Theme.spacingLarge
    radius: Theme.radiusCard
    color: Theme.primaryContainer

    Timer {
        id: copiedTimer
        interval: 2000
        onTriggered: root.copied = false
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        spacing: Theme.spacingSmall

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Icon {
                code: root.session.mode === "global" ? 0xe80b : 0xe63e // globe or Wi-Fi
                size: 20
                color: Theme.onPrimaryContainer
            }
            Label {
                objectName: "codeCaption"
                Layout.fillWidth: true
                text: root.session.codeCaption
                color: Theme.onPrimaryContainer
                font.pixelSize: Theme.fontCaption
                font.bold: true
                font.letterSpacing: 1
            }
        }
        Label {
            objectName: "codeText"
            Layout.fillWidth: true
            text: root.hasCode && root.hidden ? root.session.hiddenCodeText : root.session.codeText
            color: Theme.onPrimaryContainer
            font.pixelSize: root.hasCode ? 34 : Theme.fontLead
            font.bold: true
            font.family: root.hasCode ? "monospace" : Theme.fontFamily
            wrapMode: Text.Wrap
        }
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Button {
                objectName: "copyInvite"
                text: root.copied ? "Invite copied" : "Copy invite"
                highlighted: true
                contentItem: Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        code: root.copied ? 0xe5ca : 0xe14d // check or copy
                        size: 18
                        color: Theme.onPrimary
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.copied ? "Invite copied" : "Copy invite"
                        color: Theme.onPrimary
                        font.bold: true
                    }
                }
                onClicked: {
                    root.session.copyInvite();
                    root.copied = true;
                    copiedTimer.restart();
                }
            }
            Button {
                objectName: "holdToPeek"
                visible: AppSettings.streamerMode && root.hasCode
                text: "Hold to peek"
                flat: true
                Material.foreground: Theme.onPrimaryContainer
                onPressedChanged: root.peeking = pressed
                onCanceled: root.peeking = false
            }
        }
        Label {
            objectName: "streamerNote"
            Layout.fillWidth: true
            visible: AppSettings.streamerMode
            text: "Streamer mode: the code stays hidden. Copy the invite to send it to friends privately."
            color: Theme.onPrimaryContainer
            opacity: 0.85
            font.pixelSize: Theme.fontSmall
            wrapMode: Text.Wrap
        }
    }
}
