// The rows of the helpers panel's list: only the rows in view (and a few beside them) are built,
// and a long list scrolls. A dragged row is dropped on the row under the pointer.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

ListView {
    id: scroller
    objectName: "listScroller"
    // The panel, and the height the list may take at most.
    required property HelpersPanelModel panel
    required property real availableHeight
    // The row under the pointer while a row is dragged.
    property string dropTargetKey: ""

    // The view's height changed: the selection may have to come back into view.
    signal revealNeeded
    // Every row is as high as the theme says, the same gap between: the whole list's height is known without
    // building it.
    readonly property real rowsHeight: count > 0 ? count * Theme.rowHeight + (count - 1) * Theme.spacingSection : 0

    // The row whose plate lies under a point of the scene, for a drop.
    function rowKeyAt(scenePosition) {
        const local = mapFromItem(null, scenePosition.x, scenePosition.y)
        if (local.y < 0 || local.y > height)
            return ""
        const item = itemAt(local.x + contentX, local.y + contentY)
        return item ? item.entry.key : ""
    }

    Accessible.role: Accessible.List
    Accessible.name: "Helpers"

    width: parent.width
    height: Math.max(0, Math.min(rowsHeight, availableHeight))
    clip: true
    spacing: Theme.spacingSection
    model: panel.rowModel
    currentIndex: -1
    keyNavigationEnabled: false
    boundsBehavior: Flickable.StopAtBounds
    // Dragging a row reorders it, so the pointer does not flick the list; the wheel
    // and the arrow keys scroll it.
    interactive: false
    onHeightChanged: revealNeeded()

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: function (event) {
            const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 72
            scroller.contentY = Math.max(scroller.originY,
                                         Math.min(scroller.contentY - step,
                                                  scroller.originY + scroller.contentHeight - scroller.height))
        }
    }

    // A row reaches the panel and the drag state through its view, the list the attached
    // property names.
    delegate: HelperRow {
        id: row
        required property string key
        readonly property HelperRowList list: ListView.view as HelperRowList
        objectName: key === "ask" ? "askRow" : "row:" + entry.name
        width: list.width
        systemAction: key === "ask"
        showsDigit: row.list.panel.showsNumericShortcuts
        disabled: row.list.panel.isBusy
        selected: row.list.panel.selectedKey === key
        activated: row.list.panel.activatedKey === key
        dragged: row.list.panel.draggedKey === key
        dropTarget: row.list.dropTargetKey === key && row.list.panel.draggedKey !== key
        onRun: row.list.panel.tapRow(key)
        onEdit: row.list.panel.editRow(key)
        onDragStarted: row.list.panel.beginDrag(key)
        onDragMoved: function (scenePosition) {
            row.list.dropTargetKey = row.list.rowKeyAt(scenePosition)
        }
        onDragEnded: function (scenePosition) {
            const target = row.list.rowKeyAt(scenePosition)
            row.list.dropTargetKey = ""
            if (target.length > 0 && target !== "ask")
                row.list.panel.dropOn(target)
            else
                row.list.panel.cancelDrag()
        }
    }

    // A thin bar at the right edge while the rows scroll; it stays put as they move.
    Rectangle {
        objectName: "scrollBar"
        parent: scroller
        visible: scroller.contentHeight > scroller.height + 0.5
        x: scroller.width - width
        y: scroller.contentHeight > 0
           ? scroller.height * (scroller.contentY - scroller.originY) / scroller.contentHeight : 0
        width: Theme.barWidth
        height: scroller.contentHeight > 0 ? scroller.height * scroller.height / scroller.contentHeight : 0
        radius: Theme.radiusHairline
        color: Theme.alpha(Theme.muted, 0.5)
    }
}
