// One line under a control of the helper forms that says what the current choice does; the
// caller gives it the width to fill, and a longer text is cut with an ellipsis.
import QtQuick
import Quillmot.Ui

ReadableText {
    color: Theme.muted
    font.pixelSize: Theme.fontFootnote
    maximumLineCount: 1
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignLeft
}
