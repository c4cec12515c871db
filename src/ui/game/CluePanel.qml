import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// Both clue lists behind Across/Down tabs, with the crossing clue pinned above the list.
Rectangle {
    id: root

    required property SolverViewModel viewModel

    signal wordChosen()

    color: Theme.card

    component Tab: Rectangle {
        id: tab
        property string label: ""
        property bool selected: false
        signal clicked()
        Layout.fillWidth: true
        implicitHeight: 36
        radius: Theme.radiusCard
        color: tab.selected ? Theme.primary : "transparent"
        border.color: tab.selected ? Theme.primary : Theme.outlineVariant
        Label {
            anchors.centerIn: parent
            text: tab.label
            font.bold: true
            color: tab.selected ? Theme.onPrimary : Theme.ink
        }
        MouseArea { anchors.fill: parent; onClicked: tab.clicked() }
    }

    component ClueList: ListView {
        id: list
        property bool across: true
        clip: true
        cacheBuffer: 100000 // clue lists are short: keep every tile so scrolling can find any
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: ClueTile {
            width: ListView.view.width
            onChosen: row => {
                root.viewModel.selectClue(list.across, row);
                root.wordChosen();
            }
        }
        NumberAnimation {
            id: scroller
            target: list
            property: "contentY"
            duration: 220
            easing.type: Easing.OutCubic
        }
        // Places the current word's tile at 35 % of the list's height.
        function scrollToCurrent() {
            if (root.viewModel.currentAcross !== list.across || root.viewModel.currentRow < 0)
                return;
            const item = list.itemAtIndex(root.viewModel.currentRow);
            if (!item)
                return;
            const maxY = Math.max(list.originY, list.originY + list.contentHeight - list.height);
            const target = Math.max(list.originY, Math.min(maxY, item.y - list.height * 0.35));
            scroller.stop();
            scroller.from = list.contentY;
            scroller.to = target;
            scroller.start();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: Theme.spacingSmall
            Tab {
                objectName: "acrossTab"
                label: "Across " + root.viewModel.acrossModel.count
                selected: root.viewModel.showAcross
                onClicked: root.viewModel.showAcross = true
            }
            Tab {
                objectName: "downTab"
                label: "Down " + root.viewModel.downModel.count
                selected: !root.viewModel.showAcross
                onClicked: root.viewModel.showAcross = false
            }
        }

        Rectangle {
            objectName: "crossingStrip"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 8
            visible: root.viewModel.showCrossing
            implicitHeight: crossingText.implicitHeight + 16
            radius: Theme.radiusMedium
            color: Theme.panel
            Label {
                id: crossingText
                anchors.fill: parent
                anchors.margins: 8
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.StyledText
                color: Theme.inkSoft
                text: "<b>CROSSING&nbsp;&nbsp;" + root.viewModel.crossingLabel + "</b>&nbsp;&nbsp;"
                      + root.viewModel.crossingClue.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                Accessible.name: "Crossing " + root.viewModel.crossingLabel + ": " + root.viewModel.crossingClue
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: { root.viewModel.selectCrossing(); root.wordChosen(); }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ClueList {
                id: acrossList
                objectName: "acrossList"
                anchors.fill: parent
                across: true
                visible: root.viewModel.showAcross
                model: root.viewModel.acrossModel
            }
            ClueList {
                id: downList
                objectName: "downList"
                anchors.fill: parent
                across: false
                visible: !root.viewModel.showAcross
                model: root.viewModel.downModel
            }
        }
    }

    Connections {
        target: root.viewModel
        function onCurrentWordChanged() {
            Qt.callLater(() => {
                acrossList.scrollToCurrent();
                downList.scrollToCurrent();
            });
        }
    }
}
