import QtQuick
import Tessarine

// One glyph of the icon font. Decorative to assistive technology: the control or text beside it
// carries the meaning.
Text {
    id: root

    Accessible.ignored: true

    property int code: 0
    property real size: 24

    text: String.fromCharCode(root.code)
    font.family: Theme.iconFont
    font.pixelSize: root.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Theme.ink
}
