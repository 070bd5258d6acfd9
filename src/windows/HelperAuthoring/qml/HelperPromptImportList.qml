// The import picker's list of prompts. A newly highlighted row is brought to the middle with a
// short scroll; the pointer moving over the rows leaves the list where the user scrolled it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

ListView {
    id: list

    required property HelperPromptImportPickerModel picker
    // The option last brought to the middle.
    property string centredID

    clip: true
    spacing: Theme.spacingTight
    boundsBehavior: Flickable.StopAtBounds
    model: list.picker.rows
    Basic.ScrollBar.vertical: Basic.ScrollBar {
        policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
    }

    Connections {
        target: list.picker
        function onSelectionChanged() {
            list.centreSelected()
        }
    }
    NumberAnimation {
        id: scrolling
        target: list
        property: "contentY"
        duration: Theme.promptImportScrollMs
        easing.type: Easing.InOutQuad
    }
    function centreSelected() {
        const selected = list.picker.selectedOptionID
        if (selected === list.centredID)
            return
        list.centredID = selected
        const row = selected.length > 0 ? list.picker.rows.indexOfKey(selected) : -1
        if (row < 0)
            return
        const from = list.contentY
        list.positionViewAtIndex(row, ListView.Center)
        const to = list.contentY
        list.contentY = from
        scrolling.stop()
        scrolling.from = from
        scrolling.to = to
        scrolling.start()
    }

    // One prompt: its title over the whole row, which takes the click; the keyboard's highlight
    // wins over the pointer's.
    delegate: Basic.AbstractButton {
        id: row

        required property string optionID
        required property string title
        readonly property HelperPromptImportList list: row.ListView.view as HelperPromptImportList
        readonly property HelperPromptImportPickerModel picker: row.list ? row.list.picker : null

        readonly property bool selected: row.picker !== null && row.picker.selectedOptionID === row.optionID
        readonly property bool pointed: row.picker !== null && row.picker.hoveredOptionID === row.optionID

        objectName: "promptImportRow"
        // Qt answers a screen reader's press of a Controls button without clicking it.
        Accessible.onPressAction: row.clicked()
        width: row.list ? row.list.width : 0
        implicitHeight: Math.max(Theme.promptImportRowHeight, implicitContentHeight + topPadding + bottomPadding)
        leftPadding: Theme.spacingSmall
        rightPadding: Theme.spacingSmall
        topPadding: Theme.spacingTight
        bottomPadding: Theme.spacingTight
        // Tab reaches it, Return or Space presses it; a click leaves the keyboard where it was.
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: row.clicked()
        Keys.onEnterPressed: row.clicked()
        FocusRing {
            shown: row.visualFocus
        }
        hoverEnabled: true
        text: row.title
        font.pixelSize: Theme.fontBody
        onHoveredChanged: {
            if (!row.picker)
                return
            if (row.hovered)
                row.picker.hoverOption(row.optionID)
            else
                row.picker.leaveOption(row.optionID)
        }
        onClicked: {
            if (row.picker)
                row.picker.choose(row.optionID)
        }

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
            color: row.selected ? Theme.alpha(Theme.helperAccent, 0.2) : row.pointed ? Theme.helperField : Theme.clear
            border.width: Theme.borderWidth
            border.color: row.selected ? Theme.alpha(Theme.helperAccent, 0.6) : Theme.clear
        }
    }
}
