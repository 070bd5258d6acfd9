// The Activity Log's own button: a rounded plate with a title, an optional symbol before it and a
// chevron after it for a button that opens a menu. Tab reaches it and Return or Space presses it; a
// click leaves the keyboard where it was, so the arrows stay with the list.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.AbstractButton {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()

    // A symbol before the title, by its name; none when empty.
    property string symbol
    // A chevron after the title: the button opens a menu.
    property bool opensMenu: false
    property color outline: Theme.activityLogBorder
    // The title's and the symbol's colour, and the plate's.
    property color ink: Theme.activityLogText
    property color fill: Theme.activityLogButton

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Theme.activityLogControlHeight
    leftPadding: Theme.spacingSection
    rightPadding: Theme.spacingSection
    focusPolicy: Qt.TabFocus
    font.pixelSize: Theme.fontBody
    Accessible.name: button.text
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    contentItem: Row {
        spacing: Theme.spacingMedium

        Image {
            visible: button.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.iconMedium
            height: Theme.iconMedium
            sourceSize.width: Theme.iconMedium
            sourceSize.height: Theme.iconMedium
            source: button.symbol.length > 0
                    ? "image://quillmot-symbols/" + button.symbol + "?color="
                      + encodeURIComponent(String(button.ink))
                    : ""
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.ink
            font: button.font
            textFormat: Text.PlainText
        }
        Image {
            visible: button.opensMenu
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.fontFootnote
            height: Theme.fontFootnote
            sourceSize.width: Theme.fontFootnote
            sourceSize.height: Theme.fontFootnote
            source: button.opensMenu
                    ? "image://quillmot-symbols/chevron.down?weight=semibold&color="
                      + encodeURIComponent(String(Theme.activityLogSecondaryText))
                    : ""
        }
    }

    background: Rectangle {
        radius: Theme.radiusCard
        color: button.down ? Qt.darker(button.fill, Theme.dark ? 0.8 : 1.08) : button.fill
        border.width: button.visualFocus ? Theme.focusBorder : Theme.borderWidth
        border.color: button.visualFocus ? Theme.selection : button.outline
    }
}
