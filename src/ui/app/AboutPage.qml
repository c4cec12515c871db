import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessarine

// Who made what: the application, the libraries and fonts it uses, and their licences.
Page {
    id: root
    Accessible.name: "About Tessarine"

    signal backRequested()

    background: Rectangle { color: Theme.background }

    header: Rectangle {
        implicitHeight: 64
        gradient: HeaderGradient {}
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            IconButton { code: 0xe5c4; iconColor: "white"; tip: "Back"; onClicked: root.backRequested() }
            Label { text: "About Tessarine"; color: "white"; font.pixelSize: Theme.fontLead; font.bold: true }
            Item { Layout.fillWidth: true }
        }
    }

    component Notice: ColumnLayout {
        property string heading: ""
        property string body: ""
        Layout.fillWidth: true
        spacing: Theme.spacingTiny
        Label { text: parent.heading; font.bold: true; color: Theme.ink }
        Label { Layout.fillWidth: true; text: parent.body; wrapMode: Text.Wrap; color: Theme.inkSoft; textFormat: Text.StyledText; onLinkActivated: link => Qt.openUrlExternally(link) }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            x: Math.max(24, (scroll.availableWidth - 640) / 2)
            width: Math.min(640, scroll.availableWidth - 48)
            spacing: 18
            Item { implicitHeight: 8 }
            RowLayout {
                spacing: Theme.spacingLarge
                TessarineLogo { size: 72 }
                ColumnLayout {
                    Label { text: "Tessarine " + Qt.application.version; font.pixelSize: Theme.fontHeadline; font.bold: true; color: Theme.ink }
                    Label { text: "Crosswords are better together"; color: Theme.inkSoft }
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.ink
                text: "Tessarine keeps your crossword files (Across Lite .puz and ipuz) in a folder, lets you solve them with a timer, pencil marks, rebus squares and optional checking, and saves your progress as you go."
            }
            Notice {
                heading: "Name filter word list"
                body: "The player-name filter uses the English \"List of Dirty, Naughty, Obscene, and Otherwise Bad Words\" by Shutterstock and contributors, under the Creative Commons Attribution 4.0 International licence (<a href=\"https://creativecommons.org/licenses/by/4.0/\">CC BY 4.0</a>). Tessarine lower-cased the entries and kept only their letters."
            }
            Notice {
                heading: "Qt"
                body: "Built with the Qt framework (Qt Core, Network, WebSockets, GUI, QML, Quick and Quick Controls), used under the GNU Lesser General Public License version 3. See <a href=\"https://www.qt.io/licensing/\">qt.io/licensing</a>."
            }
            Notice {
                heading: "Other libraries"
                body: "QCoro (MIT licence); nlohmann/json (MIT licence); OpenSSL (Apache License 2.0); zlib (zlib licence)."
            }
            Notice {
                heading: "Fonts"
                body: "Material Icons by Google (Apache License 2.0). Roboto Condensed, used in printed puzzles, by Google (Apache License 2.0)."
            }
            Item { implicitHeight: 16 }
        }
    }
}
