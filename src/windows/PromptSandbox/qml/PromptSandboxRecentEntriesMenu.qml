// The Source section's "Recent entries": a button that opens a menu of the newest Activity Log
// entries, each by the first line of its input (choosing one replaces the source text), then
// "Open Activity Log…". Without entries the menu holds only that last row.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Basic.Button {
    id: button

    required property PromptSandboxModel model

    objectName: "recentEntriesButton"
    text: "Recent entries"
    implicitHeight: Theme.promptSandboxButtonHeight
    leftPadding: Theme.promptSandboxInset
    rightPadding: Theme.promptSandboxInset
    topPadding: 0
    bottomPadding: 0
    font.pixelSize: Theme.promptSandboxButtonFont
    font.weight: Font.Medium
    opacity: button.down ? Theme.promptSandboxPressedOpacity : 1
    Accessible.name: button.text
    onClicked: menu.visible ? menu.close() : menu.open()

    contentItem: Row {
        spacing: Theme.spacingIcon

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: Theme.promptSandboxText
            font: button.font
            textFormat: Text.PlainText
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.iconTiny
            height: Theme.iconTiny
            sourceSize.width: Theme.iconTiny
            sourceSize.height: Theme.iconTiny
            source: "image://quillmot-symbols/chevron.down?weight=semibold&color="
                    + encodeURIComponent(String(Theme.promptSandboxSecondaryText))
        }
    }

    background: Rectangle {
        radius: Theme.radiusField
        color: Theme.promptSandboxButton
        border.width: Theme.borderWidth
        border.color: button.visualFocus ? Theme.selection : Theme.promptSandboxBorder
    }

    Basic.Menu {
        id: menu
        objectName: "recentEntriesMenu"
        y: button.height + Theme.spacingTight
        padding: Theme.spacingTight

        background: Rectangle {
            implicitWidth: Theme.menuFieldWidth
            color: Theme.promptSandboxCard
            border.color: Theme.promptSandboxBorder
            border.width: Theme.borderWidth
            radius: Theme.radiusBadge
        }

        Repeater {
            model: button.model.recentEntryLabels

            PromptSandboxMenuItem {
                required property int index
                required property string modelData

                objectName: "recentEntry"
                text: modelData
                onTriggered: button.model.chooseRecentEntry(index)
            }
        }
        Basic.MenuSeparator {
            contentItem: Rectangle {
                implicitHeight: Theme.borderWidth
                color: Theme.promptSandboxBorder
            }
        }
        PromptSandboxMenuItem {
            objectName: "openActivityLogItem"
            text: "Open Activity Log…"
            onTriggered: button.model.openActivityLog()
        }
    }
}
