// The Dictionary section: what the dictionary does, how many entries it holds, and the button
// that hands over to the dictionary editor.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model

    title: "Dictionary"
    subtitle: "Fix names, brands, and common transcription mistakes"

    Item {
        width: parent.width
        implicitHeight: Math.max(texts.implicitHeight, editButton.implicitHeight) + 2 * Theme.spacingCard

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: editButton.left
            anchors.rightMargin: Theme.spacingSection
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingSmall

            ReadableText {
                width: parent.width
                text: "Quillmot applies your dictionary right after transcribing speech."
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            ReadableText {
                objectName: "dictionarySummary"
                width: parent.width
                text: section.model.dictionarySummary
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }

        Button {
            id: editButton
            objectName: "editDictionaryButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            accent: true
            text: "Edit dictionary"
            // Tab reaches it; a click leaves the focus where it was.
            focusPolicy: Qt.TabFocus
            onClicked: section.model.editDictionary()
        }
    }
}
