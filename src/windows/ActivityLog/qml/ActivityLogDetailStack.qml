// The sections of the selected run, top to bottom, each exactly as high as the model says and
// cut to that height, with a grip below every section but the last. A drag on a grip is measured
// from where it began; the model shares the height and remembers it for the entry. The source
// section's Run Prompt button is handed up as `runPromptAnchor`, where the pane opens its popover.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Column {
    id: stack

    required property ActivityLogDetailModel model
    property Item runPromptAnchor: null

    Repeater {
        model: stack.model.sections

        delegate: Column {
            id: slot

            required property int index
            required property string section
            required property string title
            required property string text
            required property bool editable
            required property double sectionHeight
            required property bool hasDividerBelow
            required property list<string> actions
            required property string symbolName
            required property string symbolTone
            required property list<string> chips
            required property string resetToken
            required property string imagePath
            required property bool imageMissing
            required property string imageDetail
            // The stack, reached through the parent the repeater gives a slot; none once let go.
            readonly property ActivityLogDetailStack owner: slot.parent as ActivityLogDetailStack

            width: slot.owner ? slot.owner.width : 0
            onOwnerChanged: {
                if (slot.owner && slot.section === "source")
                    slot.owner.runPromptAnchor = content.runPromptButton
            }

            Item {
                objectName: "detailSection"
                width: slot.width
                height: slot.sectionHeight
                clip: true

                ActivityLogDetailSection {
                    id: content
                    anchors.fill: parent
                    name: slot.section
                    title: slot.title
                    text: slot.text
                    editable: slot.editable
                    actions: slot.actions
                    symbolName: slot.symbolName
                    symbolTone: slot.symbolTone
                    chips: slot.chips
                    resetToken: slot.resetToken
                    imagePath: slot.imagePath
                    imageMissing: slot.imageMissing
                    imageDetail: slot.imageDetail
                    playTitle: slot.owner ? slot.owner.model.playButtonTitle : ""
                    playSymbol: slot.owner ? slot.owner.model.playButtonIcon : ""
                    deleteArmed: slot.owner !== null && slot.owner.model.deleteArmed
                    onTriggered: action => slot.owner.model.triggerAction(action)
                    onEdited: text => slot.owner.model.resultText = text
                }
            }
            ActivityLogSectionDivider {
                objectName: "sectionDivider"
                visible: slot.hasDividerBelow
                width: slot.width
                onDragged: translation => slot.owner.model.dragDivider(slot.index, translation)
                onDragEnded: slot.owner.model.endDividerDrag()
            }
        }
    }
}
