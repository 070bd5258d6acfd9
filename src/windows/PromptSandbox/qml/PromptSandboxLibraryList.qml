// The library's one scrolling list over the model's rows: category headers and template cards.
// The rows reach the model through their view. Up and Down walk the keyboard from one row's button
// to the next, as Tab does; the list's own arrow keys would leave it on a row's plain frame, where
// no ring shows, nothing is focused on the bus and Return falls through to the window's Run.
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
    keyNavigationEnabled: false

    // Gives the keyboard to the button of the row at `index`, scrolled into view; false when there
    // is no such row.
    function focusRow(index: int, reason: int): bool {
        if (index < 0 || index >= list.count)
            return false
        list.positionViewAtIndex(index, ListView.Contain)
        const row = list.itemAtIndex(index) as PromptSandboxLibraryRowView
        if (row === null)
            return false
        row.takeKeyboard(reason)
        return true
    }

    // Opens or closes a category. The list is laid out anew with the cards shown or gone: a header
    // that had the keyboard has it again, so Return and the arrows go on from there.
    function toggle(categoryID: string, rowKey: string, hadKeyboard: bool) {
        list.sandbox.toggleCategory(categoryID)
        if (hadKeyboard)
            list.focusRow(list.sandbox.libraryRows.indexOfKey(rowKey), Qt.TabFocusReason)
    }
    // Shown whenever the list is longer than its pane, so it is plain that more lies below.
    Basic.ScrollBar.vertical: Basic.ScrollBar {
        policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
    }

    delegate: PromptSandboxLibraryRowView {
        id: row

        readonly property PromptSandboxLibraryList view: row.ListView.view as PromptSandboxLibraryList

        required property int index

        width: row.view ? row.view.width : implicitWidth
        onToggled: row.view.toggle(row.categoryID, row.key, row.hasKeyboard)
        onChosen: row.view.sandbox.chooseTemplateRow(row.key)
        // Past the first or the last row the keyboard stays where it is.
        Keys.onUpPressed: row.view.focusRow(row.index - 1, Qt.BacktabFocusReason)
        Keys.onDownPressed: row.view.focusRow(row.index + 1, Qt.TabFocusReason)
    }
}
