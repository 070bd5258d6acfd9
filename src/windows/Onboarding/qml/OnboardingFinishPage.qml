// The last page: setup is done, the artwork beside two tips, the key to hold for dictation and
// the shortcut that opens the helpers.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: page

    required property OnboardingModel model
    required property OnboardingViewContext context

    // `text` with the characters that mean something in rich text written out.
    function escaped(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    spacing: Theme.spacingCard

    ReadableText {
        Layout.fillWidth: true
        text: "Setup is complete!"
        color: Theme.text
        font.pixelSize: Theme.fontLargeTitle
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }

    ReadableText {
        Layout.fillWidth: true
        text: "You are ready to go"
        color: Theme.muted
        font.pixelSize: Theme.onboardingKeyFont
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingMedium
        spacing: Theme.spacingSection + Theme.spacingSmall

        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            implicitHeight: Theme.onboardingArtworkHeight

            Image {
                id: artwork
                objectName: "finishArtwork"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Theme.onboardingArtworkWidth
                height: Theme.onboardingArtworkHeight
                source: page.context.finishArtworkURL
                sourceSize.width: 2 * Theme.onboardingArtworkWidth
                sourceSize.height: 2 * Theme.onboardingArtworkHeight
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                cache: false
                visible: status === Image.Ready
            }

            Rectangle {
                objectName: "finishArtworkPlaceholder"
                visible: artwork.status !== Image.Ready
                anchors.horizontalCenter: parent.horizontalCenter
                width: Theme.onboardingArtworkWidth
                height: Theme.onboardingArtworkHeight
                radius: Theme.radiusField
                color: Theme.alpha(Theme.systemGray, 0.12)

                ReadableText {
                    anchors.centerIn: parent
                    text: "Image not found"
                    color: Theme.muted
                    font.pixelSize: Theme.fontLabel
                    textFormat: Text.PlainText
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: Theme.spacingSmall
            spacing: Theme.spacingSection

            OnboardingFinishTip {
                objectName: "dictateTip"
                Layout.fillWidth: true
                text: "Hold or double-press <span style=\"color:" + Theme.selection + "; font-weight:600\">"
                      + page.escaped(page.model.testDriveInstructionKeyTitle) + "</span> to dictate"
            }
            OnboardingFinishTip {
                objectName: "helpersTip"
                Layout.fillWidth: true
                text: "Explore other helpers from the tray icon, or press\u00a0<span style=\"color:" + Theme.selection
                      + "; font-weight:700; font-size:" + Theme.fontField + "px\">"
                      + page.escaped(page.context.finishHotkeyDisplay) + "</span>"
            }
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
