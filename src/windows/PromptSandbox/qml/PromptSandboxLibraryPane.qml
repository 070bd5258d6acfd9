// The right pane: the prompt library. A search field whose Down and Up walk the matches (Return
// does nothing), then one scrolling list: outside a search the categories, the open one followed
// by its templates' cards; in a search the matching cards with their category. Under it, what
// was wrong with the library file, for the person who edits it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: pane

    required property PromptSandboxModel model

    color: Theme.promptSandboxPanel

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.promptSandboxInset
        spacing: Theme.spacingLarge

        ReadableText {
            text: "Prompt Library"
            color: Theme.promptSandboxText
            font.pixelSize: Theme.promptSandboxTitleFont
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        SearchField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            implicitHeight: Theme.promptSandboxSearchHeight
            iconColor: Theme.promptSandboxSecondaryText
            placeholderText: "Search prompts"
            Accessible.name: "Search prompts"
            Accessible.role: Accessible.EditableText
            text: pane.model.searchText
            onTextEdited: pane.model.searchText = search.text
            // Return is taken by the field itself and changes nothing.
            onMoveSelection: delta => pane.model.moveTemplateSelection(delta)
        }

        PromptSandboxLibraryList {
            objectName: "libraryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sandbox: pane.model
        }

        ReadableText {
            objectName: "libraryNotice"
            Layout.fillWidth: true
            visible: pane.model.libraryNotice.length > 0
            text: pane.model.libraryNotice
            color: Theme.promptSandboxSecondaryText
            font.pixelSize: Theme.promptSandboxPreviewFont
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
