import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// One source on the Puzzle sources screen: its switch, its actions and, while it is on, its keep
// rule and how its last check went.
Rectangle {
    id: root

    required property string sourceId
    required property string name
    required property string subtitle
    required property bool on
    required property bool custom
    required property bool feed
    required property bool hasPuzzles
    required property bool checking
    required property int keepIndex
    required property string stateText
    required property bool stateError
    required property string homepage
    // A check started on this screen is running (this card's or another's).
    property bool screenBusy: false
    property var keepOptions: []
    readonly property bool narrow: root.width < 560

    signal switched(bool on)
    signal keepChosen(int index)
    signal checkRequested()
    signal deleteRequested()
    signal removeRequested()
    signal browseRequested()

    objectName: "sourceCard_" + root.sourceId
    implicitHeight: content.implicitHeight + 24
    radius: Theme.radiusMedium
    color: Theme.card
    border.color: Theme.outlineVariant

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        anchors.leftMargin: 16
        spacing: Theme.spacingTiny

        RowLayout {
            Layout.fillWidth: true
            spacing: 2
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1 // gives way to the buttons in a narrow window
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: root.name
                    font.bold: true
                    font.pixelSize: Theme.fontLead
                    color: Theme.ink
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.subtitle
                    color: Theme.inkSoft
                    font.pixelSize: Theme.fontSmall
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
            IconButton {
                objectName: "checkSource"
                visible: root.on && !root.checking
                enabled: !root.screenBusy
                code: 0xe5d5 // refresh
                tip: "Check for new puzzles"
                onClicked: root.checkRequested()
            }
            BusyIndicator {
                objectName: "checkingSource"
                visible: root.on && root.checking
                running: visible
                implicitWidth: 40
                implicitHeight: 40
                padding: 8
            }
            IconButton {
                objectName: "deleteSourcePuzzles"
                visible: root.hasPuzzles
                code: 0xe16c // delete sweep
                tip: "Delete all its puzzles"
                onClicked: root.deleteRequested()
            }
            IconButton {
                objectName: "removeFeed"
                visible: root.custom
                code: 0xe15d // remove circle
                tip: "Remove this feed"
                onClicked: root.removeRequested()
            }
            Switch {
                objectName: "sourceSwitch"
                checked: root.on
                onToggled: root.switched(checked)
                Accessible.name: root.name
            }
        }

        // The keep rule and the state, with the links beside them, or under them when narrow.
        RowLayout {
            Layout.fillWidth: true
            visible: root.on || (root.feed && !root.narrow)
            spacing: Theme.spacingSmall
            ComboBox {
                objectName: "keepRule"
                visible: root.on
                flat: true
                model: root.keepOptions
                currentIndex: root.keepIndex
                implicitContentWidthPolicy: ComboBox.WidestText
                onActivated: index => root.keepChosen(index)
                // The box itself says its choice; its inner text field is not a second control.
                Component.onCompleted: contentItem.Accessible.ignored = true
            }
            Label {
                objectName: "stateText"
                Layout.fillWidth: true
                visible: root.on
                text: root.stateText
                color: root.stateError ? Theme.dangerText : Theme.inkSoft
                font.pixelSize: Theme.fontSmall
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Item { Layout.fillWidth: true; visible: !root.on }
            CardLinks { visible: !root.narrow }
        }
        CardLinks {
            Layout.alignment: Qt.AlignRight
            visible: root.narrow
        }
    }

    component CardLinks: Row {
        Button {
            objectName: "website"
            visible: root.on && root.homepage.length > 0
            text: "Website"
            flat: true
            Material.foreground: Theme.accentText
            onClicked: Qt.openUrlExternally(root.homepage)
        }
        Button {
            objectName: "browsePuzzles"
            visible: root.feed
            text: "Browse puzzles"
            flat: true
            Material.foreground: Theme.accentText
            onClicked: root.browseRequested()
        }
    }
}
