// The run-prompt popover's list: "My Helpers" and "Prompt Library", each with its options or the
// words for none, a hairline between them. A row under the mouse is tinted a little lighter than
// the row the arrows selected; the list brings a newly selected row to its middle.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

ListView {
    id: list

    required property ActivityLogDetailModel detail
    // The option last brought to the middle: the pointer moving over the rows leaves the list
    // where the user scrolled it.
    property string centredID

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: Theme.spacingHair
    rightMargin: Theme.spacingHair
    model: list.detail.runPromptRows
    Basic.ScrollBar.vertical: Basic.ScrollBar {
        policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
    }

    Connections {
        target: list.detail
        function onRunPromptHighlightChanged() {
            list.centreSelected()
        }
    }
    NumberAnimation {
        id: scrolling
        target: list
        property: "contentY"
        duration: 80
        easing.type: Easing.InOutQuad
    }
    function centreSelected() {
        const selected = list.detail.selectedRunPromptOptionID
        if (selected === list.centredID)
            return
        list.centredID = selected
        if (selected.length === 0)
            return
        const row = list.detail.runPromptRows.indexOfKey("option::" + selected)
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

    delegate: Item {
        id: row

        required property string kind
        required property string optionID
        required property string title
        required property string highlight
        readonly property ActivityLogRunPromptList view: row.ListView.view as ActivityLogRunPromptList

        width: row.view ? row.view.width - row.view.leftMargin - row.view.rightMargin : 0
        implicitHeight: row.kind === "option" ? option.implicitHeight
                      : row.kind === "divider" ? Theme.spacingLarge * 2 + Theme.borderWidth
                      : label.implicitHeight + (row.kind === "header" ? Theme.spacingLarge : Theme.spacingHair * 2)

        // A section's title sits a gap below what comes before it; an empty section's words are
        // padded a little.
        Text {
            id: label
            objectName: row.kind === "header" ? "runPromptHeader" : "runPromptEmpty"
            visible: row.kind === "header" || row.kind === "empty"
            y: row.kind === "header" ? 0 : Theme.spacingHair
            width: row.width
            text: row.title
            color: Theme.activityLogSecondaryText
            font.pixelSize: Theme.fontLabel
            font.weight: row.kind === "header" ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Rectangle {
            visible: row.kind === "divider"
            y: Theme.spacingLarge
            width: row.width
            height: Theme.borderWidth
            color: Theme.activityLogMutedBorder
        }
        Basic.AbstractButton {
            id: option
            // Qt answers a screen reader's press of a Controls button without clicking it.
            Accessible.onPressAction: option.clicked()
            objectName: "runPromptOption"
            visible: row.kind === "option"
            width: row.width
            implicitHeight: Math.max(Theme.activityLogOptionRowHeight, implicitContentHeight + topPadding + bottomPadding)
            leftPadding: Theme.spacingCard
            rightPadding: Theme.spacingCard
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            text: row.title
            font.pixelSize: Theme.fontBody
            onHoveredChanged: {
                if (!row.view || row.kind !== "option")
                    return
                if (option.hovered)
                    row.view.detail.hoverRunPromptOption(row.optionID)
                else
                    row.view.detail.leaveRunPromptOption(row.optionID)
            }
            onClicked: row.view.detail.chooseRunPromptOption(row.optionID)

            contentItem: Text {
                text: option.text
                color: Theme.activityLogText
                font: option.font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            background: Rectangle {
                radius: Theme.radiusButton
                color: row.highlight === "hovered" ? Theme.alpha(Theme.selection, 0.12 * 0.8)
                     : row.highlight === "selected" ? Theme.alpha(Theme.selection, 0.12) : Theme.clear
                border.width: Theme.borderWidth
                border.color: row.highlight.length > 0 ? Theme.alpha(Theme.selection, 0.65) : Theme.clear
            }
        }
    }
}
