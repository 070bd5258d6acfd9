// The second step: the helper's prompt, written or imported from the prompt library, and whether
// the model improves it before the helper is made. A blank prompt has nothing to improve: the
// switch is off and its explanation stays hidden. Whenever the page shows, the keyboard goes to the
// prompt, however the person came (Next from the keyboard included), so no typed word is lost.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: page

    required property CreateHelperWizardModel model

    function focusPrompt() {
        if (page.visible && page.model.step === 1)
            promptEditor.area.forceActiveFocus(Qt.OtherFocusReason)
    }

    spacing: Theme.createWizardPromptSpacing
    onVisibleChanged: Qt.callLater(page.focusPrompt)
    Component.onCompleted: Qt.callLater(page.focusPrompt)

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingCard

        ReadableText {
            Accessible.role: Accessible.Heading
            text: "Helper prompt"
            color: Theme.text
            font.pixelSize: Theme.createWizardTitleFont
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Item {
            Layout.fillWidth: true
        }
        HelperPromptImportPicker {
            Layout.topMargin: Theme.createWizardImportTop
            model: page.model.importPicker
        }
    }

    Rectangle {
        objectName: "promptPlate"
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.createWizardPromptHeight
        radius: Theme.createWizardPromptRadius
        color: Theme.textBackground
        border.color: Theme.alpha(Theme.muted, 0.25)
        border.width: Theme.borderWidth

        HelperPromptTextEditor {
            id: promptEditor
            objectName: "promptEditor"
            anchors.fill: parent
            anchors.margins: Theme.spacingTight
            text: page.model.prompt
            placeholder: page.model.promptPlaceholder
            fontSize: Theme.fontBody
            autoFocus: page.model.step === 1
            onEdited: text => page.model.editPrompt(text)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingTight

        Toggle {
            id: improveSwitch
            objectName: "improveSwitch"
            text: "Improve with AI"
            Accessible.description: improveTip.text
            checked: page.model.improveWithAI
            enabled: page.model.canUseImproveWithAI
            onToggled: {
                page.model.setImproveWithAI(improveSwitch.checked)
                // The switch flipped itself; from here on it shows the model's choice again.
                improveSwitch.checked = Qt.binding(() => page.model.improveWithAI)
            }
        }
        Image {
            id: info
            objectName: "improveInfo"
            Layout.preferredWidth: Theme.fontBody
            Layout.preferredHeight: Theme.fontBody
            sourceSize.width: Theme.fontBody
            sourceSize.height: Theme.fontBody
            opacity: page.model.canUseImproveWithAI ? 1 : 0.45
            source: "image://quillmot-symbols/info.circle?color=" + encodeURIComponent(String(Theme.muted))

            HoverHandler {
                id: infoHover
            }
            HoverHint {
                id: improveTip
                objectName: "improveTip"
                placement: HoverHint.Bottom
                horizontal: HoverHint.Leading
                maxWidth: Theme.createWizardTipWidth
                lineLimit: 4
                shown: infoHover.hovered && page.model.canUseImproveWithAI
                text: "Before creating the helper, Quillmot can clean up the prompt, make the instruction more "
                      + "explicit, and keep your intent intact."
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
