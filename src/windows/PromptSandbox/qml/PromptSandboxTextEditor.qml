// A plain-text editor that scrolls, with a grey placeholder while its text is blank (spaces and
// empty lines count as blank). It shows the owner's `text` and reports each edit the user makes
// through `userEdited`; a new text from the owner replaces the shown one without counting as an
// edit, and only when the two differ, so typing keeps its caret. The owner may ask for a
// selection; -1 leaves the user's own alone. Selection moves are reported back.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Basic.ScrollView {
    id: editor

    property string name
    property string text
    property string placeholder
    property int selectionStart: -1
    property int selectionLength: 0
    // The text inside, for focus and the cursor.
    readonly property alias area: area
    property bool replacing: false

    signal userEdited(string text)
    signal selectionMoved(int start, int length)

    // Only the text: the caret the owner asks for comes as a change of the selection, so a text
    // that merely catches up with the user's own typing never moves the caret.
    function follow() {
        if (area.text === editor.text)
            return
        editor.replacing = true
        area.text = editor.text
        editor.replacing = false
    }
    function applySelection() {
        if (editor.selectionStart < 0)
            return
        const start = Math.min(editor.selectionStart, area.length)
        const end = Math.min(start + editor.selectionLength, area.length)
        if (area.selectionStart !== start || area.selectionEnd !== end)
            area.select(start, end)
    }
    // A replaced text puts the caret where Qt likes; only where the owner then asks counts.
    function reportSelection() {
        if (!editor.replacing)
            editor.selectionMoved(area.selectionStart, area.selectionEnd - area.selectionStart)
    }
    onTextChanged: editor.follow()
    onSelectionStartChanged: editor.applySelection()
    onSelectionLengthChanged: editor.applySelection()
    Component.onCompleted: {
        editor.follow()
        editor.applySelection()
    }

    padding: 0
    clip: true
    // Only the text inside is a control: the view around it would report the focus as well.
    Accessible.ignored: true
    Basic.ScrollBar.horizontal.policy: Basic.ScrollBar.AlwaysOff

    Basic.TextArea {
        id: area

        // Tab and Shift+Tab leave for the next control, as in every other field, so that a keyboard

        // is never caught inside; a tab character is seldom what a person wants in a prompt.

        Keys.onTabPressed: event => {

            const next = area.nextItemInFocusChain(true)

            if (next && next !== area)

                next.forceActiveFocus(Qt.TabFocusReason)

        }

        Keys.onBacktabPressed: event => {

            const previous = area.nextItemInFocusChain(false)

            if (previous && previous !== area)

                previous.forceActiveFocus(Qt.BacktabFocusReason)

        }
        objectName: editor.name.toLowerCase() + "Editor"
        Accessible.name: editor.name
        Accessible.role: Accessible.EditableText
        leftPadding: Theme.promptSandboxTextInsetX
        rightPadding: Theme.promptSandboxTextInsetX
        topPadding: Theme.promptSandboxTextInsetY
        bottomPadding: Theme.promptSandboxTextInsetY
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        color: Theme.promptSandboxText
        selectionColor: Theme.alpha(Theme.selection, Theme.promptSandboxTextSelectionOpacity)
        selectedTextColor: Theme.promptSandboxText
        font.pixelSize: Theme.fontBody
        selectByMouse: true
        background: null
        onTextChanged: {
            if (!editor.replacing && area.text !== editor.text)
                editor.userEdited(area.text)
        }
        onSelectionStartChanged: editor.reportSelection()
        onSelectionEndChanged: editor.reportSelection()

        ReadableText {
            objectName: "placeholder"
            x: area.leftPadding
            y: area.topPadding
            width: Math.max(0, area.width - area.leftPadding - area.rightPadding)
            visible: editor.placeholder.length > 0 && area.text.trim().length === 0
            text: editor.placeholder
            color: Theme.soft
            font: area.font
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: menu.popup()
        }

        TextContextMenu {
            id: menu
            objectName: "contextMenu"
            canCut: area.selectedText.length > 0
            canCopy: area.selectedText.length > 0
            canPaste: area.canPaste
            onCut: area.cut()
            onCopy: area.copy()
            onPaste: area.paste()
            onSelectAll: area.selectAll()
        }
    }
}
