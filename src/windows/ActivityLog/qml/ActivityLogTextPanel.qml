// A read-only text on a card, as the error and interrupted-run cards show their texts: it grows
// with its text. A collapsible panel shows ten lines until "Show more" is clicked; the caller says
// whether the text is long enough to collapse and whether it is expanded now, and the title the
// card shows for it, which names the text to a screen reader.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Rectangle {
    id: panel

    property alias text: body.text
    property string label
    property bool shouldCollapse: false
    property bool expanded: false
    readonly property bool collapsed: panel.shouldCollapse && !panel.expanded

    signal toggle

    implicitHeight: column.implicitHeight + 2 * Theme.spacingCard
    radius: Theme.activityLogSurfaceRadius
    color: Theme.activityLogCard
    border.width: Theme.borderWidth
    border.color: Theme.activityLogBorder

    FocusRing {
        shown: body.activeFocus
        cornerRadius: panel.radius
    }

    Column {
        id: column
        x: Theme.spacingCard
        y: Theme.spacingCard
        width: panel.width - 2 * Theme.spacingCard
        spacing: Theme.spacingMedium

        // Folded, ten whole lines show: the lines of one font are alike, so ten of them measure
        // ten times the text's height over its lines.
        Item {
            width: column.width
            height: panel.collapsed && body.lineCount > 10 ? Math.ceil(body.contentHeight * 10 / body.lineCount)
                                                           : body.implicitHeight
            clip: panel.collapsed

            Basic.TextArea {
                id: body
                objectName: "panelText"
                Accessible.name: panel.label
                width: parent.width
                padding: 0
                leftPadding: 0
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: Theme.activityLogText
                selectionColor: Theme.alpha(Theme.selection, 0.4)
                selectedTextColor: Theme.activityLogText
                font.pixelSize: Theme.fontCallout
                background: null

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: menu.popup()
                }
                TextContextMenu {
                    id: menu
                    canCopy: body.selectedText.length > 0
                    onCopy: body.copy()
                    onSelectAll: body.selectAll()
                }
            }
        }
        Basic.AbstractButton {
            id: toggleButton
            // Qt answers a screen reader's press of a Controls button without clicking it.
            Accessible.onPressAction: toggleButton.clicked()
            Accessible.name: toggleButton.text
            objectName: "showMoreButton"
            visible: panel.shouldCollapse
            focusPolicy: Qt.TabFocus
            padding: 0
            text: panel.expanded ? "Show less" : "Show more"
            Keys.onReturnPressed: toggleButton.clicked()
            Keys.onEnterPressed: toggleButton.clicked()
            font.pixelSize: Theme.fontLabel
            font.weight: Font.DemiBold
            onClicked: panel.toggle()

            contentItem: Text {
                text: toggleButton.text
                color: Theme.activityLogBlue
                font: toggleButton.font
                textFormat: Text.PlainText
            }
            background: Rectangle {
                visible: toggleButton.visualFocus
                radius: Theme.radiusHint
                color: Theme.clear
                border.width: Theme.focusBorder
                border.color: Theme.selection
            }
        }
    }
}
