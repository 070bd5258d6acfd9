// The library's one scrolling list over the model's rows: category headers and template cards.
// The rows reach the model through their view.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

ListView {
    id: list

    required property PromptSandboxModel sandbox

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    spacing: Theme.spacingMedium
    model: list.sandbox.libraryRows
    // Shown whenever the list is longer than its pane, so it is plain that more lies below.
    Basic.ScrollBar.vertical: Basic.ScrollBar {
        policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
    }

    delegate: PromptSandboxLibraryRowView {
        id: row

        readonly property PromptSandboxLibraryList view: row.ListView.view as PromptSandboxLibraryList

        width: row.view ? row.view.width : implicitWidth
        onToggled: row.view.sandbox.toggleCategory(row.categoryID)
        onChosen: row.view.sandbox.chooseTemplateRow(row.key)
    }
}
