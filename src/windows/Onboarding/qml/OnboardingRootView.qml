// The setup wizard's content: the step bar on top, the current step's page in the middle, and a
// footer with Back and the primary button ("Next", "Finish setup"). The optional steps carry
// their own Skip on the page. The primary button is the window's default, pressed by Return; each
// page puts the keyboard where the next Return goes on: the key page in its field, the others on
// the primary button.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property OnboardingModel model
    required property OnboardingViewContext context

    // What the status card of a permission page shows: the step's message when there is one (with
    // the symbol of the step's state), else the step's success once it is granted, else nothing.
    readonly property bool statusSuccess: root.model.stepStatusIsSuccess
    readonly property string statusDetail: root.model.stepMessage.length > 0 ? root.model.stepMessage
                                           : root.statusSuccess ? root.model.stepStatusDetail : ""
    readonly property string statusSymbol: root.statusSuccess ? "checkmark.circle.fill" : "info.circle.fill"

    readonly property real pageWidth: pageArea.width - Theme.spacingMedium
    readonly property Item currentPage: {
        switch (root.model.currentStep) {
        case 1:
            return accessibilityPage
        case 2:
            return microphonePage
        case 3:
            return startOnLoginPage
        case 4:
            return testDrivePage
        case 5:
            return finishPage
        default:
            return apiKeyPage
        }
    }

    // Where the keyboard goes as a page opens: the key page's field; on the other pages, which
    // have nothing to type in, the default button, so that Return goes on and never back; while
    // that is off, the page's own button that asks for what the step needs.
    readonly property Item pageFocus: {
        if (root.model.currentStep === 0)
            return apiKeyPage.field
        if (primaryButton.enabled)
            return primaryButton
        switch (root.model.currentStep) {
        case 1:
            return accessibilityPage.action
        case 2:
            return microphonePage.action
        case 3:
            return startOnLoginPage.action
        }
        return null
    }

    // Back pressed from the keyboard keeps it, so that the next Return goes back further, not on
    // again; a control that holds it on a page that goes (a pressed Next, the key field) is gone
    // or stands for the page before.
    function showPage() {
        if (backButton.activeFocus && backButton.enabled)
            return
        if (root.pageFocus && root.pageFocus.visible && root.pageFocus.enabled)
            root.pageFocus.forceActiveFocus(Qt.OtherFocusReason)
    }

    color: Theme.windowBackground
    clip: true
    KeyboardFocus.first: root.pageFocus
    Component.onCompleted: Qt.callLater(root.showPage)

    Connections {
        target: root.model
        function onCurrentStepChanged() {
            Qt.callLater(root.showPage)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OnboardingStepBar {
            objectName: "stepBar"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.onboardingStepBarHeight - Theme.spacingCard - Theme.spacingLarge
            Layout.topMargin: Theme.spacingCard
            Layout.bottomMargin: Theme.spacingLarge
            Layout.leftMargin: Theme.spacingCard
            Layout.rightMargin: Theme.spacingCard
            titles: root.model.stepTitles
            completeSteps: root.model.completedSteps
            skippedSteps: {
                const skipped = root.model.skippedSteps
                return root.model.stepTitles.map((title, step) => skipped.includes(step))
            }
            currentStep: root.model.currentStep
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.borderWidth
            color: Theme.separator
        }

        // The page fills the body; one that a long message makes taller than the body scrolls
        // rather than run under the footer. The info cards reach a little past the page's right
        // edge, so the clip stands that much further out.
        Flickable {
            id: pageArea
            objectName: "pageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: Theme.onboardingPageMargin
            Layout.rightMargin: Theme.onboardingPageMargin - Theme.spacingMedium
            Layout.topMargin: Theme.onboardingPageMarginTop
            Layout.bottomMargin: Theme.onboardingPageMarginTop
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, root.currentPage.implicitHeight)
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Basic.ScrollBar.vertical: Basic.ScrollBar {
                policy: pageArea.interactive ? Basic.ScrollBar.AsNeeded : Basic.ScrollBar.AlwaysOff
            }

            OnboardingAPIKeyPage {
                id: apiKeyPage
                objectName: "apiKeyPage"
                visible: root.model.currentStep === 0
                width: root.pageWidth
                height: pageArea.contentHeight
                model: root.model
                context: root.context
                keyboardAfterCheck: primaryButton
            }

            OnboardingPermissionPage {
                id: accessibilityPage
                objectName: "accessibilityPage"
                keyboardAfterActions: primaryButton
                visible: root.model.currentStep === 1
                width: root.pageWidth
                height: pageArea.contentHeight
                title: "Turn On Accessibility Support"
                chip: "Required"
                actionTitle: "Turn on accessibility support"
                // X11 alone passes the step; the button stays until the support is on too.
                granted: root.model.accessibilityTrusted && root.model.accessibilitySupportOn
                statusSymbol: root.statusSymbol
                statusDetail: root.statusDetail
                statusSuccess: root.statusSuccess
                paragraphs: ["Hold to talk lets you press and hold a shortcut, speak naturally, and release to get a result immediately. It removes mode switching and feels like a direct voice command flow.",
                    "Autopaste returns the processed text into your active field automatically, so you avoid manual copy/paste on every run. Together these two capabilities reduce friction and save time in repetitive workflows."]
                onActionRequested: root.model.turnOnAccessibilitySupport()
            }

            OnboardingPermissionPage {
                id: microphonePage
                objectName: "microphonePage"
                keyboardAfterActions: primaryButton
                visible: root.model.currentStep === 2
                width: root.pageWidth
                height: pageArea.contentHeight
                title: "Microphone access"
                chip: "Optional"
                actionTitle: "Check again"
                skippable: true
                granted: root.model.microphoneAuthorized
                buttonSpacing: Theme.spacingMedium
                statusSymbol: root.statusSymbol
                statusDetail: root.statusDetail
                statusSuccess: root.statusSuccess
                paragraphs: ["We strongly recommend trying voice input: in real usage it often feels like magic because you can express intent faster than typing.",
                    "Quillmot processes speech into clean, ready-to-use text, which is especially helpful for drafting, rewriting, and rapid task switching."]
                onActionRequested: root.model.requestMicrophoneAccess()
                onSkipRequested: root.model.skipOptionalStep()
            }

            OnboardingPermissionPage {
                id: startOnLoginPage
                objectName: "startOnLoginPage"
                keyboardAfterActions: primaryButton
                visible: root.model.currentStep === 3
                width: root.pageWidth
                height: pageArea.contentHeight
                title: "Start Quillmot on reboot"
                chip: "Optional"
                actionTitle: "Enable"
                skippable: true
                granted: root.model.startOnLoginEnabled
                buttonSpacing: Theme.spacingCard
                statusSymbol: root.statusSymbol
                statusDetail: root.statusDetail
                statusSuccess: root.statusSuccess
                paragraphs: ["When Start on Login is enabled, Quillmot comes back automatically after restart, so your setup remains ready without extra steps.",
                    "This keeps the expected flow stable: sign in, start working, and your helpers are already available."]
                onActionRequested: root.model.enableStartOnLogin()
                onSkipRequested: root.model.skipOptionalStep()
            }

            OnboardingTestDrivePage {
                id: testDrivePage
                objectName: "testDrivePage"
                visible: root.model.currentStep === 4
                width: root.pageWidth
                height: pageArea.contentHeight
                model: root.model
            }

            OnboardingFinishPage {
                id: finishPage
                objectName: "finishPage"
                visible: root.model.currentStep === 5
                width: root.pageWidth
                height: pageArea.contentHeight
                model: root.model
                context: root.context
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.borderWidth
            color: Theme.separator
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.onboardingFooterHeight
            Layout.leftMargin: Theme.spacingSection + Theme.spacingLarge
            Layout.rightMargin: Theme.spacingSection + Theme.spacingLarge

            Button {
                id: backButton
                objectName: "backButton"
                text: "Back"
                enabled: root.model.canGoBack
                onClicked: root.model.goBack()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                id: primaryButton
                objectName: "primaryButton"
                text: root.model.primaryActionLabel
                accent: true
                isDefault: true
                enabled: !root.model.isPrimaryDisabled
                onClicked: root.model.performPrimaryAction()
            }
        }
    }
}
