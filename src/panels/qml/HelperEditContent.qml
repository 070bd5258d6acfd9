// The helpers panel's editor of one helper: back to the list, Revert and Delete over the form.
// The panel's view loads it while a helper is edited.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Flickable {
    id: editScroller
    objectName: "editScroller"
    // The panel and the area the editor fills, given by the view that loads it.
    required property HelpersPanelModel model
    required property Item area
    readonly property color selectionBlue: Theme.selection

    width: area.width
    height: area.height
    contentWidth: width
    contentHeight: Theme.helperEditorHeight
    clip: contentHeight > height
    interactive: false

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: function (event) {
            const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 72
            editScroller.contentY = Math.max(0, Math.min(editScroller.contentY - step,
                                                         editScroller.contentHeight - editScroller.height))
        }
    }

    Column {
        width: editScroller.area.width
        height: Theme.helperEditorHeight
        spacing: 0

        // Back to the list (saving the edits), Revert and Delete.
        Item {
            width: parent.width
            height: Theme.headerHeight

            Item {
                id: backButton
                objectName: "backButton"
                x: Theme.spacingLarge
                width: backLabel.width + Theme.spacingCard
                height: Theme.headerHeight
                Accessible.role: Accessible.Button
                Accessible.name: "All helpers"
                Accessible.description: "Save and go back to the list (Escape)"
                Accessible.onPressAction: editScroller.model.exitEdit(true)

                Row {
                    id: backLabel
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacingSmall

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.iconSmall
                        height: Theme.iconSmall
                        sourceSize.width: Theme.iconSmall
                        sourceSize.height: Theme.iconSmall
                        source: "image://quillmot-symbols/chevron.left?weight=semibold&color="
                                + encodeURIComponent(String(editScroller.selectionBlue))
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "All helpers"
                        color: editScroller.selectionBlue
                        font.pixelSize: Theme.fontCallout
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: editScroller.model.exitEdit(true)
                }
            }

            HelperEditHeaderActions {
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingLarge
                anchors.verticalCenter: parent.verticalCenter
                session: editScroller.model.editDraft
                onDeleteConfirmed: editScroller.model.deleteEditedHelper()
            }
        }

        // Why the edit was not saved (a refused save, the helper's file gone elsewhere); the form
        // keeps the text below it.
        Item {
            id: problemArea
            width: parent.width
            height: visible ? problem.height + Theme.spacingCard : 0
            visible: editScroller.model.hasEditProblem

            Banner {
                id: problem
                objectName: "editProblem"
                y: Theme.spacingCard
                width: parent.width
                error: true
                title: editScroller.model.editProblemTitle
                detail: editScroller.model.editProblemDetail
                onDismissed: editScroller.model.dismissEditProblem()
            }
        }

        // What the save told: another program's lines of the prompt were kept beside the helper.
        Item {
            id: noticeArea
            width: parent.width
            height: visible ? notice.height + Theme.spacingCard : 0
            visible: editScroller.model.hasEditNotice

            Banner {
                id: notice
                objectName: "editNotice"
                y: Theme.spacingCard
                width: parent.width
                title: editScroller.model.editNoticeTitle
                detail: editScroller.model.editNoticeDetail
                onDismissed: editScroller.model.dismissEditNotice()
            }
        }

        Item {
            width: Theme.spacerThickness
            height: Theme.spacingCard
        }

        HelperEditForm {
            width: parent.width
            height: Theme.helperEditorHeight - Theme.headerHeight - problemArea.height - noticeArea.height
            session: editScroller.model.editDraft
        }
    }
}
