import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// The solver's settings: every change is saved at once.
Dialog {
    id: root
    // What assistive technology calls the dialog; the header shows it in its own way.
    title: "Settings"
    Overlay.modal: Rectangle { color: Theme.scrim }

    // Off for a player who joined someone else's game: only the host sets assists.
    property bool canHost: true

    // The field's text becomes the stored name (made safe, or a fresh one when blank), and the
    // field then shows what was stored, so a second call changes nothing.
    function commitName() {
        if (nameField.text.trim().length > 0 && nameField.text === AppSettings.playerName)
            return;
        AppSettings.setPlayerNameFromField(nameField.text);
        nameField.text = AppSettings.playerName;
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (parent ? parent.width : 480) - 24)
    height: Math.min(implicitHeight, (parent ? parent.height : 800) - 48)
    padding: 0
    header: RowLayout {
        spacing: 10
        Icon { Layout.leftMargin: 24; Layout.topMargin: 20; code: 0xe8b8; color: Theme.primary }
        Label { Layout.topMargin: 20; text: "Settings"; font.pixelSize: Theme.fontTitle; font.bold: true }
    }

    component Heading: Label {
        Layout.topMargin: 16
        font.pixelSize: Theme.fontSmall
        font.bold: true
        font.capitalization: Font.AllUppercase
        color: Theme.primary
    }
    component Setting: ColumnLayout {
        id: setting
        property string label: ""
        property string detail: ""
        property alias checked: toggle.checked
        property alias toggleEnabled: toggle.enabled
        property alias toggle: toggle
        signal toggled(bool on)
        Layout.fillWidth: true
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: setting.label
                wrapMode: Text.Wrap
                opacity: toggle.enabled ? 1 : 0.5
            }
            Switch { id: toggle; Accessible.name: setting.label; onToggled: setting.toggled(checked) }
        }
        Label {
            Layout.fillWidth: true
            visible: setting.detail.length > 0
            text: setting.detail
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSmall
            color: Theme.inkSoft
            opacity: toggle.enabled ? 1 : 0.5
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            x: 24
            width: scroll.availableWidth - 48
            spacing: 6

            Heading { text: "You" }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                placeholderText: "Your name"
                Accessible.name: "Your name"
                leftPadding: 40
                Icon { code: 0xe7fd; size: 20; x: 10; anchors.verticalCenter: parent.verticalCenter; color: Theme.inkSoft }
                // Stored when editing ends, not written to disk on every keystroke.
                onEditingFinished: root.commitName()
            }
            Row {
                spacing: Theme.spacingSmall
                Repeater {
                    model: 8
                    delegate: Rectangle {
                        id: swatch
                        required property int index
                        readonly property bool selected: AppSettings.playerColor === swatch.index
                        width: 32
                        height: 32
                        radius: height / 2
                        color: AppSettings.playerColorAt(index)
                        // A choice among eight for the keyboard and screen readers too.
                        activeFocusOnTab: true
                        readonly property bool showFocusRing: true
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: ["Indigo", "Pink", "Teal", "Amber", "Sky blue", "Violet", "Green", "Red"][swatch.index] + " player colour"
                        Accessible.checked: swatch.selected
                        Accessible.onPressAction: AppSettings.playerColor = swatch.index
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                AppSettings.playerColor = swatch.index;
                                event.accepted = true;
                            }
                        }
                        Icon {
                            anchors.centerIn: parent
                            code: 0xe5ca
                            size: 20
                            color: "white"
                            visible: swatch.selected
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: AppSettings.playerColor = parent.index
                        }
                    }
                }
            }

            Heading { text: "Look" }
            Row {
                objectName: "themeSelector"
                Repeater {
                    model: [["Device", "system"], ["Light", "light"], ["Dark", "dark"]]
                    delegate: Rectangle {
                        id: segment
                        required property var modelData
                        required property int index
                        readonly property bool selected: Theme.modeName === modelData[1]
                        width: 96
                        height: 36
                        radius: Theme.radiusCard
                        color: segment.selected ? Theme.primary : "transparent"
                        activeFocusOnTab: true
                        readonly property bool showFocusRing: true
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: segment.modelData[0] + " look"
                        Accessible.checked: segment.selected
                        Accessible.onPressAction: AppSettings.themeMode = segment.modelData[1]
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                AppSettings.themeMode = segment.modelData[1];
                                event.accepted = true;
                            }
                        }
                        border.color: segment.selected ? Theme.primary : Theme.outline
                        Label {
                            anchors.centerIn: parent
                            text: segment.modelData[0]
                            font.bold: segment.selected
                            color: segment.selected ? Theme.onPrimary : Theme.ink
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: AppSettings.themeMode = segment.modelData[1]
                        }
                    }
                }
            }

            Heading { text: "Solving" }
            Setting {
                label: "Skip filled squares"
                checked: AppSettings.skipFilled
                onToggled: on => AppSettings.skipFilled = on
            }
            Setting {
                label: "Show timer"
                checked: AppSettings.showTimer
                onToggled: on => AppSettings.showTimer = on
            }
            Setting {
                label: "On-screen keyboard"
                checked: AppSettings.onScreenKeyboard
                onToggled: on => AppSettings.onScreenKeyboard = on
            }

            Heading { text: "Players" }
            Setting {
                label: "Show other players' names"
                detail: "Off shows their initials instead, which suits younger players."
                checked: AppSettings.showOtherNames
                onToggled: on => AppSettings.showOtherNames = on
            }

            Heading { text: "Streaming" }
            Setting {
                label: "Streamer mode"
                detail: "Hides room codes and network addresses, and shows other players by their initials."
                checked: AppSettings.streamerMode
                onToggled: on => AppSettings.streamerMode = on
            }

            Heading { text: "Assists" }
            Setting {
                id: assistsSwitch
                objectName: "assistsSwitch"
                visible: root.canHost
                label: "Allow check and reveal"
                detail: "Adds Check and Reveal menus for a square, word, or the whole puzzle."
                checked: AppSettings.assistsEnabled
                onToggled: on => {
                    if (on) {
                        toggle.checked = false; // stays off until the question is answered
                        root.assistsQuestion.open();
                    } else {
                        AppSettings.assistsEnabled = false;
                    }
                }
            }
            Setting {
                objectName: "autocheckSwitch"
                visible: root.canHost
                label: "Autocheck"
                detail: "Marks wrong letters as soon as they are typed."
                toggleEnabled: AppSettings.assistsEnabled
                checked: AppSettings.autocheck
                onToggled: on => AppSettings.autocheck = on
            }
            Label {
                visible: !root.canHost
                text: "Only the host can change assists."
                color: Theme.inkSoft
            }
            Item { implicitHeight: 8 }
        }
    }

    footer: DialogButtonBox {
        Button { text: "Done"; highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
    }

    // Held by a property, not placed in the sheet's content, so that its size never feeds back into
    // the sheet's.
    // The question lives outside the visual tree, so it is placed on the sheet's own window.
    readonly property Item windowOverlay: Overlay.overlay
    property ConfirmDialog assistsQuestion: ConfirmDialog {
        objectName: "assistsQuestion"
        parent: root.windowOverlay
        title: "Turn on assists?"
        iconCode: 0xe002
        iconColor: Theme.amber
        text: "Checking and revealing answers takes some of the satisfaction out of a solve, and in a group game it applies to everyone. Most solvers keep these off.\n\nTurn them on anyway?"
        cancelLabel: "Keep them off"
        actionLabel: "Turn on"
        actionFilled: false
        onConfirmed: AppSettings.assistsEnabled = true
        onDeclined: assistsSwitch.checked = Qt.binding(() => AppSettings.assistsEnabled)
        onClosed: assistsSwitch.checked = Qt.binding(() => AppSettings.assistsEnabled)
    }

    onAboutToShow: nameField.text = AppSettings.playerName
    onAboutToHide: root.commitName()
}
