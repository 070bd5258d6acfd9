// Revert and Delete in the editor's header. Revert is enabled while the draft differs from the
// helper as it was; Delete asks for a second press before it deletes. A screen reader presses
// them as a click does.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Row {
    id: actions

    property HelperEditDraftSession session
    property bool confirming: false

    signal deleteConfirmed

    spacing: Theme.spacingMedium

    function pressDelete() {
        if (confirming)
            deleteConfirmed()
        else
            confirming = true
    }

    Rectangle {
        id: revertButton
        objectName: "revertButton"
        readonly property bool canRevert: actions.session !== null && actions.session.isDirty
        enabled: canRevert
        width: revertLabel.implicitWidth + 2 * Theme.spacingLarge
        height: Theme.buttonHeight
        radius: Theme.radiusSmallButton
        opacity: canRevert ? 1 : 0.45
        color: Theme.alpha(Theme.button, revertArea.pressed ? 0.72 : 0.58)
        border.color: Theme.line
        border.width: Theme.borderWidth
        Accessible.role: Accessible.Button
        Accessible.name: "Revert"
        Accessible.onPressAction: actions.session.revert()

        Row {
            id: revertLabel
            anchors.centerIn: parent
            spacing: Theme.spacingIcon

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.iconTiny
                height: Theme.iconTiny
                sourceSize.width: Theme.iconTiny
                sourceSize.height: Theme.iconTiny
                source: "image://quillmot-symbols/arrow.uturn.backward?weight=semibold&color="
                        + encodeURIComponent(String(Theme.muted))
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Revert"
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }

        MouseArea {
            id: revertArea
            anchors.fill: parent
            onClicked: actions.session.revert()
        }
    }

    Rectangle {
        id: deleteButton
        objectName: "deleteButton"
        width: deleteLabel.implicitWidth + 2 * Theme.spacingLarge
        height: Theme.buttonHeight
        radius: Theme.radiusSmallButton
        color: actions.confirming ? Theme.alpha(Theme.warning, 0.85)
                                  : Theme.alpha(Theme.button, deleteArea.pressed ? 0.72 : 0.58)
        border.color: actions.confirming ? Theme.warning : Theme.line
        border.width: Theme.borderWidth
        Accessible.role: Accessible.Button
        Accessible.name: deleteText.text
        Accessible.onPressAction: actions.pressDelete()

        Behavior on color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.InOutQuad
            }
        }

        Row {
            id: deleteLabel
            anchors.centerIn: parent
            spacing: Theme.spacingIcon

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.iconTiny
                height: Theme.iconTiny
                sourceSize.width: Theme.iconTiny
                sourceSize.height: Theme.iconTiny
                source: "image://quillmot-symbols/trash?weight=semibold&color="
                        + encodeURIComponent(actions.confirming ? String(Theme.onAccent) : String(Theme.warning))
            }
            Text {
                id: deleteText
                anchors.verticalCenter: parent.verticalCenter
                text: actions.confirming ? "Confirm Delete" : "Delete"
                color: actions.confirming ? Theme.onAccent : Theme.warning
                font.pixelSize: Theme.fontLabel
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }

        MouseArea {
            id: deleteArea
            anchors.fill: parent
            onClicked: actions.pressDelete()
        }
    }
}
