// A window's content on a screen with less room than the content was laid out for: the content
// keeps that size and scrolls inside the window. Dragging is left to the content (a text
// selection, a slider), so the wheel and the scroll bars move it.
import QtQuick
import QtQuick.Controls.Basic

Flickable {
    id: scroller

    clip: true
    interactive: false
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ScrollBar {
        policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }
    ScrollBar.horizontal: ScrollBar {
        policy: scroller.contentWidth > scroller.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    WheelHandler {
        onWheel: function (event) {
            // A wheel notch is 120 eighths of a degree; three lines of text a notch, as lists scroll.
            const step = 60
            const dy = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * step
            const dx = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x / 120 * step
            scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height, scroller.contentY - dy))
            scroller.contentX = Math.max(0, Math.min(scroller.contentWidth - scroller.width, scroller.contentX - dx))
        }
    }
}
