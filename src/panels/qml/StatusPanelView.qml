// The status panel's card: the glyph column, the title and detail, and the buttons. Everything
// it shows comes from the model; it keeps no state of its own.
import QtQuick
import Quillmot.Panels

Item {
    id: root

    required property QtObject model
    required property bool translucent

    width: 352
    height: 50

    GlassPanelBackground {
        anchors.fill: parent
        backdropColor: root.model.backdrop
        backdropOpacity: root.translucent ? 0.9 : 1.0
        overlayColor: root.model.glassOverlay
        cornerRadius: 8
        rimOpacity: 0.42
        highlightGradientStrength: 1
    }

    // The glyph column, rounded on the leading side only.
    Item {
        id: glyphColumn
        width: 46
        height: parent.height
        clip: true

        Rectangle {
            width: parent.width + 8
            height: parent.height
            radius: 8
            color: root.model.glyphColumnFill
        }

        StatusGlyph {
            anchors.centerIn: parent
            width: 42
            height: 42
            model: root.model
        }
    }

    Item {
        id: content
        anchors.left: glyphColumn.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: root.model.expanded ? 4 : 8
        anchors.bottomMargin: root.model.expanded ? 4 : 8

        Column {
            id: texts
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width - buttonRow.width - 10)
            spacing: root.model.expanded ? 0 : 1

            Text {
                id: titleText
                objectName: "title"
                width: parent.width
                text: root.model.title
                color: root.model.titleColor
                font.pixelSize: 13
                font.weight: Font.DemiBold
                wrapMode: root.model.expanded ? Text.Wrap : Text.NoWrap
                maximumLineCount: root.model.expanded ? 2 : 1
                elide: Text.ElideRight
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
                    color: root.model.detailColor
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    maximumLineCount: root.model.expanded ? 1000 : 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    opacity: root.model.hintVisible ? 0 : 1
                }

                Row {
                    id: hint
                    visible: root.model.hintVisible
                    spacing: 4

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.hintLeading
                        color: root.model.detailColor
                        font.pixelSize: 12
                        textFormat: Text.PlainText
                    }
                    InlineKeyCapPill {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.hintHotkey.length > 0
                        text: root.model.hintHotkey
                        textColor: root.model.panelText
                        fillColor: root.model.panelButton
                        lineColor: root.model.panelLine
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.hintTrailing.length > 0
                        text: root.model.hintTrailing
                        color: root.model.detailColor
                        font.pixelSize: 12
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
            sourceComponent: Row {
                spacing: 6

                Repeater {
                    model: root.model.buttons.length

                    StatusTextButton {
                        required property int index
                        objectName: "button" + index
                        look: root.model.buttons[index] || ({})
                        animationsEnabled: root.model.animationsEnabled
                        onClicked: root.model.press(index)
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 8
        border.color: root.model.border
        border.width: 1
    }

    // While the panel offers a result, a click anywhere opens it, buttons included.
    MouseArea {
        anchors.fill: parent
        enabled: root.model.openResultTapEnabled
        onPressed: root.model.tapPanel()
    }
}
