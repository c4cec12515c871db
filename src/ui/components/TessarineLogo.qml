import QtQuick
import Tessarine

// The logo: a rounded square with a diagonal gradient holding a 5 × 5 grid of tiles.
Item {
    id: root

    property real size: 32
    readonly property real pitch: (root.size - 0.32 * root.size) / 5

    implicitWidth: root.size
    implicitHeight: root.size

    Rectangle {
        anchors.fill: parent
        radius: 0.22 * root.size
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.logoGradient[0] }
            GradientStop { position: 0.5; color: Theme.logoGradient[1] }
            GradientStop { position: 1; color: Theme.logoGradient[2] }
        }
    }

    Repeater {
        model: 25
        delegate: Rectangle {
            required property int index
            readonly property int row: Math.floor(index / 5)
            readonly property int column: index % 5
            x: 0.16 * root.size + column * root.pitch + 0.05 * root.pitch
            y: 0.16 * root.size + row * root.pitch + 0.05 * root.pitch
            width: root.pitch - 0.1 * root.pitch
            height: width
            radius: 0.18 * root.pitch
            color: [1, 8, 16, 23].indexOf(index) >= 0 ? Theme.logoInk : (row === 2 ? Theme.logoAccent : "white")
        }
    }
}
