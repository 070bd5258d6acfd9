// One prompt of the import picker's list: its title over the whole row, which takes the click.
// The keyboard's highlight wins over the pointer's.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Basic.AbstractButton {
    id: row

    required property HelperPromptImportPickerModel picker
    required property string optionID
    required property string title

    readonly property bool selected: row.picker.selectedOptionID === row.optionID
    readonly property bool pointed: row.picker.hoveredOptionID === row.optionID

    objectName: "promptImportRow"
    implicitHeight: Math.max(Theme.promptImportRowHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: Theme.spacingSmall
    rightPadding: Theme.spacingSmall
    topPadding: Theme.spacingTight
    bottomPadding: Theme.spacingTight
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    text: row.title
    font.pixelSize: Theme.fontBody
    onHoveredChanged: {
        if (row.hovered)
            row.picker.hoverOption(row.optionID)
        else
            row.picker.leaveOption(row.optionID)
    }
    onClicked: row.picker.choose(row.optionID)

    contentItem: Text {
        text: row.text
        color: Theme.text
        font: row.font
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    background: Rectangle {
        radius: Theme.radiusSmallButton - 1
        color: row.selected ? Theme.alpha(Theme.selection, 0.2) : row.pointed ? Theme.textBackground : Theme.clear
        border.width: Theme.borderWidth
        border.color: row.selected ? Theme.alpha(Theme.selection, 0.6) : Theme.clear
    }
}
