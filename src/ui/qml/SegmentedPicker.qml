// One choice out of a few, shown side by side as segments (Qt Quick Controls has none). The
// picker shows `currentIndex` and reports a user's choice through `activated`; it never changes
// what it shows on its own, so the owner's value stays the one truth. Each segment is a choice of
// its own for the keyboard (Tab, then Space or Return) and for a screen reader, which names it by
// its title and presses it as a click would.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: picker

    property list<string> model
    property int currentIndex: -1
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

            Rectangle {
                id: segment

                required property int index
                required property string modelData
                // The picker, reached through the row the repeater puts a segment in before its
                // bindings run; a segment let go has none and shows unselected.
                readonly property SegmentedPicker owner: (parent ? parent.parent : null) as SegmentedPicker
                readonly property bool selected: owner !== null && index === owner.currentIndex

                objectName: "segment" + index
                implicitWidth: title.implicitWidth + 2 * Theme.spacingLarge
                height: parent ? parent.height : 0
                radius: Theme.radiusSmallButton - 1
                color: selected ? Theme.alpha(Theme.selection, 0.96) : Theme.clear
                activeFocusOnTab: owner !== null && owner.enabled
                Accessible.role: Accessible.RadioButton
                Accessible.name: segment.modelData
                Accessible.checkable: true
                Accessible.checked: segment.selected
                Accessible.onPressAction: segment.choose()
                Accessible.onToggleAction: segment.choose()
                Keys.onSpacePressed: segment.choose()
                Keys.onReturnPressed: segment.choose()
                Keys.onEnterPressed: segment.choose()

                function choose() {
                    if (segment.owner !== null && segment.owner.enabled)
                        segment.owner.activated(segment.index)
                }

                FocusRing {
                    shown: segment.activeFocus
                    cornerRadius: parent.radius
                }

                Text {
                    id: title
                    anchors.centerIn: parent
                    text: segment.modelData
                    color: segment.selected ? Theme.onAccent : Theme.muted
                    font.pixelSize: Theme.fontLabel
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }

                TapHandler {
                    enabled: segment.owner !== null && segment.owner.enabled
                    onTapped: segment.choose()
                }
            }
        }
    }
}
