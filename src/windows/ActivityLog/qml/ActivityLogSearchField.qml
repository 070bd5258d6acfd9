// The search field of the toolbar and of the run-prompt popover: the kit's search field in the
// Activity Log's height and colours. Up and Down move the selection of the list it searches and
// Return reports `submitted` (the toolbar's does nothing with it).
import QtQuick
import Quillmot.Ui

SearchField {
    implicitHeight: Theme.activityLogSearchHeight
    iconColor: Theme.activityLogSecondaryText
}
