// A two-line notice over the top of a window's page: a title and a detail, drawn in the warning
// colour, or tinted stronger for an error. The window's model decides when it shows and goes. A
// screen reader hears it as an alert, and its close mark is a button for it and for the keyboard.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: banner

    property string title
    property string detail
    property bool error: false
    // Laid over a page rather than in its flow: the page's own text must not show through the tint.
    property bool overPage: false
    signal dismissed

    implicitWidth: Theme.bannerWidth
    implicitHeight: lines.implicitHeight + 2 * Theme.spacingCard
    radius: Theme.radiusField
    color: Theme.alpha(Theme.warning, banner.error ? 0.2 : 0.12)
    border.color: Theme.alpha(Theme.warning, banner.error ? 0.55 : 0.35)
    border.width: Theme.borderWidth
    Accessible.role: Accessible.AlertMessage
    Accessible.name: banner.title
    Accessible.description: banner.detail

    Rectangle {
        z: -1
        anchors.fill: parent
        radius: banner.radius
        color: Theme.windowBackground
        visible: banner.overPage
    }

    Column {
        id: lines
        anchors.left: parent.left
        anchors.right: close.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: Theme.spacingCard
        anchors.rightMargin: Theme.spacingSmall
        spacing: Theme.spacingHair

        ReadableText {
            width: parent.width
            text: banner.title
            color: Theme.text
            font.pixelSize: Theme.fontLabel
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        ReadableText {
            width: parent.width
            visible: banner.detail.length > 0
            text: banner.detail
            color: Theme.muted
            font.pixelSize: Theme.fontFootnote
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    Text {
        id: close
        objectName: "bannerClose"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingCard
        anchors.verticalCenter: parent.verticalCenter
        text: "×"
        color: Theme.soft
        font.pixelSize: Theme.fontBody
        font.weight: Font.Bold
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Close"
        Accessible.onPressAction: banner.dismissed()
        Keys.onSpacePressed: banner.dismissed()
        Keys.onReturnPressed: banner.dismissed()
        Keys.onEnterPressed: banner.dismissed()

        TapHandler {
            onTapped: banner.dismissed()
        }
        FocusRing {
            shown: close.activeFocus
            cornerRadius: Theme.radiusSmallButton
        }
    }
}
