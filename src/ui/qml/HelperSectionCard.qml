// A titled section of the helper forms: the title, then the content. An optional trailing item
// (a row of buttons, say) stands right after the title or at the trailing edge. The card draws
// nothing of its own: no plate, no outline, no padding.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui

ColumnLayout {
    id: card

    // Named apart from an item's own Left and Right (its transform origins).
    enum TrailingPlacement {
        TrailingAdjacent,
        TrailingRight
    }

    property string title
    property int trailingPlacement: HelperSectionCard.TrailingAdjacent
    default property alias content: body.data
    property alias trailing: trailingSlot.data

    spacing: Theme.spacingLarge

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingSmall

        HelperFieldLabel {
            text: card.title
        }
        Item {
            visible: card.trailingPlacement === HelperSectionCard.TrailingRight
            Layout.fillWidth: true
        }
        Row {
            id: trailingSlot
            objectName: "sectionTrailing"
            visible: children.length > 0
            spacing: Theme.spacingSmall
        }
        Item {
            visible: card.trailingPlacement !== HelperSectionCard.TrailingRight
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        id: body
        Layout.fillWidth: true
        // A card given more than its height (the prompt in the edit window) hands it to the content.
        Layout.fillHeight: true
        spacing: Theme.spacingLarge
    }
}
