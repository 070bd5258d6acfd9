// The card that adds a word or edits one: a correct word (one field) or a misspelling (what
// dictation heard, and the word wanted). The fields edit the model's draft; nothing reaches the
// list before a submit, and a refused one keeps the card with what was typed. Return (also with
// Ctrl) submits once per press from anywhere in the card; Escape cancels.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

FocusScope {
    id: sheet

    required property DictionaryEditorModel model
    // Follows the switch, so that turning it moves the caret to the first field of that kind.
    readonly property bool misspelling: model.draftIsMisspelling

    // The first field of the kind shown takes the caret, once the fields have been laid out.
    function focusPrimaryField() {
        if (sheet.model.sheetVisible)
            Qt.callLater(() => (sheet.misspelling ? fromField : desiredField).input.forceActiveFocus())
    }

    implicitWidth: Theme.dictionarySheetWidth
    implicitHeight: card.implicitHeight
    Component.onCompleted: focusPrimaryField()
    onMisspellingChanged: focusPrimaryField()

    // Every presentation starts in the primary field.
    Connections {
        target: sheet.model
        function onSheetChanged() {
            sheet.focusPrimaryField()
        }
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            sheet.model.submitSheet()
        } else if (event.key === Qt.Key_Escape) {
            event.accepted = true
            sheet.model.cancelSheet()
        }
    }

    // A soft shadow under the card, a little lower.
    Rectangle {
        y: Theme.spacingTight
        width: card.width
        height: card.height
        radius: card.radius
        color: Theme.alpha(Theme.shade, 0.08)
    }

    Rectangle {
        id: card
        width: sheet.width
        implicitHeight: layout.implicitHeight
        height: implicitHeight
        radius: Theme.radiusCard
        color: Theme.windowBackground
        border.width: Theme.borderWidth
        border.color: Theme.dictionaryLine

        // A click that no control takes stays on the card, away from the backdrop behind it.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: layout
            width: parent.width

            Item {
                width: parent.width
                implicitHeight: title.implicitHeight + 2 * Theme.spacingLarge

                ReadableText {
                    id: title
                    objectName: "sheetTitle"
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.dictionaryInset
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.model.sheetTitle
                    color: Theme.text
                    font.pixelSize: Theme.fontField
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                IconButton {
                    objectName: "sheetClose"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.dictionaryInset - Theme.spacingTight
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "xmark"
                    hint: "Close"
                    onClicked: sheet.model.cancelSheet()
                }
            }

            Rectangle {
                width: parent.width
                height: Theme.borderWidth
                color: Theme.dictionaryLine
            }

            Column {
                x: Theme.dictionaryInset
                width: parent.width - 2 * Theme.dictionaryInset
                topPadding: Theme.spacingSection
                bottomPadding: Theme.spacingSection
                spacing: Theme.spacingCard

                DictionaryInfoCallout {
                    width: parent.width
                    paragraphs: ["Correct word sets the desired result after dictation when speech-to-text already recognizes the right word, but with the wrong spelling or capitalization. Example: \u201Cpapaya\u201D becomes \u201CPapaya\u201D.",
                        "Misspelling maps what dictation hears to the word you want. From is what speech-to-text produced; To is your desired result. Example: \u201Cquill mot\u201D becomes \u201CQuillmot\u201D."]
                    emphasized: ["Correct word", "Misspelling", "From", "To", "\u201Cpapaya\u201D", "\u201CPapaya\u201D",
                        "\u201Cquill mot\u201D", "\u201CQuillmot\u201D"]
                }

                Rectangle {
                    id: entry
                    width: parent.width
                    implicitHeight: entryColumn.implicitHeight
                    height: implicitHeight
                    radius: Theme.radiusField
                    color: Theme.dictionaryCard
                    border.width: Theme.borderWidth
                    border.color: Theme.dictionaryLine
                    clip: true

                    Column {
                        id: entryColumn
                        width: parent.width

                        Rectangle {
                            width: parent.width
                            implicitHeight: Math.max(kindTitle.implicitHeight, kind.implicitHeight) + 2 * Theme.spacingCard
                            color: Theme.dictionaryField
                            radius: Theme.radiusField

                            // Square lower corners under the rounded card's top.
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: parent.radius
                                color: parent.color
                            }
                            ReadableText {
                                id: kindTitle
                                anchors.left: parent.left
                                anchors.leftMargin: Theme.spacingSection
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Dictionary entry"
                                color: Theme.text
                                font.pixelSize: Theme.fontLabel
                                font.weight: Font.DemiBold
                                textFormat: Text.PlainText
                            }
                            Toggle {
                                id: kind
                                objectName: "misspellingToggle"
                                anchors.right: parent.right
                                anchors.rightMargin: Theme.spacingSection
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Misspelling"
                                topPadding: 0
                                bottomPadding: 0
                                font.pixelSize: Theme.fontLabel
                                font.weight: Font.Medium
                                checked: sheet.model.draftIsMisspelling
                                onToggled: sheet.model.draftIsMisspelling = checked
                            }
                        }

                        Rectangle {
                            width: parent.width
                            height: Theme.borderWidth
                            color: Theme.dictionaryLine
                        }

                        Item {
                            width: parent.width
                            implicitHeight: (sheet.misspelling ? pair.implicitHeight : desiredField.implicitHeight)
                                            + 2 * Theme.spacingCard

                            DictionaryField {
                                id: desiredField
                                objectName: "desiredWordField"
                                x: Theme.spacingSection
                                y: Theme.spacingCard
                                width: parent.width - 2 * Theme.spacingSection
                                visible: !sheet.misspelling
                                title: "Desired word"
                                text: sheet.model.draftPreferredText
                                onEdited: typed => sheet.model.draftPreferredText = typed
                            }

                            Row {
                                id: pair
                                x: Theme.spacingSection
                                y: Theme.spacingCard
                                width: parent.width - 2 * Theme.spacingSection
                                visible: sheet.misspelling
                                spacing: Theme.spacingLarge

                                readonly property real fieldWidth: (width - arrow.width - 2 * spacing) / 2

                                DictionaryField {
                                    id: fromField
                                    objectName: "fromField"
                                    width: pair.fieldWidth
                                    title: "From"
                                    text: sheet.model.draftRecognizedText
                                    onEdited: typed => sheet.model.draftRecognizedText = typed
                                }
                                Image {
                                    id: arrow
                                    y: pair.height - height - Theme.spacingLarge - Theme.spacingMedium
                                    width: Theme.iconTiny
                                    height: Theme.iconTiny
                                    sourceSize.width: Theme.iconTiny
                                    sourceSize.height: Theme.iconTiny
                                    source: "image://quillmot-symbols/arrow.right?weight=semibold&color="
                                            + encodeURIComponent(String(Theme.soft))
                                }
                                DictionaryField {
                                    id: toField
                                    objectName: "toField"
                                    width: pair.fieldWidth
                                    title: "To"
                                    text: sheet.model.draftPreferredText
                                    onEdited: typed => sheet.model.draftPreferredText = typed
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: Theme.borderWidth
                color: Theme.dictionaryLine
            }

            Item {
                width: parent.width
                implicitHeight: primary.implicitHeight + 2 * Theme.spacingLarge

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.dictionaryInset
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacingMedium

                    Button {
                        objectName: "cancelButton"
                        text: "Cancel"
                        onClicked: sheet.model.cancelSheet()
                    }
                    Button {
                        id: primary
                        objectName: "submitButton"
                        accent: true
                        isDefault: true
                        text: sheet.model.sheetSubmitTitle
                        enabled: sheet.model.canSubmitSheet
                        onClicked: sheet.model.submitSheet()
                    }
                }
            }
        }
    }
}
