import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessarine

// "Show on a TV": a TV's web browser with a code, or a cast device on the network.
Dialog {
    id: root
    // What assistive technology calls the dialog; the header shows it in its own way.
    title: root.caster.casting ? "Casting to " + root.caster.targetName : "Show on a TV"
    Overlay.modal: Rectangle { color: Theme.scrim }

    required property CastViewModel caster

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420 + leftPadding + rightPadding, (parent ? parent.width : 480) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 700) - 32)

    onOpened: root.caster.opened()

    Connections {
        target: root.caster
        function onPickDone() { root.close(); }
    }

    header: RowLayout {
        spacing: 10
        Icon {
            Layout.leftMargin: 24
            Layout.topMargin: 20
            code: root.caster.casting ? 0xe308 : 0xe307 // cast connected, cast
            color: Theme.primary
        }
        Label {
            objectName: "castTitle"
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: root.caster.casting ? "Casting to " + root.caster.targetName : "Show on a TV"
            font.pixelSize: Theme.fontTitle
            font.bold: true
            elide: Text.ElideRight
        }
    }

    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingSmall
        color: Theme.inkSoft
        font.pixelSize: Theme.fontCaption
        font.bold: true
        font.letterSpacing: 1
    }

    // Party or Mirror, with what the chosen one shows.
    component ViewPicker: ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingTiny
        RowLayout {
            spacing: 0
            Repeater {
                model: [{ value: "party", label: "Party" }, { value: "mirror", label: "Mirror" }]
                delegate: Button {
                    required property var modelData
                    readonly property bool chosen: root.caster.view === modelData.value
                    objectName: "view_" + modelData.value
                    text: modelData.label
                    highlighted: chosen
                    flat: !chosen
                    Material.foreground: chosen ? "white" : Theme.accentText
                    onClicked: root.caster.chooseView(modelData.value)
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: root.caster.viewDescription
            color: Theme.inkSoft
            font.pixelSize: Theme.fontSmall
            wrapMode: Text.Wrap
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: Theme.spacingSmall

            // Not casting: the TV link, then the devices.
            ColumnLayout {
                Layout.fillWidth: true
                visible: !root.caster.casting
                spacing: Theme.spacingSmall

                Heading { text: "ANY TV WITH A WEB BROWSER" }
                Rectangle {
                    objectName: "tvLinkCard"
                    Layout.fillWidth: true
                    implicitHeight: linkContent.implicitHeight + 28
                    radius: Theme.radiusMedium
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.heroGradient[0] }
                        GradientStop { position: 1; color: Theme.heroGradient[2] }
                    }
                    border.color: Theme.outlineVariant
                    ColumnLayout {
                        id: linkContent
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: Theme.spacingTiny
                        Label {
                            Layout.fillWidth: true
                            visible: root.caster.code.length === 0
                            text: "On the TV, open " + root.caster.tvPage + " in its web browser (Silk on Fire TV), then enter a code."
                            color: Theme.ink
                            wrapMode: Text.Wrap
                        }
                        Button {
                            objectName: "getCode"
                            visible: root.caster.code.length === 0
                            text: root.caster.codeBusy ? "" : "Get a code"
                            enabled: !root.caster.codeBusy
                            highlighted: true
                            Layout.preferredWidth: Math.max(implicitWidth, 120)
                            onClicked: root.caster.getCode()
                            BusyIndicator {
                                anchors.centerIn: parent
                                visible: root.caster.codeBusy
                                running: visible
                                implicitWidth: 24
                                implicitHeight: 24
                                padding: 0
                            }
                        }
                        Label { visible: root.caster.code.length > 0; text: "ON THE TV, OPEN"; color: Theme.inkSoft; font.pixelSize: Theme.fontCaption; font.bold: true }
                        Label { visible: root.caster.code.length > 0; text: root.caster.tvPage; color: Theme.ink; font.bold: true; font.pixelSize: Theme.fontLead }
                        Label { visible: root.caster.code.length > 0; text: "AND ENTER"; color: Theme.inkSoft; font.pixelSize: Theme.fontCaption; font.bold: true }
                        RowLayout {
                            visible: root.caster.code.length > 0
                            Label {
                                objectName: "tvCode"
                                text: root.caster.hideCode && !peek.pressed ? root.caster.maskedCode : root.caster.spacedCode
                                color: Theme.ink
                                font.pixelSize: Theme.fontHeadline * 1.4
                                font.bold: true
                                font.family: "monospace"
                            }
                            Item { Layout.fillWidth: true }
                            IconButton {
                                id: peek
                                objectName: "holdToPeek"
                                visible: root.caster.hideCode
                                code: 0xe8f4 // eye
                                tip: "Hold to peek"
                            }
                        }
                        Label { visible: root.caster.code.length > 0; text: "Pick Party or Mirror on the TV."; color: Theme.inkSoft; font.pixelSize: Theme.fontSmall }
                    }
                }

                Heading { text: "OR A CHROMECAST" }
                ViewPicker {}
                Repeater {
                    model: root.caster.targets
                    delegate: ItemDelegate {
                        id: device
                        required property var modelData
                        objectName: "castTarget_" + modelData.id
                        Layout.fillWidth: true
                        enabled: root.caster.connectingId.length === 0
                        onClicked: root.caster.pick(modelData.id)
                        contentItem: RowLayout {
                            spacing: Theme.spacingMedium
                            Icon { code: 0xe333; color: Theme.primary } // tv
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label { Layout.fillWidth: true; text: device.modelData.name; font.bold: true; color: Theme.ink; elide: Text.ElideRight }
                                Label { Layout.fillWidth: true; visible: text.length > 0; text: device.modelData.detail; color: Theme.inkSoft; font.pixelSize: Theme.fontSmall; elide: Text.ElideRight }
                            }
                            BusyIndicator {
                                visible: root.caster.connectingId === device.modelData.id
                                running: visible
                                implicitWidth: 24
                                implicitHeight: 24
                                padding: 0
                            }
                            Icon { visible: root.caster.connectingId !== device.modelData.id; code: 0xe5cc; color: Theme.inkSoft } // chevron
                        }
                    }
                }
                Rectangle {
                    objectName: "noDevices"
                    Layout.fillWidth: true
                    visible: root.caster.targets.length === 0
                    implicitHeight: emptyRow.implicitHeight + 28
                    radius: Theme.radiusMedium
                    color: Theme.panel
                    RowLayout {
                        id: emptyRow
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: Theme.spacingMedium
                        BusyIndicator {
                            visible: root.caster.searching
                            running: visible
                            implicitWidth: 24
                            implicitHeight: 24
                            padding: 0
                        }
                        Label {
                            Layout.fillWidth: true
                            text: root.caster.searching ? "Looking for Chromecasts\u2026"
                                : "No Chromecasts found. Make sure the TV is on and on the same Wi-Fi as this device."
                            color: Theme.inkSoft
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            // Casting: only the view.
            ViewPicker { visible: root.caster.casting }

            Label {
                objectName: "castError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.caster.error
                color: Theme.dangerText
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "searchAgain"
            visible: !root.caster.casting
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            text: "Search again"
            flat: true
            enabled: !root.caster.searching
            Material.foreground: Theme.accentText
            onClicked: root.caster.search()
        }
        Button {
            visible: !root.caster.casting
            text: "Cancel"
            flat: true
            Material.foreground: Theme.accentText
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "stopCasting"
            visible: root.caster.casting
            text: "Stop casting"
            flat: true
            Material.foreground: Theme.accentText
            onClicked: {
                root.caster.stop();
                root.close();
            }
        }
        Button {
            visible: root.caster.casting
            text: "Done"
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
