import QtQuick
import QtQuick.Controls
import Tessarine

// A round icon button with a tooltip that appears after 500 ms.
ToolButton {
    id: root

    property int code: 0
    property color iconColor: Theme.ink
    property string tip: ""
    property real iconSize: 22

    implicitWidth: 40
    implicitHeight: 40
    contentItem: Icon {
        code: root.code
        size: root.iconSize
        color: root.enabled ? root.iconColor : Qt.rgba(root.iconColor.r, root.iconColor.g, root.iconColor.b, 0.38)
    }
    ToolTip.visible: root.tip.length > 0 && root.hovered
    ToolTip.delay: 500
    ToolTip.text: root.tip
    Accessible.name: root.tip
}
