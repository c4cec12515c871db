import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Picks a first and a last day within the library's dates. The first click sets the start, the
// second the end (in either order); a third starts over. Days with a puzzle carry a dot.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    property LibraryViewModel viewModel: null
    readonly property string start: range.start
    readonly property string end: range.end
    readonly property int shownYear: range.shownYear
    readonly property int shownMonth: range.shownMonth
    readonly property var english: Qt.locale("en_US")

    function step(months: int) {
        range.step(months);
    }
    function choose(day: string) {
        range.choose(day);
    }
    function openFor(model: LibraryViewModel) {
        root.viewModel = model;
        range.reset(model.earliestDate, model.latestDate, model.hasDateRange ? model.rangeFrom : "",
                    model.hasDateRange ? model.rangeTo : "");
        root.open();
    }

    DateRangeModel {
        id: range
    }

    objectName: "dateRangePicker"
    title: "Show puzzles dated"
    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(380, (parent ? parent.width : 380) - 32)
    closePolicy: Popup.CloseOnEscape

    onAccepted: root.viewModel.setDateRange(root.start, root.end.length > 0 ? root.end : root.start)

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingSmall

        Label {
            objectName: "rangeText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.fontSubtitle
            font.bold: true
            color: Theme.ink
            text: range.rangeText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            color: Theme.inkSoft
            font.pixelSize: Theme.fontSmall
            text: root.end.length > 0 ? "Click a day to start a new range." : "Now click the last day."
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            IconButton { code: 0xe020; tip: "Previous year"; enabled: range.canStepBack; onClicked: root.step(-12) }
            IconButton { objectName: "previousMonth"; code: 0xe5cb; tip: "Previous month"; enabled: range.canStepBack; onClicked: root.step(-1) }
            Label {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                color: Theme.ink
                text: range.monthTitle
            }
            IconButton { objectName: "nextMonth"; code: 0xe5cc; tip: "Next month"; enabled: range.canStepForward; onClicked: root.step(1) }
            IconButton { code: 0xe01f; tip: "Next year"; enabled: range.canStepForward; onClicked: root.step(12) }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            locale: root.english
            delegate: Label {
                required property string shortName
                text: shortName.substring(0, 2)
                horizontalAlignment: Text.AlignHCenter
                color: Theme.inkSoft
                font.pixelSize: Theme.fontSmall
            }
        }

        MonthGrid {
            id: grid
            objectName: "monthGrid"
            Layout.fillWidth: true
            locale: root.english
            year: root.shownYear
            month: root.shownMonth
            delegate: Item {
                id: dayCell
                required property int year
                required property int month
                required property int day
                readonly property string date: range.iso(year, month, day)
                readonly property bool inMonth: month === grid.month
                readonly property int state: range.dayState(date, range.revision)
                readonly property bool allowed: inMonth && (state & DateRangeModel.Allowed)
                readonly property bool isEnd: (state & DateRangeModel.RangeEnd) !== 0
                readonly property bool between: (state & DateRangeModel.Between) !== 0

                objectName: "day-" + date
                implicitWidth: 40
                implicitHeight: 36
                opacity: dayCell.inMonth ? 1 : 0
                // Each day that can be picked is a Tab stop; Space or Enter picks it.
                activeFocusOnTab: dayCell.allowed
                readonly property bool showFocusRing: true
                Accessible.role: Accessible.Button
                Accessible.name: new Date(dayCell.year, dayCell.month, dayCell.day).toLocaleDateString(root.english, "MMMM d, yyyy")
                Accessible.description: dayCell.isEnd ? "chosen" : (dayCell.between ? "in the range" : "")
                Accessible.ignored: !dayCell.inMonth
                Accessible.onPressAction: if (dayCell.allowed) root.choose(dayCell.date)
                Keys.onPressed: event => {
                    if (dayCell.allowed && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                        root.choose(dayCell.date);
                        event.accepted = true;
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    anchors.topMargin: 3
                    anchors.bottomMargin: 3
                    visible: dayCell.inMonth && dayCell.between
                    color: Theme.primaryContainer
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    radius: height / 2
                    visible: dayCell.inMonth && dayCell.isEnd
                    color: Theme.primary
                }
                Label {
                    anchors.centerIn: parent
                    text: dayCell.day
                    color: dayCell.isEnd ? Theme.onPrimary : Theme.ink
                    opacity: dayCell.allowed ? 1 : 0.35
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    width: 4
                    height: 4
                    radius: Theme.radiusBar
                    visible: dayCell.allowed && root.viewModel !== null && root.viewModel.hasPuzzleOn(dayCell.date)
                    color: dayCell.isEnd ? Theme.onPrimary : Theme.primary
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: dayCell.allowed
                    cursorShape: dayCell.allowed ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.choose(dayCell.date)
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "All dates"
            flat: true
            Material.accent: Theme.accentText
            Material.foreground: Theme.accentText
            DialogButtonBox.buttonRole: DialogButtonBox.ResetRole
            onClicked: range.chooseAll()
        }
        Button {
            text: "Cancel"
            flat: true
            Material.accent: Theme.accentText
            Material.foreground: Theme.accentText
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "applyDates"
            text: "Show"
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
