import QtQuick
import QtQuick.Controls

// A menu that, opened from the keyboard, starts on its first shown item, so arrows and Enter work at
// once and a screen reader hears where it is.
Menu {
    id: root

    property bool keyboardOpened: false
    // Set by a caller that opens the menu from a key on something that is not a button.
    property bool openedByKeys: false

    onAboutToShow: {
        const opener = root.parent;
        root.keyboardOpened = root.openedByKeys || (!!opener && !!opener.visualFocus);
        root.openedByKeys = false;
    }
    onOpened: {
        if (!root.keyboardOpened)
            return;
        // The first item shown: some menus hide items that do not apply.
        for (let i = 0; i < root.count; ++i) {
            const item = root.itemAt(i);
            if (item && item.visible && item.enabled) {
                root.currentIndex = i;
                return;
            }
        }
    }
}
