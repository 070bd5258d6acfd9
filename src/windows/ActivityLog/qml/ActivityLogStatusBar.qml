// The foot of the list: how many entries the log keeps, and the way to Settings.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Rectangle {
    id: bar

    property string countText

    signal openSettings

    implicitHeight: settings.height + 2 * Theme.spacingLarge
    color: Theme.activityLogWindow

    Text {
        objectName: "entriesCount"
        anchors.left: parent.left
        anchors.leftMargin: Theme.activityLogStatusInset
        anchors.right: settings.left
        anchors.rightMargin: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
        text: bar.countText
        // Qt 6.4 reads a plain text only when accessibility was on as it was made.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.muted
        font.pixelSize: Theme.fontLabel
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    Basic.AbstractButton {
        id: settings
        // Qt answers a screen reader's press of a Controls button without clicking it.
        Accessible.onPressAction: settings.clicked()
        objectName: "openSettingsButton"
        anchors.right: parent.right
        anchors.rightMargin: Theme.activityLogStatusInset
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.activityLogControlHeight
        height: Theme.activityLogControlHeight
        focusPolicy: Qt.TabFocus
        Accessible.name: "Open Settings"
        Keys.onReturnPressed: settings.clicked()
        Keys.onEnterPressed: settings.clicked()
        onClicked: bar.openSettings()

        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: Theme.fontField
                height: Theme.fontField
                sourceSize.width: Theme.fontField
                sourceSize.height: Theme.fontField
                source: "image://quillmot-symbols/gearshape?weight=medium&color="
                        + encodeURIComponent(String(Theme.activityLogText))
            }
        }
        background: Rectangle {
            radius: Theme.radiusCard
            color: settings.down ? Qt.darker(Theme.activityLogButton, Theme.dark ? 0.8 : 1.08) : Theme.activityLogButton
            border.width: settings.visualFocus ? Theme.focusBorder : 0
            border.color: Theme.selection
        }
    }
}
