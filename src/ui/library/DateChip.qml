import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// "Any date" or the chosen range; opens the picker, and clears the range with its x.
Button {
    id: root

    required property LibraryViewModel viewModel
    signal pickRequested()

    objectName: "dateChip"
    flat: true
    text: root.viewModel.dateChipText.replace(/&/g, "&&")
    rightPadding: clearRange.visible ? clearRange.width + 4 : leftPadding
    // Put away by a click until the pointer leaves, as in IconButton.
    property bool tipDismissed: false
    onPressed: root.tipDismissed = true
    onHoveredChanged: if (!root.hovered) root.tipDismissed = false
    ToolTip.visible: hovered && !clearRange.hovered && !root.tipDismissed
    ToolTip.delay: 500
    ToolTip.text: root.viewModel.earliestDate.length > 0 ? "Filter by date" : "No puzzle here has a date"
    // Without a dated entry there is nothing to pick from.
    onClicked: if (root.viewModel.earliestDate.length > 0) root.pickRequested()

    IconButton {
        id: clearRange
        objectName: "clearDateRange"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        visible: root.viewModel.hasDateRange
        code: 0xe5cd
        iconSize: 16
        tip: "Any date"
        onClicked: root.viewModel.clearDateRange()
    }
}
