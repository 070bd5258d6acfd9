// The About section: the running build, the update check and a feedback mail.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

SettingsSection {
    id: section

    required property SettingsModel model

    title: "About Quillmot"
    subtitle: "App identity, release metadata, and feedback"

    ValueRow {
        width: parent.width
        title: "Version"
        detail: "App version"

        Row {
            spacing: Theme.spacingLarge

            Button {
                anchors.verticalCenter: parent.verticalCenter
                text: section.model.updateActionTitle
                // Tab reaches it; a click leaves the focus where it was.
                focusPolicy: Qt.TabFocus
                onClicked: section.model.checkForUpdates()
            }
            ReadableText {
                anchors.verticalCenter: parent.verticalCenter
                text: section.model.versionText
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
                textFormat: Text.PlainText
            }
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Build"
        detail: "Build number and commit ID"

        ReadableText {
            text: section.model.buildText
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            textFormat: Text.PlainText
        }
    }

    SettingsDivider { }

    ValueRow {
        width: parent.width
        title: "Feedback"
        detail: "Send suggestions and diagnostics"

        Button {
            text: "Email Feedback"
            focusPolicy: Qt.TabFocus
            onClicked: section.model.emailFeedback()
        }
    }
}
