// One word of the list: what dictation hears (or a dash for a correct word), the word written,
// and, while the pointer is over the row or the keyboard is on it, its Edit and delete controls. A
// click elsewhere on the row edits the word too; with the controls hidden, their places are the
// row's as well. With the keyboard on the row, Return edits the word and Delete presses its delete
// control, which asks for a second press as a click does.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui

Rectangle {
    id: row

    required property string entryID
    required property string preferred
    required property string fromText
    required property bool hasRecognized
    property bool armed: false
    // The keyboard is on the list and this is the word chosen there.
    property bool chosen: false
    readonly property bool hovered: pointer.hovered
    readonly property bool showsControls: row.hovered || row.chosen

    signal edit
    signal armDelete
    signal confirmDelete

    implicitHeight: Math.max(from.implicitHeight, to.implicitHeight, actions.implicitHeight)
                    + 2 * Theme.dictionaryRowPadding
    color: row.showsControls ? Theme.dictionaryHoveredRow : Theme.clear
    Accessible.role: Accessible.ListItem
    Accessible.name: row.hasRecognized ? row.fromText + " to " + row.preferred : row.preferred
    Accessible.description: row.armed ? "Press Delete again to delete" : ""
    // The list hands the keyboard to its rows, so a screen reader may too; its press edits the
    // word, as Return does.
    Accessible.focusable: true
    Accessible.onPressAction: row.edit()
    Keys.onReturnPressed: row.edit()
    Keys.onEnterPressed: row.edit()
    Keys.onDeletePressed: deleteButton.clicked()

    HoverHandler {
        id: pointer
    }
    TapHandler {
        onTapped: row.edit()
    }

    ReadableText {
        id: from
        objectName: "fromText"
        x: Theme.spacingSection
        width: Theme.dictionaryFromColumnWidth
        anchors.verticalCenter: parent.verticalCenter
        text: row.fromText
        color: row.hasRecognized ? Theme.muted : Theme.soft
        font.pixelSize: Theme.fontBody
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    ReadableText {
        id: to
        objectName: "toText"
        anchors.left: from.right
        anchors.leftMargin: Theme.spacingCard
        anchors.right: actions.left
        anchors.rightMargin: Theme.spacingCard
        anchors.verticalCenter: parent.verticalCenter
        text: row.preferred
        color: Theme.text
        font.pixelSize: Theme.fontBody
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    // Edit before delete, in reading order as on the screen, at the right of a fixed frame.
    Item {
        id: actions
        objectName: "rowControls"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingSection
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.dictionaryActionsColumnWidth
        implicitHeight: controls.implicitHeight
        height: implicitHeight
        opacity: row.showsControls ? 1 : 0
        enabled: row.showsControls

        Row {
            id: controls
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingMedium

            Basic.AbstractButton {
                id: editButton
                // Qt answers a screen reader's press of a Controls button without clicking it.
                Accessible.onPressAction: editButton.clicked()
                objectName: "editButton"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.TabFocus
                text: "Edit"
                Accessible.name: editButton.text
                // Back to the word (Qt's own step back would reach the list, which keeps the
                // keyboard here).
                Keys.onBacktabPressed: row.forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onReturnPressed: editButton.clicked()
                Keys.onEnterPressed: editButton.clicked()
                onClicked: row.edit()

                contentItem: Text {
                    text: editButton.text
                    color: Theme.dictionaryAccent
                    font.pixelSize: Theme.fontLabel
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                background: Item { }

                FocusRing {
                    shown: editButton.visualFocus
                    cornerRadius: Theme.radiusHint
                }
            }

            DictionaryDeleteButton {
                id: deleteButton
                objectName: "deleteButton"
                anchors.verticalCenter: parent.verticalCenter
                armed: row.armed
                onArmDelete: row.armDelete()
                onConfirmDelete: row.confirmDelete()
            }
        }
    }

    // Inside the row: the list clips what lies beyond it.
    FocusRing {
        anchors.margins: Theme.focusBorder
        shown: row.activeFocus
        cornerRadius: Theme.radiusHint
    }
}
