import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// What is known about the puzzle, each row only when it has a value.
Dialog {
    id: root
    // What assistive technology calls the dialog; the header shows it in its own way.
    title: root.viewModel.title
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property SolverViewModel viewModel

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, (parent ? parent.width : 520) - 24)
    height: Math.min(implicitHeight, (parent ? parent.height : 800) - 48)
    header: RowLayout {
        spacing: 10
        Icon { Layout.leftMargin: 24; Layout.topMargin: 20; code: 0xe88f; color: Theme.primary }
        Label {
            Layout.topMargin: 20
            Layout.fillWidth: true
            Layout.rightMargin: 24
            text: root.viewModel.title
            font.pixelSize: Theme.fontTitle
            font.bold: true
            wrapMode: Text.Wrap
        }
    }

    component InfoRow: RowLayout {
        id: infoRow
        property string label: ""
        property string value: ""
        Layout.fillWidth: true
        visible: infoRow.value.length > 0
        spacing: Theme.spacingMedium
        Label {
            Layout.preferredWidth: 90
            Layout.alignment: Qt.AlignTop
            text: infoRow.label
            color: Theme.inkSoft
            font.bold: true
        }
        TextEdit {
            Layout.fillWidth: true
            text: infoRow.value
            readOnly: true
            selectByMouse: true
            wrapMode: Text.Wrap
            color: Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontBody
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 10
            InfoRow { label: "By"; value: root.viewModel.author }
            InfoRow { label: "Published"; value: root.viewModel.dateLabel }
            InfoRow { label: "Size"; value: root.viewModel.sizeText }
            InfoRow { objectName: "progressRow"; label: "Progress"; value: root.viewModel.infoProgress }
            InfoRow { label: "Copyright"; value: root.viewModel.copyright }
            InfoRow { label: "File"; value: root.viewModel.filePath }
            Label {
                Layout.topMargin: 8
                visible: root.viewModel.notes.length > 0
                text: "Note from the constructor"
                color: Theme.primary
                font.bold: true
            }
            TextEdit {
                Layout.fillWidth: true
                visible: root.viewModel.notes.length > 0
                text: root.viewModel.notes
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBody
            }
        }
    }

    footer: DialogButtonBox {
        Button { text: "Close"; highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
    }
}
