// The API Key step: the key in clear in a monospaced field whose outline tells the check's state
// (grey, blue while checking, green with a check mark once verified, red when refused), the Verify
// button, a link to where keys are made, and why the key is the user's own. The field takes the
// keyboard whenever the page shows, so a key can be pasted or typed at once. A refused key shows
// only in the outline; a key the service accepted but that could not be stored says why under
// the row, since the user can go no further and nothing else tells them what to mend.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: page

    required property OnboardingModel model
    required property OnboardingViewContext context
    readonly property string keyState: page.model.apiKeyState
    readonly property string saveFailureText: page.model.apiKeySaveFailure.length > 0
                                              ? "The key works, but it could not be saved: "
                                                + page.model.apiKeySaveFailure : ""
    // The check's state in words, for a screen reader: the outline and the check mark only show it.
    readonly property string keyVerdict: {
        switch (page.keyState) {
        case "checking":
            return "Checking the key"
        case "verified":
            return "Key verified"
        case "rejected":
            if (page.model.apiKeySaveFailure.length > 0)
                return page.saveFailureText
            return page.model.apiKeyRejection.length > 0 ? "Key refused: " + page.model.apiKeyRejection
                                                         : "Key refused"
        }
        return ""
    }

    // The key's field, where the keyboard goes whenever the page shows.
    readonly property Item field: keyField
    // Where the keyboard goes from Verify once the key is verified and Verify stays dimmed: on to
    // what the next Return presses (the wizard's Next).
    property Item keyboardAfterCheck

    spacing: Theme.spacingSection

    ReadableText {
        Accessible.role: Accessible.Heading
        text: "Connect your OpenAI API key"
        color: Theme.text
        font.pixelSize: Theme.fontLargeTitle
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }

    RowLayout {
        spacing: Theme.spacingLarge

        Rectangle {
            id: keyBox
            objectName: "apiKeyFieldBox"
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.onboardingKeyFieldMaxWidth
            implicitHeight: keyRow.implicitHeight + 2 * Theme.spacingLarge
            radius: Theme.radiusField
            color: Theme.textBackground
            border.width: page.keyState === "verified" ? Theme.focusBorder : Theme.borderWidth
            border.color: {
                switch (page.keyState) {
                case "checking":
                    return Theme.alpha(Theme.selection, 0.75)
                case "verified":
                    return Theme.alpha(Theme.systemGreen, 0.85)
                case "rejected":
                    return Theme.alpha(Theme.warning, 0.6)
                }
                return Theme.alpha(Theme.systemGray, 0.28)
            }

            FocusRing {
                shown: keyField.activeFocus
                cornerRadius: parent.radius
            }

            RowLayout {
                id: keyRow
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingSection
                anchors.rightMargin: Theme.spacingSection
                spacing: Theme.spacingLarge

                TextInput {
                    id: keyField
                    objectName: "apiKeyField"
                    Layout.fillWidth: true
                    text: page.model.apiKeyDraft
                    color: Theme.text
                    selectionColor: Theme.alpha(Theme.selection, 0.4)
                    selectedTextColor: Theme.text
                    font.family: "monospace"
                    font.pixelSize: Theme.fontHeadline
                    selectByMouse: true
                    clip: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "OpenAI API key"
                    Accessible.description: page.keyVerdict.length > 0 ? page.keyVerdict : "sk-..."
                    Accessible.editable: true
                    // Each edit goes to the model, which runs its edit rule; Return and leaving
                    // the field ask for a check, which the model starts only for a new key.
                    onTextEdited: page.model.apiKeyDraft = keyField.text
                    onAccepted: page.model.verifyAPIKey()
                    onActiveFocusChanged: {
                        if (!keyField.activeFocus)
                            page.model.verifyAPIKey()
                    }

                    Text {
                        anchors.fill: parent
                        visible: keyField.text.length === 0
                        text: "sk-..."
                        color: Theme.soft
                        font: keyField.font
                        textFormat: Text.PlainText
                    }
                }
                Image {
                    objectName: "apiKeyVerifiedMark"
                    visible: page.keyState === "verified"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: page.keyVerdict
                    Layout.preferredWidth: Theme.iconLarge
                    Layout.preferredHeight: Theme.iconLarge
                    sourceSize.width: Theme.iconLarge
                    sourceSize.height: Theme.iconLarge
                    source: "image://quillmot-symbols/checkmark.circle.fill?weight=semibold&color="
                            + encodeURIComponent(String(Theme.systemGreen))
                }
            }
        }

        Button {
            objectName: "verifyButton"
            // Dimmed while the check runs (started by its press, or by Tab from the field, which
            // leaving the field starts), it keeps the keyboard; a refused key turns it on again
            // with the keyboard, a verified one hands the keyboard on.
            KeyboardFocus.replacement: page.keyboardAfterCheck
            text: "Verify"
            accent: true
            Layout.minimumWidth: Theme.onboardingVerifyMinWidth
            Layout.preferredHeight: keyBox.height
            font.pixelSize: Theme.fontBody
            Accessible.description: page.keyVerdict
            enabled: page.model.canTriggerVerification
            onClicked: page.model.verifyAPIKey()
        }
    }

    // Under the field, in the red of its outline, as wide as the key row.
    RowLayout {
        objectName: "apiKeySaveFailure"
        visible: page.saveFailureText.length > 0
        Layout.fillWidth: true
        Layout.maximumWidth: Theme.onboardingKeyFieldMaxWidth + Theme.spacingLarge + Theme.onboardingVerifyMinWidth
        spacing: Theme.spacingMedium

        Image {
            Layout.alignment: Qt.AlignTop
            // Centred on the first line of a text that may wrap.
            Layout.topMargin: Math.max(0, (failureText.height / Math.max(1, failureText.lineCount) - Theme.iconSmall) / 2)
            Layout.preferredWidth: Theme.iconSmall
            Layout.preferredHeight: Theme.iconSmall
            sourceSize.width: Theme.iconSmall
            sourceSize.height: Theme.iconSmall
            source: "image://quillmot-symbols/xmark.circle.fill?weight=semibold&color="
                    + encodeURIComponent(String(Theme.warning))
        }
        ReadableText {
            id: failureText
            Layout.fillWidth: true
            text: page.saveFailureText
            color: Theme.warning
            font.pixelSize: Theme.fontBody
            wrapMode: Text.Wrap
        }
    }

    Text {
        id: keyLink
        objectName: "apiKeyLink"
        Layout.bottomMargin: Theme.spacingSmall
        text: "How to get key"
        color: Theme.selection
        font.pixelSize: Theme.fontBody
        font.underline: link.hovered || keyLink.activeFocus
        textFormat: Text.PlainText
        activeFocusOnTab: true
        Accessible.role: Accessible.Link
        Accessible.name: text
        signal followed
        onFollowed: page.context.openAPIKeyPage()
        Accessible.onPressAction: keyLink.followed()
        Keys.onSpacePressed: keyLink.followed()
        Keys.onReturnPressed: keyLink.followed()
        Keys.onEnterPressed: keyLink.followed()

        FocusRing {
            shown: keyLink.activeFocus
            cornerRadius: Theme.radiusSmallButton
        }

        HoverHandler {
            id: link
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: page.context.openAPIKeyPage()
        }
    }

    Item {
        Layout.fillHeight: true
        Layout.minimumHeight: Theme.spacingSection
    }

    OnboardingInfoCard {
        Layout.fillWidth: true
        Layout.rightMargin: -Theme.spacingMedium
        paragraphs: ["Quillmot uses AI to turn your thoughts into finished text from both voice and typed input.",
            "To deliver consistently high-quality results, we use ChatGPT as the core model behind this workflow.",
            "We follow BYOK (Bring Your Own Key): your key stays under your control, requests run in your own account context, and your setup remains private by design."]
    }
}
