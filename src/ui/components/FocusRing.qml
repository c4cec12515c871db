import QtQuick
import Tessarine

// Where the keyboard is: a ring around the focused control once keys move about the window. It
// follows its control as lists scroll.
Item {
    id: root

    required property Window window
    property bool keyboardUsed: false
    readonly property Item target: root.window ? root.window.activeFocusItem : null

    function place() {
        const t = root.target;
        // Tab stops and keyboard-focused controls only: a page or list holding the focus has no
        // ring, and the grid shows its own cursor.
        const shown = root.keyboardUsed && !!t && t.visible && t.width > 0 && t.height > 0
            && (t.activeFocusOnTab === true || t.visualFocus === true || t.showFocusRing === true)
            && t.drawsOwnFocus !== true;
        ring.visible = shown;
        if (!shown)
            return;
        const corner = t.mapToItem(root, 0, 0);
        ring.x = corner.x - 3;
        ring.y = corner.y - 3;
        ring.width = t.width + 6;
        ring.height = t.height + 6;
    }

    // No size of its own: an item spread over the window would stand in the way of wheel turns.
    x: 0
    y: 0
    onTargetChanged: root.place()
    onKeyboardUsedChanged: root.place()
    Connections {
        target: root.window
        function onAfterAnimating() { root.place(); }
    }

    // Two tones, so that the ring is seen on light cards, dark screens and the coloured header.
    Rectangle {
        id: ring
        objectName: "focusRing"
        visible: false
        color: "transparent"
        radius: 8
        border.width: 2
        border.color: "white"
        antialiasing: true
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            color: "transparent"
            radius: 6
            border.width: 2
            border.color: Theme.dark ? "#FBBF24" : Theme.primary
            antialiasing: true
        }
    }
}
