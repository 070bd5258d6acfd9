// Two columns of the same width side by side, aligned to the top; what goes in a column starts
// at its leading edge and may take `columnWidth` across.
import QtQuick
import Quillmot.Ui

Row {
    id: grid

    property real columnWidth: Theme.menuFieldWidth
    // What goes in each column (an item's own `left` and `right` are its anchor lines).
    property alias leftContent: leftColumn.data
    property alias rightContent: rightColumn.data

    spacing: Theme.spacingCard

    Column {
        id: leftColumn
        objectName: "leftColumn"
        width: grid.columnWidth
    }
    Column {
        id: rightColumn
        objectName: "rightColumn"
        width: grid.columnWidth
    }
}
