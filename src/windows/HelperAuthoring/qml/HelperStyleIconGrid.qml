// The style picker's icons, five to a row. The cell of the helper's symbol is framed and drawn in
// its accent colour; a symbol that is none of these frames no cell.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Grid {
    id: grid

    required property HelperStylePickerModel model
    // The accent's colour, for the chosen cell.
    property color ink: Theme.helperAccentColor(grid.model.accentName)

    columns: 5
    columnSpacing: Theme.spacingMedium
    rowSpacing: Theme.spacingMedium

    Repeater {
        model: grid.model.iconNames

        Basic.AbstractButton {
            id: cell
            // Qt answers a screen reader's press of a Controls button without clicking it.
            Accessible.onPressAction: cell.clicked()

            required property int index
            required property string modelData
            // The grid, reached through the parent the repeater gives a cell before its bindings run.
            readonly property HelperStyleIconGrid owner: parent as HelperStyleIconGrid
            readonly property bool selected: owner !== null && index === owner.model.selectedIconIndex
            readonly property color ink: owner !== null ? owner.ink : Theme.muted

            objectName: "icon-" + modelData
            width: Theme.helperIconCell
            height: Theme.helperIconCell
            // Tab reaches it, Return or Space presses it; a click leaves the keyboard where it was.
            focusPolicy: Qt.TabFocus
            Keys.onReturnPressed: cell.clicked()
            Keys.onEnterPressed: cell.clicked()
            FocusRing {
                shown: cell.visualFocus
            }
            Accessible.name: modelData
            onClicked: {
                if (cell.owner)
                    cell.owner.model.chooseIcon(cell.index)
            }

            background: Rectangle {
                radius: Theme.radiusField
                visible: cell.selected
                color: Theme.alpha(cell.ink, Theme.helperIconFillOpacity)
                border.color: cell.ink
                border.width: Theme.helperSelectionRing
            }
            contentItem: Item {
                Image {
                    anchors.centerIn: parent
                    width: Theme.helperIconSymbol
                    height: Theme.helperIconSymbol
                    sourceSize.width: Theme.helperIconSymbol
                    sourceSize.height: Theme.helperIconSymbol
                    source: "image://quillmot-symbols/" + cell.modelData + "?color="
                            + encodeURIComponent(String(cell.selected ? cell.ink : Theme.muted))
                }
            }
        }
    }
}
