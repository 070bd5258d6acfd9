// One choice out of a few, shown side by side as segments (Qt Quick Controls has none). The
// picker shows `currentIndex` and reports a user's choice through `activated`; it never changes
// what it shows on its own, so the owner's value stays the one truth. The segments are a radio
// group (RadioChoice): one Tab stop at the chosen segment, the arrows to move the choice; a screen
// reader names each by its title and presses it as a click would.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: picker

    property list<string> model
    property int currentIndex: -1
    // The segments, one Tab stop moved by the arrows.
    readonly property ChoiceGroup choices: ChoiceGroup {}
    signal activated(int index)

    implicitWidth: segments.implicitWidth + 2 * Theme.spacingHair
    implicitHeight: Theme.buttonHeight
    radius: Theme.radiusSmallButton
    color: Theme.alpha(Theme.button, 0.58)
    border.color: Theme.line
    border.width: Theme.borderWidth
    opacity: enabled ? 1 : 0.45

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: Theme.spacingHair

        Repeater {
            model: picker.model

            RadioChoice {
                id: segment

                required property int index
                required property string modelData
                // The picker, reached through the row the repeater puts a segment in before its
                // bindings run; a segment let go has none and shows unselected.
                readonly property SegmentedPicker owner: (parent ? parent.parent : null) as SegmentedPicker

                objectName: "segment" + index
                group: owner !== null ? owner.choices : null
                order: index
                selected: owner !== null && index === owner.currentIndex
                title: segment.modelData
                implicitWidth: label.implicitWidth + 2 * Theme.spacingLarge
                height: parent ? parent.height : 0
                radius: Theme.radiusSmallButton - 1
                color: selected ? Theme.alpha(Theme.selection, 0.96) : Theme.clear
                onChosen: {
                    if (segment.owner !== null)
                        segment.owner.activated(segment.index)
                }

                Text {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData
                    color: segment.selected ? Theme.onAccent : Theme.muted
                    font.pixelSize: Theme.fontLabel
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }

                TapHandler {
                    onTapped: segment.choose()
                }
            }
        }
    }
}
