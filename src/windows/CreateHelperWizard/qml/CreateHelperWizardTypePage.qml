// The first step: what kind of helper to make. Transform, Dictate and Universal in a row, and
// Assistant alone below them, as wide as one card of the row above. The four are one radio group.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: page

    required property CreateHelperWizardModel model
    readonly property real cardWidth: Math.max(0, (page.width - 2 * Theme.createWizardTypeCardGap) / 3)

    spacing: Theme.createWizardTypeSpacing
    // Whenever the page shows (the window opening on it, Back), the keyboard goes to the chosen
    // card, so the arrows move the choice at once and nothing is left without the focus.
    onVisibleChanged: Qt.callLater(page.focusChoice)
    Component.onCompleted: Qt.callLater(page.focusChoice)

    function focusChoice() {
        if (page.visible && page.model.step === 0 && types.tabStop !== null)
            types.tabStop.forceActiveFocus(Qt.OtherFocusReason)
    }

    ChoiceGroup {
        id: types
    }

    ReadableText {
        Accessible.role: Accessible.Heading
        text: "Choose helper type"
        color: Theme.text
        font.pixelSize: Theme.createWizardTitleFont
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.createWizardSetupSpacing

        CreateHelperWizardTypeSection {
            Layout.fillWidth: true
            title: "Text & Dictate"

            CreateHelperWizardTypeCard {
                width: page.cardWidth
                kind: "transform"
                group: types
                order: 0
                title: "Transform"
                subtitle: "Transform selected text with your prompt"
                symbol: "arrow.right"
                selected: page.model.selectedCard === 0
                onChosen: page.model.chooseType(0)
            }
            CreateHelperWizardTypeCard {
                width: page.cardWidth
                kind: "dictate"
                group: types
                order: 1
                title: "Dictate"
                subtitle: "Dictate text and refine it with your prompt"
                symbol: "mic.fill"
                selected: page.model.selectedCard === 1
                onChosen: page.model.chooseType(1)
            }
            CreateHelperWizardTypeCard {
                width: page.cardWidth
                kind: "universal"
                group: types
                order: 2
                title: "Universal"
                subtitle: "Auto-detects selected text or starts dictation"
                symbol: "wand.and.stars"
                selected: page.model.selectedCard === 2
                onChosen: page.model.chooseType(2)
            }
        }

        CreateHelperWizardTypeSection {
            Layout.fillWidth: true
            title: "Conversation"

            CreateHelperWizardTypeCard {
                width: page.cardWidth
                kind: "assistant"
                group: types
                order: 3
                title: "Assistant"
                subtitle: "Quick answers with text or pictures"
                symbol: "sparkles"
                selected: page.model.selectedCard === 3
                onChosen: page.model.chooseType(3)
            }
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
