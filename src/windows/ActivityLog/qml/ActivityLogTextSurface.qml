// The body of a text section: the text scrolling on its plate, editable or only selectable. It
// goes back to the top whenever `resetToken` changes (another entry), and when its text is
// replaced while nobody types in it.
import QtQuick
import Quillmot.Ui

TextArea {
    id: surface

    property string resetToken

    // The plate's margin is the area's padding; the text adds none of its own.
    editor.leftPadding: 0
    background: ActivityLogSurface {
        FocusRing {
            shown: surface.editor.activeFocus
            cornerRadius: Theme.activityLogSurfaceRadius
        }
    }

    onResetTokenChanged: surface.scrollToTop()
    Connections {
        target: surface.editor
        function onTextChanged() {
            if (!surface.editor.activeFocus)
                surface.scrollToTop()
        }
    }

    function scrollToTop() {
        const view = surface.contentItem
        if (view instanceof Flickable)
            view.contentY = 0
    }
}
