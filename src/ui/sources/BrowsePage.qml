import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Every puzzle one feed lists, with a way to get any of them.
Page {
    id: root
    Accessible.name: "Browse"

    required property SourcesViewModel sources
    required property string sourceId
    readonly property alias model: browse

    signal closeRequested()

    background: Rectangle { color: Theme.background }

    BrowseViewModel {
        id: browse
        owner: root.sources
        sourceId: root.sourceId
        onToast: text => toast.show(text)
        Component.onCompleted: browse.load()
    }

    header: Rectangle {
        implicitHeight: 64
        gradient: HeaderGradient {}
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 8
            IconButton { objectName: "browseBack"; code: 0xe5c4; iconColor: "white"; tip: "Back"; onClicked: root.closeRequested() }
            Label {
                Layout.fillWidth: true
                text: browse.name
                color: "white"
                font.pixelSize: Theme.fontLead
                font.bold: true
                elide: Text.ElideRight
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: browse.loading
        running: visible
    }

    Label {
        objectName: "browseError"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        visible: !browse.loading && browse.error.length > 0
        text: browse.error
        color: Theme.dangerText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    Label {
        anchors.centerIn: parent
        visible: !browse.loading && browse.error.length === 0 && browse.itemCount === 0 && browse.name.length > 0
        text: "This feed lists no puzzles right now."
        color: Theme.inkSoft
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: Theme.spacingMedium
        visible: !browse.loading && browse.error.length === 0 && browse.itemCount > 0
        spacing: Theme.spacingSmall

        TextField {
            id: search
            objectName: "browseSearch"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(760, root.width - 32)
            placeholderText: browse.searchHint
            Accessible.name: "Search"
            onTextEdited: browse.query = text
        }

        ListView {
            id: list
            objectName: "browseList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.spacingSmall
            model: browse
            ScrollBar.vertical: ScrollBar {}
            footer: Item { width: 1; height: Theme.spacingLarge }
            delegate: Item {
                id: row
                required property string title
                required property string dateText
                required property string state
                required property int itemIndex
                width: list.width
                implicitHeight: itemCard.implicitHeight
                Rectangle {
                    id: itemCard
                    objectName: "browseItem"
                    x: (row.width - width) / 2
                    width: Math.min(760, row.width - 32)
                    implicitHeight: Math.max(56, itemText.implicitHeight + 20)
                    radius: Theme.radiusMedium
                    color: Theme.card
                    border.color: Theme.outlineVariant
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 10
                        spacing: Theme.spacingSmall
                        ColumnLayout {
                            id: itemText
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.title
                                color: Theme.ink
                                font.bold: true
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Label {
                                visible: row.dateText.length > 0
                                text: row.dateText
                                color: Theme.inkSoft
                                font.pixelSize: Theme.fontSmall
                            }
                        }
                        BusyIndicator {
                            visible: row.state === "busy"
                            running: visible
                            implicitWidth: 36
                            implicitHeight: 36
                            padding: 6
                        }
                        Row {
                            objectName: "inLibrary"
                            visible: row.state === "in"
                            spacing: 4
                            Icon { code: 0xe86c; size: 20; color: Theme.success; anchors.verticalCenter: parent.verticalCenter } // check circle
                            Label { text: "In library"; color: Theme.success; anchors.verticalCenter: parent.verticalCenter }
                        }
                        Button {
                            objectName: "getItem"
                            visible: row.state === "get"
                            flat: true
                            Material.foreground: Theme.accentText
                            contentItem: Row {
                                spacing: 6
                                Icon { code: 0xe2c4; size: 20; color: Theme.accentText; anchors.verticalCenter: parent.verticalCenter } // download
                                Label { text: "Get"; color: Theme.accentText; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                            }
                            Accessible.name: "Get"
                            onClicked: browse.get(row.itemIndex)
                        }
                    }
                }
            }
        }
    }

    Toast { id: toast; objectName: "browseToast" }
}
