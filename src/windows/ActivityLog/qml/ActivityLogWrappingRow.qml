// A row of buttons or chips that wraps onto further lines when it is given less than one line's
// width, as in a narrow window, so that none of them lies beyond the window's edge. In a layout it
// takes one line's width where there is room and shrinks down to its widest item.
import QtQuick
import QtQuick.Layouts

Flow {
    id: row

    // The width of every shown item side by side, in whole points: the layout rounds the width it
    // gives, and a hair less than one line would wrap the last item.
    readonly property real oneLineWidth: {
        let width = 0
        let shown = 0
        for (let i = 0; i < row.children.length; ++i) {
            const item = row.children[i]
            if (item.visible && item.implicitWidth > 0) {
                width += item.implicitWidth
                shown += 1
            }
        }
        return Math.ceil(width + Math.max(0, shown - 1) * row.spacing)
    }
    readonly property real widestItem: {
        let widest = 0
        for (let i = 0; i < row.children.length; ++i) {
            const item = row.children[i]
            if (item.visible)
                widest = Math.max(widest, item.implicitWidth)
        }
        return Math.ceil(widest)
    }

    Layout.fillWidth: true
    Layout.preferredWidth: row.oneLineWidth
    Layout.maximumWidth: row.oneLineWidth
    Layout.minimumWidth: row.widestItem
    Layout.preferredHeight: row.implicitHeight
}
