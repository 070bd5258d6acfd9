// One choice of a radio or card group (a ChoiceGroup): a radio button for a screen reader, named by
// its title and chosen by its press. The keyboard reaches the group once, at the chosen choice;
// the arrows move the choice and the focus together and Space picks, while Return goes on to the
// window's default button with the choice the person sees. Its focus ring stands well outside it,
// in the text's colour, so it never reads as the accent outline or fill of the chosen choice.
// The owner draws the choice and hears `chosen`; a click chooses through `choose` too.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: choice

    property ChoiceGroup group: null
    // The place in the group the arrows follow.
    property int order: 0
    property bool selected: false
    property string title
    // The corner radius the focus ring follows.
    property real ringRadius: choice.radius
    // The group joined, so that a change of group leaves the old one.
    property ChoiceGroup joinedGroup: null

    signal chosen()

    function choose() {
        if (choice.enabled)
            choice.chosen()
    }

    function rejoin() {
        if (choice.joinedGroup === choice.group)
            return
        if (choice.joinedGroup !== null)
            choice.joinedGroup.leave(choice)
        choice.joinedGroup = choice.group
        if (choice.group !== null)
            choice.group.join(choice)
    }

    color: Theme.clear
    // The focused choice's ring lies over its neighbours.
    z: activeFocus ? 1 : 0
    activeFocusOnTab: choice.enabled && (choice.group === null || choice.group.tabStop === choice)
    Accessible.role: Accessible.RadioButton
    Accessible.name: choice.title
    Accessible.checkable: true
    Accessible.checked: choice.selected
    Accessible.onPressAction: choice.choose()
    Accessible.onToggleAction: choice.choose()
    Keys.onPressed: event => {
        if ((event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
            return
        if (event.key === Qt.Key_Space) {
            event.accepted = true
            choice.choose()
            return
        }
        const by = event.key === Qt.Key_Right || event.key === Qt.Key_Down ? 1
                 : event.key === Qt.Key_Left || event.key === Qt.Key_Up ? -1 : 0
        if (by !== 0 && choice.group !== null)
            event.accepted = choice.group.step(choice, by)
    }

    onGroupChanged: choice.rejoin()
    onOrderChanged: if (choice.joinedGroup !== null) choice.joinedGroup.join(choice)
    onSelectedChanged: if (choice.group !== null) choice.group.refresh()
    onEnabledChanged: if (choice.group !== null) choice.group.refresh()
    Component.onCompleted: choice.rejoin()
    Component.onDestruction: {
        if (choice.joinedGroup !== null)
            choice.joinedGroup.leave(choice)
    }

    FocusRing {
        z: 1
        shown: choice.activeFocus
        cornerRadius: choice.ringRadius
        gap: Theme.spacingLine
        border.color: Theme.text
    }
}
