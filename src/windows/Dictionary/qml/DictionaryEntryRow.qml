// One word of the list: what dictation hears (or a dash for a correct word), the word written,
// and, while the pointer is over the row, its Edit and delete controls. A click elsewhere on the
// row edits the word too; with the controls hidden, their places are the row's as well.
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
    readonly property bool hovered: pointer.hovered

    signal edit
    signal armDelete
    signal confirmDelete

    implicitHeight: Math.max(from.implicitHeight, to.implicitHeight, actions.implicitHeight)
                    + 2 * Theme.dictionaryRowPadding
    color: row.hovered ? Theme.dictionaryHoveredRow : Theme.clear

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

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingSection
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.dictionaryActionsColumnWidth
        layoutDirection: Qt.RightToLeft
        spacing: Theme.spacingMedium
        opacity: row.hovered ? 1 : 0
        enabled: row.hovered

        DictionaryDeleteButton {
            objectName: "deleteButton"
            anchors.verticalCenter: parent.verticalCenter
            armed: row.armed
            onArmDelete: row.armDelete()
            onConfirmDelete: row.confirmDelete()
        }

        Basic.AbstractButton {
            id: editButton
            // Qt answers a screen reader's press of a Controls button without clicking it.
            Accessible.onPressAction: editButton.clicked()
            objectName: "editButton"
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.TabFocus
            text: "Edit"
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
            background: Rectangle {
                visible: editButton.visualFocus
                radius: Theme.radiusHint
                color: Theme.clear
                border.width: Theme.focusBorder
                border.color: Theme.selection
            }
        }
    }
}
