import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// Letter keys for touch screens, with REBUS, backspace and a direction switch.
Rectangle {
    id: root

    signal letter(string letter)
    signal backspace()
    signal rebus()
    signal switchDirection()

    implicitHeight: rows.implicitHeight + 12
    color: Theme.keyboardBack

    component Key: Rectangle {
        id: key
        property string label: ""
        property int code: 0
        property real weight: 2
        property bool special: false
        signal pressed()
        Layout.fillWidth: true
        Layout.preferredWidth: key.weight * 100
        Layout.preferredHeight: 46
        Layout.margins: 3
        radius: Theme.radiusSmall
        color: area.pressed ? Qt.darker(face, 1.1) : face
        readonly property color face: key.special ? Theme.primaryContainer : Theme.keyFace
        border.color: Qt.rgba(0, 0, 0, 0.08)
        // A button to assistive technology, pressed by its action as by a tap; not a Tab stop,
        // since the physical keyboard types the same.
        Accessible.role: Accessible.Button
        Accessible.name: key.label
        Accessible.onPressAction: key.pressed()
        Label {
            anchors.centerIn: parent
            Accessible.ignored: true
            visible: key.code === 0
            text: key.label
            font.bold: true
            font.pixelSize: key.label.length > 1 ? 13 : 19
            color: key.special ? Theme.onPrimaryContainer : Theme.ink
        }
        Icon {
            anchors.centerIn: parent
            visible: key.code !== 0
            code: key.code
            color: Theme.onPrimaryContainer
        }
        MouseArea { id: area; anchors.fill: parent; onClicked: key.pressed() }
    }

    component Gap: Item {
        property real weight: 1
        Layout.fillWidth: true
        Layout.preferredWidth: weight * 100
    }

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 3
        spacing: 0
        RowLayout {
            spacing: 0
            Repeater {
                model: ["Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"]
                delegate: Key { required property string modelData; label: modelData; onPressed: root.letter(modelData) }
            }
        }
        RowLayout {
            spacing: 0
            Gap {}
            Repeater {
                model: ["A", "S", "D", "F", "G", "H", "J", "K", "L"]
                delegate: Key { required property string modelData; label: modelData; onPressed: root.letter(modelData) }
            }
            Gap {}
        }
        RowLayout {
            spacing: 0
            Key { label: "REBUS"; weight: 3; special: true; onPressed: root.rebus() }
            Repeater {
                model: ["Z", "X", "C", "V", "B", "N", "M"]
                delegate: Key { required property string modelData; label: modelData; onPressed: root.letter(modelData) }
            }
            Key { code: 0xe14a; weight: 3; special: true; onPressed: root.backspace(); Accessible.name: "Backspace" }
        }
        RowLayout {
            spacing: 0
            Key { code: 0xe8d4; special: true; onPressed: root.switchDirection(); Accessible.name: "Switch direction" }
        }
    }
}
