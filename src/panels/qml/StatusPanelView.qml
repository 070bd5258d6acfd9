// The status panel's card: the glyph column, the title and detail, and the buttons. Everything
// it shows comes from the model; it keeps no state of its own.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: root

    required property StatusPanelModel model
    required property bool translucent

    width: Theme.statusPanelWidth
    height: Theme.statusPanelHeight

    GlassBackground {
        anchors.fill: parent
        backdropColor: Theme.windowBackground
        backdropOpacity: root.translucent ? Theme.glassBackdropOpacity : 1
        overlayColor: root.model.glassOverlay
        cornerRadius: Theme.radiusButton
        rimOpacity: Theme.glassRimOpacity
        highlightGradientStrength: Theme.glassHighlight
    }

    // The glyph column, rounded on the leading side only.
    Item {
        id: glyphColumn
        width: Theme.glyphColumnWidth
        height: parent.height
        clip: true

        Rectangle {
            width: parent.width + Theme.radiusButton
            height: parent.height
            radius: Theme.radiusButton
            color: root.model.glyphColumnFill
        }

        StatusGlyph {
            anchors.centerIn: parent
            width: Theme.glyphSize
            height: Theme.glyphSize
            model: root.model
        }
    }

    Item {
        id: content
        anchors.left: glyphColumn.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: Theme.spacingMedium
        anchors.rightMargin: Theme.spacingMedium
        anchors.topMargin: root.model.expanded ? Theme.spacingTight : Theme.spacingMedium
        anchors.bottomMargin: root.model.expanded ? Theme.spacingTight : Theme.spacingMedium

        Column {
            id: texts
            anchors.left: parent.left
            // Centred while it fits; a taller text starts at the top, so the title always shows.
            y: Math.max(0, Math.round((parent.height - height) / 2))
            width: Math.max(0, parent.width - buttonRow.width - Theme.spacingLarge)
            spacing: root.model.expanded ? 0 : Theme.nudge

            // The detail's lines that fit below the title in the card.
            readonly property int fittingDetailLines: {
                const lineHeight = fullDetail.lineCount > 0 ? fullDetail.implicitHeight / fullDetail.lineCount : Theme.labelLineHeight
                return Math.max(1, Math.floor((content.height - titleText.height - spacing + 0.5) / lineHeight))
            }
            // What the texts need at this width, reported so the taller card can grow to it.
            readonly property real neededHeight: titleText.implicitHeight + spacing
                                                 + (root.model.expanded ? fullDetail.height : detailText.implicitHeight)
            // On the next turn: the first report comes while the window is still being made.
            onNeededHeightChanged: Qt.callLater(reportHeight)
            Component.onCompleted: Qt.callLater(reportHeight)
            function reportHeight() {
                if (root.model.expanded)
                    root.model.reportContentHeight(neededHeight + content.anchors.topMargin + content.anchors.bottomMargin)
            }

            Text {
                id: titleText
                objectName: "title"
                width: parent.width
                text: root.model.title
                // The panel never takes the keyboard; a screen reader still reads what it says.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: root.model.titleColor
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                wrapMode: root.model.expanded ? Text.Wrap : Text.NoWrap
                maximumLineCount: root.model.expanded ? 2 : 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }

            // The whole detail laid out at the same width, never drawn: its height is what the
            // detail needs.
            Text {
                id: fullDetail
                visible: false
                width: parent.width
                height: implicitHeight
                text: root.model.detail
                font.pixelSize: Theme.fontLabel
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }

            Item {
                width: parent.width
                height: Math.max(detailText.height, hint.visible ? hint.height : 0)
                clip: hint.visible // a long hint ends at the buttons

                Text {
                    id: detailText
                    objectName: "detail"
                    width: parent.width
                    text: root.model.detail
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: root.model.detailColor
                    font.pixelSize: Theme.fontLabel
                    wrapMode: Text.Wrap
                    // The detail gets the lines below the title that fit (one in the 50 px
                    // card); the last one ends in an ellipsis when the text goes on, rather
                    // than a line cut in half by the card's edge.
                    maximumLineCount: texts.fittingDetailLines
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    opacity: root.model.hintVisible ? 0 : 1

                    // A detail cut short shows whole in a tooltip while the pointer rests on it.
                    // A MouseArea keeps the pointer it had while the panel was away, so a card
                    // cut short that comes back under a resting pointer gets its tooltip from the
                    // detail it now shows, not from the pointer's moves alone.
                    MouseArea {
                        id: detailHover
                        objectName: "detailHover"
                        anchors.fill: parent
                        enabled: detailText.truncated
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                        readonly property bool showsWhole: containsMouse && detailText.truncated
                        onShowsWholeChanged: tell()
                        function tell() {
                            const global = mapToGlobal(mouseX, mouseY + Theme.tooltipOffset)
                            root.model.hoverTruncatedDetail(showsWhole, global)
                        }
                        Connections {
                            target: detailText
                            function onTextChanged() {
                                if (detailHover.showsWhole)
                                    Qt.callLater(detailHover.tell)
                            }
                        }
                    }
                }

                Row {
                    id: hint
                    visible: root.model.hintVisible
                    spacing: Theme.spacingTight

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.hintLeading
                        color: root.model.detailColor
                        font.pixelSize: Theme.fontLabel
                        textFormat: Text.PlainText
                    }
                    KeyCap {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.hintHotkey.length > 0
                        text: root.model.hintHotkey
                        textColor: Theme.text
                        fillColor: Theme.button
                        lineColor: Theme.line
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.hintTrailing.length > 0
                        text: root.model.hintTrailing
                        color: root.model.detailColor
                        font.pixelSize: Theme.fontLabel
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        // A new identity (phase, group or action) builds the row afresh instead of updating it.
        Loader {
            id: buttonRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            property string identity: root.model.buttonRowIdentity
            onIdentityChanged: {
                active = false
                active = true
            }
            // The row is told the model once; the toggle above keeps it for every rebuild.
            Component.onCompleted: setSource("StatusButtonRow.qml", { model: root.model })
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.clear
        radius: Theme.radiusButton
        border.color: root.model.border
        border.width: Theme.borderWidth
    }

    // While the panel offers a result, a click anywhere opens it, buttons included.
    MouseArea {
        anchors.fill: parent
        enabled: root.model.openResultTapEnabled
        onPressed: root.model.tapPanel()
    }
}
