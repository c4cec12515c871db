import QtQuick
import QtQuick.Controls
import Tessarine

// "Play Now!": hops, wiggles and shines in a 2.6 s loop; still when the system asks for less motion.
Item {
    id: root

    property real phase: 0 // 0..1 through the loop
    readonly property bool hovered: area.containsMouse

    signal clicked()

    implicitWidth: 240
    implicitHeight: 64
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: "Play now"
    Accessible.onPressAction: root.clicked()

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 2600
        loops: Animation.Infinite
        running: !AppSettings.reducedMotion
    }

    Item {
        id: face
        anchors.fill: parent
        // Hop and grow during the first third, wiggle until 60 %.
        readonly property real hop: root.phase < 0.33 ? Math.sin(root.phase / 0.33 * Math.PI) : 0
        readonly property real wiggle: root.phase >= 0.33 && root.phase < 0.6
            ? 0.06 * Math.sin((root.phase - 0.33) / 0.27 * 4 * Math.PI) * (1 - (root.phase - 0.33) / 0.27) : 0
        transform: [
            Translate { y: -10 * face.hop },
            Rotation { origin.x: face.width / 2; origin.y: face.height / 2; angle: face.wiggle * 180 / Math.PI },
            Scale {
                origin.x: face.width / 2
                origin.y: face.height / 2
                xScale: (1 + 0.04 * face.hop) * (root.hovered ? 1.07 : 1)
                yScale: xScale
            }
        ]

        Rectangle {
            id: glow
            anchors.fill: parent
            anchors.margins: -6
            radius: height / 2
            color: Qt.rgba(0.98, 0.45, 0.09, 0.28)
        }
        Rectangle {
            id: pill
            anchors.fill: parent
            radius: height / 2
            clip: true
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.playGradient[0] }
                GradientStop { position: 0.5; color: Theme.playGradient[1] }
                GradientStop { position: 1; color: Theme.playGradient[2] }
            }
            // The sheen sweeps across from 60 % to the end of the loop.
            Rectangle {
                visible: root.phase >= 0.6
                width: 40
                height: parent.height * 2
                y: -parent.height / 2
                rotation: 20
                x: -60 + (pill.width + 120) * (root.phase - 0.6) / 0.4
                color: Qt.rgba(1, 1, 1, 0.35)
            }
            Row {
                anchors.centerIn: parent
                spacing: Theme.spacingSmall
                Icon { code: 0xe037; size: 30; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Label { text: "Play Now!"; color: "white"; font.pixelSize: Theme.fontHeadline; font.weight: Font.ExtraBold; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
