// The dictionary window's page: a note on what the dictionary does, the actions (Add word,
// Import…, Export…), the list of words with its header, and the count. The word sheet opens over a
// dimmed page; the banner lies over both at the top.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property DictionaryEditorModel model

    color: Theme.windowBackground
    clip: true

    // Whether the keyboard was in the word list when it last moved outside the sheet: the sheet
    // opens with the model, before it takes the keyboard.
    property bool keyboardInList: false
    Connections {
        target: wordRows
        function onActiveFocusChanged() {
            if (!root.model.sheetVisible)
                root.keyboardInList = wordRows.activeFocus
        }
    }

    // The last word deleted from the keyboard takes the list away: the keyboard goes on from "Add word".
    Connections {
        target: root.model
        function onEntriesChanged() {
            if (root.model.entryCount === 0 && !root.model.sheetVisible)
                addButton.forceActiveFocus()
        }
    }

    Column {
        id: content
        x: Theme.dictionaryPageMargin
        y: Theme.dictionaryPageMargin
        width: root.width - 2 * Theme.dictionaryPageMargin
        spacing: Theme.spacingSection
        // The sheet is modal: Tab stays in it instead of walking the page hidden under it.
        enabled: !root.model.sheetVisible

        DictionaryInfoCallout {
            width: content.width
            paragraphs: ["Allows you to improve dictation by defining word pairs or fixing transcribed mistakes.",
                "Use Add word to create entries, and Import\u2026 / Export\u2026 to move your list between devices. The table below shows how each entry will be applied."]
            emphasized: ["Add word", "Import\u2026", "Export\u2026"]
        }

        Item {
            width: content.width
            implicitHeight: addButton.implicitHeight

            Button {
                id: addButton
                objectName: "addWordButton"
                // The window opens with the caret here, so Space adds a word straight away; a sheet
                // asked for from the word list gives the keyboard back there.
                focus: !root.model.sheetVisible && !root.keyboardInList
                accent: true
                symbol: "plus"
                text: "Add word"
                enabled: root.model.canAddEntry
                onClicked: root.model.presentAddSheet()
            }
            Row {
                anchors.right: parent.right
                spacing: Theme.spacingMedium

                Button {
                    objectName: "importButton"
                    text: "Import\u2026"
                    onClicked: root.model.importDictionary()
                }
                Button {
                    objectName: "exportButton"
                    text: "Export\u2026"
                    onClicked: root.model.exportDictionary()
                }
            }
        }

        Rectangle {
            id: listCard
            objectName: "wordList"
            width: content.width
            implicitHeight: listColumn.implicitHeight
            height: implicitHeight
            radius: Theme.radiusField
            color: Theme.dictionaryCard
            clip: true

            Column {
                id: listColumn
                width: parent.width

                Rectangle {
                    width: parent.width
                    implicitHeight: fromTitle.implicitHeight + 2 * Theme.spacingLarge
                    radius: listCard.radius
                    color: Theme.dictionaryField

                    // Square lower corners under the card's rounded top.
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: parent.radius
                        color: parent.color
                    }
                    ReadableText {
                        id: fromTitle
                        x: Theme.spacingSection
                        width: Theme.dictionaryFromColumnWidth
                        anchors.verticalCenter: parent.verticalCenter
                        text: "From"
                        color: Theme.muted
                        font.pixelSize: Theme.fontFootnote
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                    ReadableText {
                        anchors.left: fromTitle.right
                        anchors.leftMargin: Theme.spacingCard
                        anchors.verticalCenter: parent.verticalCenter
                        text: "To"
                        color: Theme.muted
                        font.pixelSize: Theme.fontFootnote
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                }

                Rectangle {
                    width: parent.width
                    height: Theme.borderWidth
                    color: Theme.dictionaryLine
                }

                ReadableText {
                    objectName: "emptyList"
                    visible: root.model.entryCount === 0
                    width: parent.width
                    height: Theme.dictionaryListHeight
                    leftPadding: Theme.spacingSection
                    rightPadding: Theme.spacingSection
                    topPadding: Theme.dictionaryInset
                    text: "No dictionary words yet."
                    color: Theme.muted
                    font.pixelSize: Theme.fontBody
                    textFormat: Text.PlainText
                }

                DictionaryWordList {
                    id: wordRows
                    objectName: "wordRows"
                    visible: root.model.entryCount > 0
                    width: parent.width
                    height: Theme.dictionaryListHeight
                    editor: root.model
                }
            }

            // The outline over the rows, so that a hovered row's fill stays inside it.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.clear
                border.width: Theme.borderWidth
                border.color: Theme.dictionaryLine
            }
        }

        ReadableText {
            objectName: "entryCount"
            width: content.width
            text: root.model.entryCountLabel
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            font.weight: Font.Medium
            textFormat: Text.PlainText
        }
    }

    // The word sheet over the dimmed page; a click on the page beside it closes it unsaved.
    Rectangle {
        id: overlay
        anchors.fill: parent
        visible: root.model.sheetVisible
        color: Theme.alpha(Theme.shade, 0.22)
        // Back where the sheet was asked for once it has gone (the word list, for a word's Return or
        // Edit; else "Add word"), so the keyboard goes on from there.
        onVisibleChanged: {
            if (visible)
                return
            if (root.keyboardInList && wordRows.visible)
                wordRows.forceActiveFocus(Qt.OtherFocusReason)
            else
                addButton.forceActiveFocus()
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.model.cancelSheet()
        }
        DictionaryEntrySheet {
            objectName: "wordSheet"
            anchors.centerIn: parent
            width: Math.min(Theme.dictionarySheetWidth, parent.width - 2 * Theme.dictionaryPageMargin)
            model: root.model
        }
    }

    DictionaryBanner {
        objectName: "banner"
        anchors.top: parent.top
        anchors.topMargin: Theme.spacingCard
        anchors.left: parent.left
        anchors.leftMargin: Theme.dictionaryPageMargin
        anchors.right: parent.right
        anchors.rightMargin: Theme.dictionaryPageMargin
        visible: root.model.bannerVisible
        title: root.model.bannerTitle
        detail: root.model.bannerDetail
        onDismissed: root.model.dismissBanner()
    }
}
