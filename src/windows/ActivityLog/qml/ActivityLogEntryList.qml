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
    // Shown whenever the list is longer than its pane, so it is plain that more lies below.
    Basic.ScrollBar.vertical: Basic.ScrollBar {
        policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
    }

    section.property: "dayTitle"
    section.delegate: Text {
        required property string section

        x: Theme.spacingCard
        width: parent ? parent.width - 2 * Theme.spacingCard : implicitWidth
        // The gap between two groups is a little wider than between two cards.
        topPadding: Theme.spacingHair
        bottomPadding: Theme.spacingMedium
        leftPadding: Theme.spacingTight
        rightPadding: Theme.spacingTight
        text: section
        color: Theme.activityLogSecondaryText
        font.pixelSize: Theme.fontLabel
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }

    delegate: ActivityLogEntryCard {
        id: card
        objectName: "entryCard"

        required property string entryID
        required property string snippet
        required property string metaText
        required property bool isError
        required property string timeText
        required property string symbolName
        required property string symbolTone
        readonly property ActivityLogEntryList view: card.ListView.view as ActivityLogEntryList

        x: Theme.spacingCard
        width: card.view ? card.view.width - 2 * Theme.spacingCard : implicitWidth
        symbol: card.symbolName
        symbolColor: Theme.activityLogTone(card.symbolTone)
        summary: card.snippet
        meta: card.metaText
        metaIsError: card.isError
        time: card.timeText
        selected: card.view !== null && card.view.log.selectedID === card.entryID
        onClicked: card.view.log.selectEntry(card.entryID)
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
