// Revert and Delete in the editor's header. Revert is enabled while the draft differs from the
// helper as it was; Delete asks for a second press before it deletes.
import QtQuick

Row {
    id: actions

    property QtObject session
    property var colors: ({})
    property bool confirming: false

    signal deleteConfirmed

    spacing: 8

    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, c.a * a)
    }

    Rectangle {
        id: revertButton
        objectName: "revertButton"
        readonly property bool canRevert: actions.session !== null && actions.session.isDirty
        width: revertLabel.implicitWidth + 20
        height: 28
        radius: 7
        opacity: canRevert ? 1 : 0.45
        color: actions.withAlpha(actions.colors.button, revertArea.pressed ? 0.72 : 0.58)
        border.color: actions.colors.line
        border.width: 1

        Row {
            id: revertLabel
            anchors.centerIn: parent
            spacing: 5

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                sourceSize: Qt.size(12, 12)
                source: "image://quillmot-symbols/arrow.uturn.backward?weight=semibold&color="
                        + encodeURIComponent(String(actions.colors.muted))
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Revert"
                color: actions.colors.muted
                font.pixelSize: 12
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }

        MouseArea {
            id: revertArea
            anchors.fill: parent
            enabled: revertButton.canRevert
            onClicked: actions.session.revert()
        }
    }

    Rectangle {
        id: deleteButton
        objectName: "deleteButton"
        width: deleteLabel.implicitWidth + 20
        height: 28
        radius: 7
        color: actions.confirming ? actions.withAlpha(actions.colors.warning, 0.85)
                                  : actions.withAlpha(actions.colors.button, deleteArea.pressed ? 0.72 : 0.58)
        border.color: actions.confirming ? actions.colors.warning : actions.colors.line
        border.width: 1

        Behavior on color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.InOutQuad
            }
        }

        Row {
            id: deleteLabel
            anchors.centerIn: parent
            spacing: 5

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                sourceSize: Qt.size(12, 12)
                source: "image://quillmot-symbols/trash?weight=semibold&color="
                        + encodeURIComponent(actions.confirming ? "#ffffff" : String(actions.colors.warning))
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: actions.confirming ? "Confirm Delete" : "Delete"
                color: actions.confirming ? "white" : actions.colors.warning
                font.pixelSize: 12
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }

        MouseArea {
            id: deleteArea
            anchors.fill: parent
            onClicked: {
                if (actions.confirming)
                    actions.deleteConfirmed()
                else
                    actions.confirming = true
            }
        }
    }
}
