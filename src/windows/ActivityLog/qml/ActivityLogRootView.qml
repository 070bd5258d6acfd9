// The Activity Log window's page: the toolbar, then the list of entries beside the detail pane,
// with a grip between them that drags the list's width (the model holds it and its limits).
// Escape asks to close the window, also while the search field is being edited; Up and Down move
// the selection unless a text field that edits takes them for its caret. The search field walks
// the list with the same keys itself. What the page cannot do alone it asks for with a signal:
// closing, Settings, and the folder of saved outputs.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property ActivityLogModel model
    // The selected entry's detail, beside the list; the window's controller hands it over with the
    // model. Without it the pane stays empty.
    property ActivityLogDetailModel detail: null

    signal closeRequested
    signal openSettingsRequested
    signal viewOutputsFolderRequested

    color: Theme.activityLogWindow

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            root.closeRequested()
            event.accepted = true
            return
        }
        if (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        const focused = root.Window.activeFocusItem
        const input = focused as TextInput
        const editor = focused as TextEdit
        if ((input !== null && !input.readOnly) || (editor !== null && !editor.readOnly))
            return
        root.model.moveSelection(event.key === Qt.Key_Up ? -1 : 1)
        event.accepted = true
    }

    // After a delete the keyboard goes where Return deletes nothing more: to the entry the list
    // selects in its place, or to Search once no entry is left. Not to the next entry's Delete,
    // where a second Return would arm it and a third delete again.
    Connections {
        target: root.detail
        function onDeleteRequested() {
            Qt.callLater(root.focusAfterDelete)
        }
    }

    function focusAfterDelete() {
        if (entryList.visible && entryList.focusSelectedEntry())
            return
        toolbar.focusSearch()
    }

    ActivityLogToolbar {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        model: root.model
        onViewOutputsFolder: root.viewOutputsFolderRequested()
    }

    Rectangle {
        id: toolbarDivider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolbar.bottom
        height: Theme.borderWidth
        color: Theme.activityLogBorder
    }

    Item {
        id: body
        objectName: "body"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolbarDivider.bottom
        anchors.bottom: parent.bottom

        Binding {
            target: root.model
            property: "bodyWidth"
            value: body.width
        }

        Item {
            id: leftPane
            objectName: "leftPane"
            width: root.model.shownLeftPaneWidth
            height: body.height

            ActivityLogEntryList {
                id: entryList
                objectName: "entryList"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: statusDivider.top
                visible: root.model.hasFilteredEntries
                log: root.model
            }
            // The same words whether the log is empty or nothing in it matches.
            Column {
                objectName: "emptyState"
                x: 2 * Theme.spacingCard
                y: 2 * Theme.spacingCard
                width: parent.width - 4 * Theme.spacingCard
                visible: !root.model.hasFilteredEntries
                spacing: Theme.spacingMedium

                Text {
                    text: "No matching activity"
                    color: Theme.activityLogText
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    text: "Try a different search or filter."
                    color: Theme.activityLogSecondaryText
                    font.pixelSize: Theme.fontLabel
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
            Rectangle {
                id: statusDivider
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: statusBar.top
                height: Theme.borderWidth
                color: Theme.activityLogBorder
            }
            ActivityLogStatusBar {
                id: statusBar
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                countText: root.model.entriesCountText
                onOpenSettings: root.openSettingsRequested()
            }
        }

        // The grip: its whole width takes the pointer, a hairline marks the edge.
        MouseArea {
            id: grip
            objectName: "paneDivider"

            property real pressX: 0

            anchors.left: leftPane.right
            width: Theme.activityLogDividerGrip
            height: body.height
            cursorShape: Qt.SplitHCursor
            preventStealing: true
            // Measured in the window: the grip moves with the list's edge as the drag goes on.
            onPressed: mouse => {
                pressX = grip.mapToItem(null, mouse.x, 0).x
                root.model.beginLeftPaneDrag()
            }
            onPositionChanged: mouse => root.model.dragLeftPane(grip.mapToItem(null, mouse.x, 0).x - pressX)

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Theme.borderWidth
                height: parent.height
                color: Theme.activityLogMutedBorder
            }
        }

        Rectangle {
            anchors.left: grip.right
            anchors.right: parent.right
            height: body.height
            color: Theme.activityLogWindow

            // Made once the page is complete, so that the pane is given its model as it is built.
            Loader {
                id: detailPane
                anchors.fill: parent
                Component.onCompleted: {
                    if (root.detail !== null)
                        detailPane.setSource("ActivityLogDetailPane.qml", { objectName: "detailPane", model: root.detail })
                }
            }
        }
    }
}
