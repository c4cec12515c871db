import QtQuick
import QtQuick.Controls
import Tessarine

// Zoom in, zoom out and fit, stacked in a small raised panel.
Rectangle {
    id: root
    objectName: "zoomControls"

    signal zoomIn()
    signal zoomOut()
    signal fit()

    width: 48
    height: column.implicitHeight + 8
    radius: Theme.radiusLarge
    color: Theme.card
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.6)

    Column {
        id: column
        anchors.centerIn: parent
        IconButton { objectName: "zoomIn"; code: 0xe145; tip: "Zoom in"; onClicked: root.zoomIn() }
        IconButton { objectName: "zoomOut"; code: 0xe15b; tip: "Zoom out"; onClicked: root.zoomOut() }
        IconButton { objectName: "zoomFit"; code: 0xea10; tip: "Fit puzzle to window"; onClicked: root.fit() }
    }
}
