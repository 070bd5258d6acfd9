// The multi-line editor of a helper's prompt: plain text only (pasted styled text arrives in the
// editor's font), scrolling when long, a grey placeholder while the prompt is blank (spaces and
// empty lines count as blank). The caller's `text` is shown; every keystroke is reported through
// `edited`, and the shown text is replaced only when the caller's value really differs, so the
// cursor, the selection and the scroll position survive the round trip. With `autoFocus` the
// editor takes the keyboard once, the first time it is shown without it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Basic.ScrollView {
    id: editor

    property string text
    property string placeholder
    property int fontSize: Theme.fontBody
    property bool autoFocus: false
    property bool didAutoFocus: false
    // The text inside, for focus and the cursor.
    readonly property alias area: area

    signal edited(string text)

    padding: 0
    clip: true
    Basic.ScrollBar.horizontal.policy: Basic.ScrollBar.AlwaysOff

    function follow() {
        if (area.text !== editor.text)
            area.text = editor.text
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

    Basic.TextArea {
        id: area
        objectName: "promptTextArea"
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
        background: null
        onTextChanged: {
            if (area.text !== editor.text)
                editor.edited(area.text)
        }

        HelperPromptLineSpacing {
            document: area.textDocument
            spacing: Theme.promptEditorLineSpacing
        }

        Text {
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
