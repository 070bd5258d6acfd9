// The toolbar over the page: the brand mark, the search field, the helper, source and kind
// pickers, and at the far end the button that shows the folder of saved outputs. In a window too
// narrow for all of them on one line (a small screen at a large scale) the pickers and the button
// take a line of their own under the search field.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: toolbar

    required property ActivityLogModel model

    signal viewOutputsFolder

    function focusSearch() {
        search.forceActiveFocus(Qt.TabFocusReason)
    }

    // One line needs the pickers and the button beside the brand and half the search field's width.
    readonly property bool stacked: toolbar.width < 2 * Theme.activityLogToolbarInset + Theme.activityLogBrandSize
                                    + 2 * Theme.spacingMedium + Theme.activityLogSearchWidth / 2
                                    + filters.implicitWidth

    implicitHeight: (toolbar.stacked ? line.implicitHeight : Theme.activityLogSearchHeight) + 2 * Theme.spacingCard
    color: Theme.activityLogWindow

    GridLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: Theme.activityLogToolbarInset
        anchors.rightMargin: Theme.activityLogToolbarInset
        anchors.topMargin: Theme.spacingCard
        anchors.bottomMargin: Theme.spacingCard
        columns: toolbar.stacked ? 2 : 3
        columnSpacing: Theme.spacingMedium
        rowSpacing: Theme.spacingMedium

        ActivityLogBrandMark {
            Layout.preferredWidth: Theme.activityLogBrandSize
            Layout.preferredHeight: Theme.activityLogBrandSize
        }

        ActivityLogSearchField {
            id: search
            objectName: "searchField"
            Accessible.name: "Search"
            Accessible.description: placeholderText
            Layout.fillWidth: true
            Layout.preferredWidth: Theme.activityLogSearchWidth
            Layout.maximumWidth: Theme.activityLogSearchWidth
            // The window opens with the caret here, so typing searches and the arrows walk the list.
            focus: true
            placeholderText: "Search helpers, source, prompt, and result"
            text: toolbar.model.searchText
            onTextEdited: toolbar.model.searchText = text
            onMoveSelection: delta => toolbar.model.moveSelection(delta)
        }

        RowLayout {
            id: filters
            Layout.fillWidth: true
            Layout.columnSpan: toolbar.stacked ? 2 : 1
            spacing: Theme.spacingMedium

            ActivityLogFilterPicker {
                objectName: "helperPicker"
                label: "Helper"
                title: toolbar.model.selectedHelperFilter
                items: toolbar.model.availableHelpers
                onPicked: item => toolbar.model.selectedHelperFilter = item
                // The keyboard goes back to the search field, where the arrows walk the list.
                onMenuClosed: search.forceActiveFocus()
            }
            ActivityLogFilterPicker {
                objectName: "sourcePicker"
                label: "Source"
                title: toolbar.model.selectedSourceFilter
                items: toolbar.model.availableSources
                onPicked: item => toolbar.model.selectedSourceFilter = item
                onMenuClosed: search.forceActiveFocus()
            }
            ActivityLogFilterPicker {
                objectName: "kindPicker"
                label: "Activity"
                title: toolbar.model.selectedEntryFilter
                items: toolbar.model.entryFilterTitles
                onPicked: item => toolbar.model.selectedEntryFilter = item
                onMenuClosed: search.forceActiveFocus()
            }

            Item {
                Layout.fillWidth: true
            }

            ActivityLogPillButton {
                objectName: "outputsFolderButton"
                symbol: "folder"
                text: "View Outputs Folder"
                onClicked: toolbar.viewOutputsFolder()
            }
        }
    }
}
