// The choices of one radio or card group, in the order the arrows walk them. The group is a single
// Tab stop, at the chosen choice (the first while none is), and an arrow moves the choice and the
// focus together, as a desktop's radio buttons do: the choice the person looks at is always the
// one Return then confirms. A RadioChoice joins by naming its group.
import QtQuick

QtObject {
    id: group

    // The one choice Tab stops at; none while every choice is disabled.
    property Item tabStop: null
    // The choices by their `order`.
    property var members: []

    function join(choice) {
        const joined = group.members.filter(member => member !== choice).concat([choice])
        joined.sort((a, b) => a.order - b.order)
        group.members = joined
        group.refresh()
    }

    function leave(choice) {
        group.members = group.members.filter(member => member !== choice)
        // A choice let go while it has the keyboard stays a Tab stop till it is gone.
        if (choice.activeFocus)
            Qt.callLater(group.refresh)
        else
            group.refresh()
    }

    // Qt keeps a focused item a Tab stop, so the focus goes with the choice before the Tab stop
    // does: a click or a screen reader's press on another choice takes the keyboard there too.
    function refresh() {
        const open = group.members.filter(member => member.enabled)
        const chosen = open.find(member => member.selected)
        const focused = group.members.find(member => member.activeFocus)
        if (chosen !== undefined) {
            if (focused !== undefined && focused !== chosen)
                chosen.forceActiveFocus(Qt.OtherFocusReason)
            group.tabStop = chosen
        } else {
            group.tabStop = focused !== undefined ? focused : open.length > 0 ? open[0] : null
        }
    }

    // Chooses the choice `by` places from `from` (round the ends) and gives it the focus; false
    // when there is none to move to.
    function step(from, by: int): bool {
        const open = group.members.filter(member => member.enabled && member.visible)
        const at = open.indexOf(from)
        if (at < 0 || open.length < 2)
            return false
        const next = open[(at + by + open.length) % open.length]
        next.forceActiveFocus(Qt.TabFocusReason)
        next.choose()
        return true
    }
}
