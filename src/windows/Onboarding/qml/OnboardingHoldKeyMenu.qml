// The test drive's menu of hold keys: one row per option, reporting the one picked.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.Menu {
    id: menu

    // Maps of "id" and "title", in menu order.
    property var options: []

    signal chosen(string id)

    padding: Theme.borderWidth

    background: Rectangle {
        implicitWidth: Theme.menuFieldWidth
        color: Theme.textBackground
        border.color: Theme.line
        border.width: Theme.borderWidth
        radius: Theme.radiusBadge
    }

    Repeater {
        model: menu.options

        Basic.MenuItem {
            id: option

            required property var modelData
            // The menu, reached through the item itself: a row lives in the menu's own list.
            readonly property OnboardingHoldKeyMenu owner: option.menu as OnboardingHoldKeyMenu

            objectName: "holdKeyOption_" + option.modelData.id
            text: option.modelData.title
            onTriggered: {
                if (option.owner)
                    option.owner.chosen(option.modelData.id)
            }
            Accessible.name: option.text
            Accessible.onPressAction: {
                option.triggered()
                menu.dismiss()
            }

            contentItem: Text {
                leftPadding: Theme.spacingSmall
                text: option.text
                color: Theme.text
                font.pixelSize: Theme.fontBody
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
            }
            background: Rectangle {
                radius: Theme.radiusKeyCap
                color: option.highlighted ? Theme.alpha(Theme.selection, 0.22) : Theme.clear
            }
        }
    }
}
