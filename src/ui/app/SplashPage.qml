import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Tessarine

// The first screen: who is playing, then Play Now! opens the library.
Page {
    id: root
    Accessible.name: "Welcome"

    signal playRequested()
    signal aboutRequested()

    function play() {
        nameField.text = AppSettings.playAs(nameField.text);
        playButton.forceActiveFocus(); // the name field lets go of the keyboard
        root.playRequested();
    }

    // Back from the library: the name may have changed meanwhile.
    StackView.onActivated: {
        nameField.text = AppSettings.playerName;
        // Enter and Space play: the keys go to the play button, not to the About button that
        // was pressed last.
        playButton.forceActiveFocus();
    }

    background: Item {
        clip: true
        // A diagonal gradient from the top-left to the bottom-right corner: a horizontal one on a
        // square as wide as the diagonal, turned so that its axis runs corner to corner.
        Rectangle {
            readonly property real diagonal: Math.sqrt(parent.width * parent.width + parent.height * parent.height)
            anchors.centerIn: parent
            width: diagonal
            height: diagonal
            rotation: Math.atan2(parent.height, parent.width) * 180 / Math.PI
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.headerGradient[0] }
                GradientStop { position: 0.52; color: Theme.headerGradient[1] }
                GradientStop { position: 1.0; color: Theme.headerGradient[2] }
            }
        }
        // Faint grid lines every 44 units, fading out towards 85 % of the height.
        Item {
            id: gridLines
            anchors.fill: parent
            readonly property real fadeHeight: height * 0.85
            Repeater {
                model: Math.ceil(gridLines.width / 44)
                delegate: Rectangle {
                    required property int index
                    x: index * 44
                    width: 1
                    height: gridLines.fadeHeight
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.11) }
                        GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                    }
                }
            }
            Repeater {
                model: Math.ceil(gridLines.fadeHeight / 44)
                delegate: Rectangle {
                    required property int index
                    y: index * 44
                    width: gridLines.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.11 * (1 - y / gridLines.fadeHeight))
                }
            }
        }
    }

    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                && !nameField.activeFocus && root.StackView.status === StackView.Active) {
            root.play();
            event.accepted = true;
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            readonly property real iconSize: Math.max(96, Math.min(180, Math.min(root.width, root.height) * 0.28))
            width: parent.width
            y: Math.max(24, (root.height - implicitHeight) / 2)
            spacing: 14

            TessarineLogo {
                Layout.alignment: Qt.AlignHCenter
                size: column.iconSize
            }
            Item { implicitHeight: Math.max(0, column.iconSize * 0.22 - 14) }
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
                font.pixelSize: Theme.fontSubtitle
            }
            TextField {
                id: nameField
                objectName: "splashName"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 18
                Layout.preferredWidth: 300
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.bold: true
                maximumLength: 24
                placeholderText: "Your name"
                Accessible.name: "Your name"
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.6)
                leftPadding: 40
                rightPadding: 40
                text: AppSettings.playerName
                Icon { code: 0xe7fd; size: 20; color: "white"; x: 10; anchors.verticalCenter: parent.verticalCenter }
                IconButton {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    code: 0xeb40
                    iconColor: "white"
                    tip: "Random name"
                    onClicked: nameField.text = AppSettings.randomName()
                }
                onAccepted: root.play()
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Other players see this. Leave it blank for a random name."
                color: "white"
                opacity: 0.85
                font.pixelSize: Theme.fontSmall
            }
            PlayNowButton {
                id: playButton
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                onClicked: root.play()
            }
            Button {
                objectName: "aboutButton"
                // A click does not keep the keyboard, so Space plays on coming back.
                focusPolicy: Qt.TabFocus
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: "About Tessarine"
                font.capitalization: Font.MixedCase
                Material.foreground: "white"
                onClicked: root.aboutRequested()
            }
        }
    }

    Component.onCompleted: root.forceActiveFocus()
}
