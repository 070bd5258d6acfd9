// The description editor of the Generate Prompt window: plain text only, scrolling when long,
// its text inset 12 × 10, a grey placeholder while it holds nothing but blanks and line breaks,
// no word completion and no spell checking. The caller's `text` is shown; every keystroke is
// reported through `edited`, and the shown text is replaced only when the caller's value really
// differs, so the cursor, the selection and the undo history survive the round trip. Read-only,
// the text can still be selected and copied.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Item {
    id: view

    property string text
    property string placeholder
    property bool isEditable: true
    // The text inside, for focus and the cursor.
    readonly property alias area: area

    signal edited(string text)
    // The text inside exists; its owner keeps it to give it the keyboard later.
    signal textViewReady(Item textView)

    function follow() {
        if (area.text !== view.text)
            area.text = view.text
    }
    onTextChanged: view.follow()
    Component.onCompleted: {
        view.follow()
        view.textViewReady(area)
    }

    // The caret alone is easy to lose in a large text.
    FocusRing {
        shown: area.activeFocus
        cornerRadius: Theme.radiusField
    }

    Basic.ScrollView {
        anchors.fill: parent
        padding: 0
        clip: true
        Basic.ScrollBar.horizontal.policy: Basic.ScrollBar.AlwaysOff
        // Only the text inside is a control: the view around it would report the focus as well.
        Accessible.ignored: true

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
            objectName: "descriptionTextArea"
            // The field has no label of its own; its placeholder's first line says what it is for.
            Accessible.name: "Description"
            Accessible.description: view.placeholder.split("\n")[0]
            leftPadding: Theme.generatePromptEditorInsetX
            rightPadding: Theme.generatePromptEditorInsetX
            topPadding: Theme.generatePromptEditorInsetY
            bottomPadding: Theme.generatePromptEditorInsetY
            readOnly: !view.isEditable
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            color: Theme.text
            selectionColor: Theme.alpha(Theme.selection, 0.4)
            selectedTextColor: Theme.text
            font.pixelSize: Theme.fontBody
            selectByMouse: true
            background: null
            onTextChanged: {
                if (area.text !== view.text)
                    view.edited(area.text)
            }

            ReadableText {
                objectName: "descriptionPlaceholder"
                x: area.leftPadding
                y: area.topPadding
                width: Math.max(0, area.width - area.leftPadding - area.rightPadding)
                visible: view.placeholder.length > 0 && area.text.trim().length === 0
                text: view.placeholder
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
                canCut: area.selectedText.length > 0 && !area.readOnly
                canCopy: area.selectedText.length > 0
                canPaste: area.canPaste && !area.readOnly
                onCut: area.cut()
                onCopy: area.copy()
                onPaste: area.paste()
                onSelectAll: area.selectAll()
            }
        }
    }
}
