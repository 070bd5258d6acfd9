// The Source section's "Recent entries": a button that opens the menu of the newest Activity Log
// entries below it. The menu is never disabled.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Basic.Button {
    id: button
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: button.clicked()

    required property PromptSandboxModel model

    objectName: "recentEntriesButton"
    text: "Recent entries"
    implicitHeight: Theme.promptSandboxButtonHeight
    // A click leaves the keyboard where it was (the search field keeps its arrows, an editor its
    // caret); Tab still reaches the control.
    focusPolicy: Qt.TabFocus
    // Return presses the focused control, as Space does, and goes no further.
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            button.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            button.clicked()
    }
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

        ReadableText {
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

        // A one-pixel border is too faint to find the focus by; the ring stands outside it.
        FocusRing {
            shown: button.visualFocus
            cornerRadius: parent.radius
        }
    }

    PromptSandboxRecentEntriesMenu {
        id: menu
        objectName: "recentEntriesMenu"
        // Under the button, its right edge on the button's, so it stays over the editor pane.
        x: button.width - menu.width
        y: button.height + Theme.spacingTight
        model: button.model
    }
}
