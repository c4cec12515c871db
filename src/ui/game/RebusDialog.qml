import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// Several letters for one square: letters and digits only, at most 10.
Dialog {
    id: root
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property SolverViewModel viewModel

    signal entered(string text)

    function openFor(current: string) {
        field.text = root.viewModel.rebusFilter(current);
        root.open();
        field.forceActiveFocus();
        field.selectAll();
    }

    title: "Enter several letters"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, (parent ? parent.width : 360) - 32)
    focus: true

    TextField {
        id: field
        objectName: "rebusField"
        width: parent.width
        placeholderText: "For example: HEART"
        Accessible.name: "Letters for this square"
        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        font.capitalization: Font.AllUppercase
        // Other characters are dropped as they are typed or pasted.
        onTextEdited: {
            const filtered = root.viewModel.rebusFilter(text);
            if (filtered !== text)
                text = filtered;
        }
        onAccepted: root.accept()
    }

    footer: DialogButtonBox {
        Button { text: "Cancel"; flat: true; Material.accent: Theme.accentText; Material.foreground: Theme.accentText; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        Button { objectName: "rebusEnter"; text: "Enter"; highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
    }
    onAccepted: if (field.text.length > 0) root.entered(field.text)
}
