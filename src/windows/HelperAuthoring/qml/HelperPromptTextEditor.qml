// The multi-line editor of a helper's prompt: plain text only (pasted styled text arrives in the
// editor's font), scrolling when long, a grey placeholder while the prompt is blank (spaces and
// empty lines count as blank). The caller's `text` is shown; every keystroke is reported through
// `edited`, and the shown text is replaced only when the caller's value really differs, so the
// cursor, the selection and the scroll position survive the round trip; a value changed elsewhere
// leaves the caret at its place in the text, moved by what was inserted or removed before it. With `autoFocus` the
// editor takes the keyboard once, the first time it is shown without it. Ctrl+F opens a find bar
// under the text; finding only selects, it never changes the text.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: editor

    property string text
    property string placeholder
    property int fontSize: Theme.fontBody
    property bool autoFocus: false
    property bool didAutoFocus: false
    // The text inside, for focus and the cursor.
    readonly property alias area: area

    signal edited(string text)


    function follow() {
        if (area.text === editor.text)
            return
        // Setting the text puts the caret at its start, where the next keystroke would land.
        const caret = area.cursorPosition
        const before = area.text
        area.text = editor.text
        area.cursorPosition = HelperTextCaret.afterChange(before, area.text, caret)
    }
    function focusOnce() {
        if (!editor.autoFocus || editor.didAutoFocus || !editor.visible || editor.Window.window === null)
            return
        if (area.activeFocus)
            return
        editor.didAutoFocus = true
        Qt.callLater(area.forceActiveFocus)
    }
    onTextChanged: editor.follow()
    onVisibleChanged: editor.focusOnce()
    onAutoFocusChanged: editor.focusOnce()
    Window.onWindowChanged: editor.focusOnce()
    Component.onCompleted: {
        editor.follow()
        editor.focusOnce()
    }

    function openFind() {
        findBar.visible = true
        findField.forceActiveFocus()
        findField.selectAll()
    }
    // Escape closes it. The keyboard goes back to the text first, so the match stays selected.
    function closeFind() {
        area.forceActiveFocus()
        findBar.visible = false
    }
    // Steps from the current match; a new query searches again from where its match begins.
    function find(forward: bool, again: bool) {
        const from = again ? (forward ? area.selectionEnd : area.selectionStart) : area.selectionStart
        if (finder.find(area.text, findField.text, from, forward))
            area.select(finder.matchStart, finder.matchEnd)
    }
    // Ctrl+G and Ctrl+Shift+G step through the matches from the text as from the field.
    function stepKey(event: KeyEvent): bool {
        if (!findBar.visible || event.key !== Qt.Key_G || !(event.modifiers & Qt.ControlModifier))
            return false
        editor.find(!(event.modifiers & Qt.ShiftModifier), true)
        return true
    }

    HelperPromptFinder {
        id: finder
    }

    // The caret alone is easy to lose in a large text; the view clips, so the ring stands beside it.
    FocusRing {
        anchors.fill: scroll
        shown: area.activeFocus
        cornerRadius: Theme.radiusField
    }

    Basic.ScrollView {
        id: scroll
        // Only the text inside is a control: the view around it would report the focus as well.
        Accessible.ignored: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: findBar.visible ? findBar.top : parent.bottom
        padding: 0
        clip: true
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
            objectName: "promptTextArea"
            Accessible.name: "Prompt"
            leftPadding: Theme.promptEditorInsetX
            rightPadding: Theme.promptEditorInsetX
            topPadding: Theme.promptEditorInsetY
            bottomPadding: Theme.promptEditorInsetY
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            color: Theme.text
            selectionColor: Theme.alpha(Theme.selection, 0.4)
            selectedTextColor: Theme.text
            font.pixelSize: editor.fontSize
            font.weight: Font.Normal
            selectByMouse: true
            // While the find bar has the keyboard, its match stays selected in the text.
            persistentSelection: findBar.visible
            background: null
            onTextChanged: {
                if (area.text !== editor.text)
                    editor.edited(area.text)
                // The count follows the text while the bar is open; the selection is left alone.
                if (findBar.visible)
                    finder.follow(area.text, area.selectionStart)
            }
            Keys.onPressed: event => {
                if (event.matches(StandardKey.Find)) {
                    editor.openFind()
                    event.accepted = true
                } else {
                    event.accepted = editor.stepKey(event)
                }
            }

            HelperPromptLineSpacing {
                document: area.textDocument
                spacing: Theme.promptEditorLineSpacing
            }

            ReadableText {
                objectName: "promptPlaceholder"
                x: area.leftPadding
                y: area.topPadding
                width: Math.max(0, area.width - area.leftPadding - area.rightPadding)
                visible: editor.placeholder.length > 0 && area.text.trim().length === 0
                text: editor.placeholder
                color: Theme.soft
                font: area.font
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: fontMetrics.lineSpacing + Theme.promptEditorLineSpacing
                textFormat: Text.PlainText
            }
            FontMetrics {
                id: fontMetrics
                font: area.font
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

    Item {
        id: findBar
        objectName: "findBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.smallButtonHeight + 2 * Theme.spacingTight
        visible: false

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape) {
                editor.closeFind()
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                editor.find(!(event.modifiers & Qt.ShiftModifier), true)
                event.accepted = true
            } else {
                event.accepted = editor.stepKey(event)
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: Theme.borderWidth
            color: Theme.separator
        }

        Row {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Theme.spacingTight
            anchors.rightMargin: Theme.spacingTight
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingTight

            SearchField {
                id: findField
                objectName: "findField"
                width: parent.width - status.width - previous.width - next.width - 3 * parent.spacing
                height: Theme.smallButtonHeight
                font.pixelSize: Theme.fontFootnote
                placeholderText: "Find"
                onTextEdited: editor.find(true, false)
                onSubmitted: editor.find(true, true)
                onMoveSelection: delta => editor.find(delta > 0, true)
            }
            ReadableText {
                id: status
                objectName: "findStatus"
                anchors.verticalCenter: parent.verticalCenter
                text: finder.status
                color: Theme.muted
                font.pixelSize: Theme.fontFootnote
            }
            IconButton {
                id: previous
                objectName: "findPrevious"
                symbol: "chevron.up"
                hint: "Previous match"
                enabled: finder.matchStart >= 0
                onClicked: editor.find(false, true)
            }
            IconButton {
                id: next
                objectName: "findNext"
                symbol: "chevron.down"
                hint: "Next match"
                enabled: finder.matchStart >= 0
                onClicked: editor.find(true, true)
            }
        }
    }
}
