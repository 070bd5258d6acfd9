// A category's header in the library: its title, the number of its templates and a chevron that
// points down while it is open. The whole plate takes the click; there is no hover effect.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui

Basic.AbstractButton {
    id: header
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: header.clicked()

    property string title
    property int count: 0
    property bool expanded: false

    padding: Theme.promptSandboxCategoryPadding
    // A click leaves the keyboard where it was (the search field keeps its arrows, an editor its
    // caret); Tab still reaches the control.
    focusPolicy: Qt.TabFocus
    // Return presses the focused control, as Space does, and goes no further.
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            header.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            header.clicked()
    }
    text: header.title
    Accessible.name: header.title
    Accessible.role: Accessible.Button

    contentItem: RowLayout {
        spacing: Theme.spacingMedium

        ReadableText {
            Layout.fillWidth: true
            text: header.title
            color: Theme.promptSandboxText
            font.pixelSize: Theme.promptSandboxCardTitleFont
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        ReadableText {
            objectName: "categoryCount"
            text: String(header.count)
            color: Theme.promptSandboxSecondaryText
            font.pixelSize: Theme.promptSandboxCountFont
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Image {
            Layout.preferredWidth: Theme.promptSandboxCountFont
            Layout.preferredHeight: Theme.promptSandboxCountFont
            sourceSize.width: Theme.promptSandboxCountFont
            sourceSize.height: Theme.promptSandboxCountFont
            source: "image://quillmot-symbols/" + (header.expanded ? "chevron.down" : "chevron.right")
                    + "?weight=semibold&color=" + encodeURIComponent(String(Theme.promptSandboxSecondaryText))
        }
    }

    background: Rectangle {
        radius: Theme.radiusField
        color: Theme.promptSandboxCard
        border.width: Theme.borderWidth
        border.color: header.visualFocus ? Theme.selection : Theme.promptSandboxMutedBorder
    }
}
