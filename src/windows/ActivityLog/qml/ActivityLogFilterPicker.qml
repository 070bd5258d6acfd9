// A filter of the toolbar: a button that reads the current choice and opens a menu of the choices
// below it; a pick is reported through `picked`, and the owner's value decides what the button
// reads.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Item {
    id: picker

    property string title
    // What the picker filters by: a screen reader names it so, the current choice is its value.
    property string label
    // The choices, in the order shown: a list of texts, each also the row's identity.
    property alias items: choices.items
    readonly property bool menuOpen: menu.visible

    signal picked(string item)
    // The menu closed: the keyboard is for the owner to place again.
    signal menuClosed

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    ActivityLogPillButton {
        id: button
        objectName: "pickerButton"
        anchors.fill: parent
        text: picker.title
        opensMenu: true
        outline: Theme.activityLogPickerOutline
        Accessible.name: picker.label
        Accessible.description: picker.title
        onClicked: menu.visible ? menu.close() : menu.open()
    }

    Basic.Popup {
        id: menu
        objectName: "pickerMenu"
        y: picker.height + Theme.spacingSmall
        // Open, the menu has the keyboard, so Escape closes it rather than the window.
        focus: true
        padding: Theme.spacingLarge
        closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent
        onClosed: picker.menuClosed()

        background: Rectangle {
            radius: Theme.radiusField
            color: Theme.activityLogCard
            border.width: Theme.borderWidth
            border.color: Theme.activityLogBorder
        }

        ActivityLogFilterMenu {
            id: choices
            title: picker.title
            onPicked: item => {
                picker.picked(item)
                menu.close()
            }
        }
    }
}
