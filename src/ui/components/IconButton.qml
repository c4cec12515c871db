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
    // A click puts the hint away until the pointer leaves, so it never covers the menu or dialog
    // the click opened.
    property bool tipDismissed: false
    onPressed: root.tipDismissed = true
    onHoveredChanged: if (!root.hovered) root.tipDismissed = false
    ToolTip.visible: root.tip.length > 0 && root.hovered && !root.tipDismissed
    ToolTip.delay: 500
    ToolTip.text: root.tip
    Accessible.name: root.tip
}
