// The entries that match, under their day titles, as cards; "Load more" after the last one while
// more entries match. The rows reach the model through their view, the list the attached
// property names.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

ListView {
    id: list

    required property ActivityLogModel log

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // A day title's own top padding makes up the rest of the list's inset.
    topMargin: Theme.spacingLarge
    bottomMargin: Theme.spacingCard
    spacing: Theme.spacingMedium
    model: list.log.visibleEntries

    // The card of the entry named takes the keyboard, shown by its ring.
    signal focusRequested(string entryID)

    // Gives the keyboard to the selected entry's card, scrolled into view; false when no entry is
    // selected.
    function focusSelectedEntry(): bool {
        const row = list.log.selectedRow
        if (row < 0 || row >= list.count)
            return false
        list.positionViewAtIndex(row, ListView.Contain)
        list.focusRequested(list.log.selectedID)
        const focused = list.Window.activeFocusItem
        return focused !== null && focused.objectName === "entryCard"
    }
    // Shown whenever the list is longer than its pane, so it is plain that more lies below.
    Basic.ScrollBar.vertical: Basic.ScrollBar {
        policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
    }

    // Each row draws its own day title above its card when it starts a day's group. A list
    // section would be laid out once per delegate and keep its title when a row's day changes in
    // place (a search, a new day), putting today's runs under an older title.
    delegate: Column {
        id: slot

        required property string entryID
        required property string dayTitle
        required property bool startsDayGroup
        required property string snippet
        required property string metaText
        required property bool isError
        required property string timeText
        required property string symbolName
        required property string symbolTone
        readonly property ActivityLogEntryList view: slot.ListView.view as ActivityLogEntryList

        width: slot.view ? slot.view.width : 0

        Text {
            objectName: "dayTitle"
            visible: slot.startsDayGroup
            x: Theme.spacingCard
            width: slot.width - 2 * Theme.spacingCard
            // The gap between two groups is a little wider than between two cards.
            topPadding: Theme.spacingHair
            bottomPadding: Theme.spacingMedium
            leftPadding: Theme.spacingTight
            rightPadding: Theme.spacingTight
            text: slot.dayTitle
            color: Theme.activityLogSecondaryText
            font.pixelSize: Theme.fontLabel
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: slot.dayTitle
        }
        ActivityLogEntryCard {
            id: card
            objectName: "entryCard"

            x: Theme.spacingCard
            width: slot.width - 2 * Theme.spacingCard
            symbol: slot.symbolName
            symbolColor: Theme.activityLogTone(slot.symbolTone)
            summary: slot.snippet
            meta: slot.metaText
            metaIsError: slot.isError
            time: slot.timeText
            selected: slot.view !== null && slot.view.log.selectedID === slot.entryID
            onClicked: slot.view.log.selectEntry(slot.entryID)

            Connections {
                target: slot.view
                function onFocusRequested(entryID: string) {
                    if (entryID === slot.entryID)
                        card.forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }
    }

    footer: Item {
        id: foot

        readonly property ActivityLogEntryList view: foot.ListView.view as ActivityLogEntryList
        readonly property bool shown: foot.view !== null && foot.view.log.canLoadMoreEntries

        width: foot.view ? foot.view.width : 0
        height: foot.shown ? loadMore.height + Theme.spacingLarge + Theme.spacingSmall : 0

        ActivityLogPillButton {
            id: loadMore
            objectName: "loadMoreButton"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            visible: foot.shown
            text: "Load more"
            font.weight: Font.DemiBold
            onClicked: foot.view.log.loadMoreEntries()
        }
    }
}
