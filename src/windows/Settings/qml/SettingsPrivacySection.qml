// The Security & Privacy section: how Quillmot handles the user's data, in fixed text, and a link
// to the AI provider's documentation on API data use.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model

    title: "Security & Privacy"
    subtitle: "How Quillmot handles your data"

    Column {
        width: parent.width
        padding: Theme.spacingSection
        spacing: Theme.spacingSection + Theme.spacingTight

        readonly property real textWidth: width - 2 * padding

        ReadableText {
            width: parent.textWidth
            text: "Quillmot is a local desktop utility. We do not run a cloud service for your helper content, we do not train models on your data, and we do not use your content for our own commercial purposes."
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        SettingsPrivacyTopic {
            width: parent.textWidth
            title: "Your data stays on your computer"
            paragraphs: ["Quillmot stores app data locally. Optional Activity Log entries and debug logs are also written only on your computer. Quillmot does not upload this content to Quillmot servers \u2014 there are none for your helper content."]
            bulletPoints: ["Settings, helpers, and your prompt library",
                "Your OpenAI API key, stored encrypted and kept separate from settings",
                "Activity Log entries, according to the retention setting in System",
                "Local debug logs, temporary voice recordings, and generated outputs"]
        }
        SettingsPrivacyTopic {
            width: parent.textWidth
            title: "No built-in analytics"
            paragraphs: ["Quillmot currently includes no analytics or telemetry for measuring how you use the app, for product diagnostics, or for any other purpose.",
                "The app may check for updates through the built-in updater, which contacts the update feed only \u2014 not a user-behavior analytics system."]
        }
        SettingsPrivacyTopic {
            width: parent.textWidth
            title: "When you use your OpenAI API key"
            paragraphs: ["When you run a helper, Quillmot sends the necessary input directly to OpenAI using your stored API key. That request does not pass through Quillmot servers.",
                "To the best of our understanding, OpenAI does not keep ChatGPT-style conversation history for API requests like the ones Quillmot sends. OpenAI states that API customer data is not used to train models by default. OpenAI may retain API inputs and outputs for a limited period for abuse monitoring unless your account has a separate Zero Data Retention arrangement. Quillmot does not control OpenAI's policies."]
        }
        SettingsPrivacyTopic {
            width: parent.textWidth
            title: "How a helper run is processed"
            bulletPoints: ["You trigger a helper with selected text, typed input, or recorded audio.",
                "Quillmot prepares the input locally on your computer.",
                "Quillmot sends the necessary payload to OpenAI using your API key.",
                "OpenAI returns the result, and Quillmot delivers it locally \u2014 for example through the clipboard, a popup, or a saved output file.",
                "An Activity Log entry may be saved locally according to your System retention setting.",
                "Quillmot does not send helper content to any other third-party service."]
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "OpenAI API data controls"
        detail: "Official OpenAI documentation on API data use"

        Button {
            text: "View documentation"
            // Tab reaches it; a click leaves the focus where it was.
            focusPolicy: Qt.TabFocus
            onClicked: section.model.openDataControlsDocumentation()
        }
    }
}
