// A template's tag on a card: a small capsule in the library pane's grey.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: chip

    property string text

    implicitWidth: label.implicitWidth + 2 * Theme.promptSandboxTagPaddingX
    implicitHeight: label.implicitHeight + 2 * Theme.promptSandboxTagPaddingY
    radius: chip.height / 2
    color: Theme.promptSandboxPanel
    border.width: Theme.borderWidth
    border.color: Theme.promptSandboxMutedBorder

    ReadableText {
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: Theme.promptSandboxSecondaryText
        font.pixelSize: Theme.promptSandboxTagFont
        font.weight: Font.Medium
        textFormat: Text.PlainText
    }
}
