// The style picker's colour swatches in a row. A swatch shows the ring while the accent it stands
// for is the helper's, so two swatches ring at once for an accent two of them share.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Row {
    id: row

    required property HelperStylePickerModel model

    spacing: Theme.spacingSmall

    Repeater {
        model: row.model.swatchColors

        Basic.AbstractButton {
            id: swatch
            // Qt answers a screen reader's press of a Controls button without clicking it.
            Accessible.onPressAction: swatch.clicked()

            required property int index
            required property color modelData
            // The row, reached through the parent the repeater gives a swatch before its bindings run.
            readonly property HelperStyleSwatchRow owner: parent as HelperStyleSwatchRow
            readonly property bool selected: owner !== null && owner.model.selectedSwatches[index] === true
            readonly property string swatchId: owner !== null ? owner.model.swatchIds[index] : ""

            objectName: "swatch-" + swatchId
            width: Theme.helperSwatchSize
            height: Theme.helperSwatchSize
            // Tab reaches it, Return or Space presses it; a click leaves the keyboard where it was.
            focusPolicy: Qt.TabFocus
            Keys.onReturnPressed: swatch.clicked()
            Keys.onEnterPressed: swatch.clicked()
            FocusRing {
                shown: swatch.visualFocus
            }
            Accessible.name: swatchId
            onClicked: {
                if (swatch.owner)
                    swatch.owner.model.chooseSwatch(swatch.index)
            }

            background: Rectangle {
                radius: Theme.radiusPlate
                color: swatch.modelData
                border.color: Theme.helperLineStrong
                border.width: Theme.helperSwatchRim

                Rectangle {
                    objectName: "ring"
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.clear
                    visible: swatch.selected
                    border.color: Theme.alpha(Theme.helperAccent, Theme.helperSwatchRingOpacity)
                    border.width: Theme.helperSelectionRing
                }
            }
        }
    }
}
