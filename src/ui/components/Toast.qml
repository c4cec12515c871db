import QtQuick
import QtQuick.Controls
import Tessarine

// A short floating message at the bottom of the screen.
Rectangle {
    id: root

    function show(message: string) {
        label.text = message;
        root.opacity = 1;
        hideTimer.restart();
    }

    width: Math.min(460, parent ? parent.width - 32 : 460)
    height: label.implicitHeight + 28
    radius: Theme.radiusSmall
    color: Theme.toastBack
    opacity: 0
    visible: opacity > 0
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    z: 100
    // Said by a screen reader as it appears.
    Accessible.role: Accessible.Notification
    Accessible.name: label.text

    Behavior on opacity { NumberAnimation { duration: 180 } }

    Text {
        id: label
        objectName: "toastText"
        anchors.fill: parent
        anchors.margins: 14
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        color: Theme.toastInk
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBody
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: root.opacity = 0
    }
}
