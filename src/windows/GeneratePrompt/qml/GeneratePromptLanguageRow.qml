// The language switch of the Generate Prompt window: its title and hint, then the switch at the
// right. It stays usable while a request runs; that request keeps the language it started with.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

RowLayout {
    id: row

    required property GeneratePromptFlowModel model

    spacing: Theme.spacingCard

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingHair

        ReadableText {
            Layout.fillWidth: true
            text: "Translate Everything to English"
            color: Theme.text
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        // One line: it shrinks a little before it is cut.
        ReadableText {
            objectName: "languageHint"
            Layout.fillWidth: true
            text: "Turn this off to keep generated text in the same language as your input"
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.floor(Theme.fontLabel * Theme.generatePromptHintLeastScale)
            maximumLineCount: 1
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }

    Toggle {
        objectName: "translateToggle"
        // Its right edge in line with the editor's.
        rightPadding: 0
        Accessible.name: "Translate Everything to English"
        checked: row.model.translateToEnglish
        onToggled: row.model.setTranslateToEnglish(checked)
    }
}
