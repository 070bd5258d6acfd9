// The sections of the selected run, top to bottom, each exactly as high as the model says and
// cut to that height, with a grip below every section but the last. A drag on a grip is measured
// from where it began; the model shares the height and remembers it for the entry.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Column {
    id: stack

    required property ActivityLogDetailModel model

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

            width: stack.width

            Item {
                objectName: "detailSection"
                width: slot.width
                height: slot.sectionHeight
                clip: true

                ActivityLogDetailSection {
                    anchors.fill: parent
                    model: stack.model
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
                }
            }
            ActivityLogSectionDivider {
                objectName: "sectionDivider"
                visible: slot.hasDividerBelow
                width: slot.width
                onDragged: translation => stack.model.dragDivider(slot.index, translation)
                onDragEnded: stack.model.endDividerDrag()
            }
        }
    }
}
