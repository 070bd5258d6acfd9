// One row of the library list, as the model flattened it: a category's header (a click opens or
// closes it) or a template's card (a click puts its prompt in), the cards under an open category
// set in from the leading edge. The list hands the clicks to the model.
import QtQuick
import Quillmot.Ui

Item {
    id: row

    required property string kind
    required property string key
    required property string categoryID
    required property string title
    required property int templateCount
    required property bool expanded
    required property string templateID
    required property string categoryTitle
    required property bool showCategory
    required property string preview
    required property list<string> tags
    required property bool hasTags
    required property bool selected
    readonly property bool isCard: row.kind === "template"
    // Whether the row's button has the keyboard.
    readonly property bool hasKeyboard: row.isCard ? card.activeFocus : header.activeFocus

    // A click on the category's header, and on the template's card.
    signal toggled
    signal chosen

    implicitHeight: row.isCard ? card.implicitHeight : header.implicitHeight

    // The row's button takes the keyboard, its ring shown for a `reason` of the keyboard's own.
    function takeKeyboard(reason: int) {
        (row.isCard ? card : header).forceActiveFocus(reason)
    }

    PromptSandboxCategoryRow {
        id: header
        objectName: "categoryRow"
        width: row.width
        visible: !row.isCard
        title: row.title
        count: row.templateCount
        expanded: row.expanded
        onClicked: row.toggled()
    }

    PromptSandboxTemplateCard {
        id: card
        objectName: "templateCard"
        // Under its open category a card steps in; in a search's results it does not.
        x: row.showCategory ? 0 : Theme.promptSandboxInset
        width: row.width - card.x
        visible: row.isCard
        text: row.title
        categoryTitle: row.showCategory ? row.categoryTitle : ""
        preview: row.preview
        tags: row.tags
        hasTags: row.hasTags
        selected: row.selected
        onClicked: row.chosen()
    }
}
