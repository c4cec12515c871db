import QtQuick
import QtQuick.Controls

// A menu that, opened from the keyboard, starts on its first item, so arrows and Enter work at
// once and a screen reader hears where it is.
Menu {
    id: root

    property bool keyboardOpened: false

    onAboutToShow: {
        const opener = root.parent;
        root.keyboardOpened = !!opener && !!opener.visualFocus;
    }
    onOpened: {
        if (root.keyboardOpened)
            root.currentIndex = 0;
    }
}
