import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// Picks a first and a last day within the library's dates. The first click sets the start, the
// second the end (in either order); a third starts over. Days with a puzzle carry a dot.
Dialog {
    id: root

    property LibraryViewModel viewModel: null
    // Year-month-day texts compare in date order, so no Date arithmetic is needed for bounds.
    property string earliest: ""
    property string latest: ""
    property string start: ""
    property string end: ""
    property int shownYear: 2000
    property int shownMonth: 0 // 0..11, as MonthGrid counts

    readonly property var english: Qt.locale("en_US")
    readonly property string firstMonth: earliest.substring(0, 7)
    readonly property string lastMonth: latest.substring(0, 7)
    readonly property string shownKey: monthKey(shownYear, shownMonth)

    function iso(year: int, month: int, day: int): string {
        return year + "-" + String(month + 1).padStart(2, "0") + "-" + String(day).padStart(2, "0");
    }
    function monthKey(year: int, month: int): string {
        return iso(year, month, 1).substring(0, 7);
    }
    function show(text: string) {
        root.shownYear = Number(text.substring(0, 4));
        root.shownMonth = Number(text.substring(5, 7)) - 1;
    }
    // Moves by `months`, stopping at the first and last month that hold puzzles.
    function step(months: int) {
        const total = root.shownYear * 12 + root.shownMonth + months;
        const key = monthKey(Math.floor(total / 12), total % 12);
        if (key < root.firstMonth)
            show(root.earliest);
        else if (key > root.lastMonth)
            show(root.latest);
        else
            show(key + "-01");
    }
    function choose(day: string) {
        if (root.start.length > 0 && root.end.length === 0) {
            if (day < root.start) {
                root.end = root.start;
                root.start = day;
            } else {
                root.end = day;
            }
        } else {
            root.start = day;
            root.end = "";
        }
    }
    function openFor(model: LibraryViewModel) {
        root.viewModel = model;
        root.earliest = model.earliestDate;
        root.latest = model.latestDate;
        root.start = model.hasDateRange ? model.rangeFrom : model.earliestDate;
        root.end = model.hasDateRange ? model.rangeTo : model.latestDate;
        show(root.start);
        root.open();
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
        spacing: 8

        Label {
            objectName: "rangeText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            font.bold: true
            color: Theme.ink
            text: root.viewModel === null ? ""
                : root.viewModel.shortDateOf(root.start) + " \u2013 "
                  + (root.end.length > 0 ? root.viewModel.shortDateOf(root.end) : "\u2026")
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            color: Theme.inkSoft
            font.pixelSize: 12
            text: root.end.length > 0 ? "Click a day to start a new range." : "Now click the last day."
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            IconButton { code: 0xe020; tip: "Previous year"; enabled: root.shownKey > root.firstMonth; onClicked: root.step(-12) }
            IconButton { objectName: "previousMonth"; code: 0xe5cb; tip: "Previous month"; enabled: root.shownKey > root.firstMonth; onClicked: root.step(-1) }
            Label {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                color: Theme.ink
                text: root.english.standaloneMonthName(root.shownMonth) + " " + root.shownYear
            }
            IconButton { objectName: "nextMonth"; code: 0xe5cc; tip: "Next month"; enabled: root.shownKey < root.lastMonth; onClicked: root.step(1) }
            IconButton { code: 0xe01f; tip: "Next year"; enabled: root.shownKey < root.lastMonth; onClicked: root.step(12) }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            locale: root.english
            delegate: Label {
                required property string shortName
                text: shortName.substring(0, 2)
                horizontalAlignment: Text.AlignHCenter
                color: Theme.inkSoft
                font.pixelSize: 12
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
                readonly property string date: root.iso(year, month, day)
                readonly property bool inMonth: month === grid.month
                readonly property bool allowed: inMonth && date >= root.earliest && date <= root.latest
                readonly property bool isEnd: date === root.start || date === root.end
                readonly property bool between: root.end.length > 0 && date > root.start && date < root.end

                objectName: "day-" + date
                implicitWidth: 40
                implicitHeight: 36
                opacity: dayCell.inMonth ? 1 : 0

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
                    radius: 16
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
                    radius: 2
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
            DialogButtonBox.buttonRole: DialogButtonBox.ResetRole
            onClicked: {
                root.start = root.earliest;
                root.end = root.latest;
            }
        }
        Button {
            text: "Cancel"
            flat: true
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
