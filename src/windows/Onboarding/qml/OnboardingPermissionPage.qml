// A setup page that asks the desktop for one thing (accessibility support, a microphone, starting
// with the session): its title with a REQUIRED or OPTIONAL chip, the large button that asks (and
// Skip where the step may be passed over) until it is granted, the step's status, and why it
// matters.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui

ColumnLayout {
    id: page

    property string title
    property string chip
    property string actionTitle
    property bool skippable: false
    // The buttons go once the step is granted.
    property bool granted: false
    // The space between the two buttons.
    property int buttonSpacing: Theme.spacingMedium
    // The status card: shown when `statusDetail` is not empty.
    property string statusSymbol
    property string statusDetail
    property bool statusSuccess: false
    property list<string> paragraphs
    // Where the keyboard goes when the buttons go with the step granted: on to what the next
    // Return should press (the wizard's Next), not back.
    property Item keyboardAfterActions
    // The button that asks for the step's permission.
    readonly property Item action: callToAction

    signal actionRequested
    signal skipRequested

    spacing: Theme.spacingCard

    RowLayout {
        Layout.fillWidth: true

        ReadableText {
            Layout.fillWidth: true
            text: page.title
            Accessible.role: Accessible.Heading
            color: Theme.text
            font.pixelSize: Theme.fontLargeTitle
            font.weight: Font.Bold
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Rectangle {
            objectName: "statusChip"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: Theme.spacingHair
            implicitWidth: chipText.implicitWidth + 2 * Theme.spacingLarge
            implicitHeight: chipText.implicitHeight + 2 * Theme.spacingIcon
            radius: height / 2
            color: Theme.clear
            border.width: Theme.borderWidth
            border.color: Theme.alpha(Theme.systemGray, 0.42)

            ReadableText {
                id: chipText
                Accessible.name: page.chip
                anchors.centerIn: parent
                text: page.chip.toUpperCase()
                color: Theme.alpha(Theme.systemGray, 0.82)
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Bold
                font.letterSpacing: Theme.chipTracking
                textFormat: Text.PlainText
            }
        }
    }

    // The free height goes to the space above the buttons and the space above the card; when a
    // message leaves little of it, both close rather than push the card off the page.
    Item {
        visible: !page.granted
        Layout.fillHeight: true
    }

    ColumnLayout {
        objectName: "actions"
        visible: !page.granted
        Layout.alignment: Qt.AlignHCenter
        // A lone button keeps a little air of its own below it (the free space is above).
        Layout.bottomMargin: page.skippable ? 0 : Theme.spacingSmall
        spacing: page.buttonSpacing

        OnboardingCallToAction {
            id: callToAction
            objectName: "callToAction"
            KeyboardFocus.replacement: page.keyboardAfterActions
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.onboardingCallToActionWidth
            Layout.preferredHeight: Theme.onboardingCallToActionHeight
            text: page.actionTitle
            onClicked: page.actionRequested()
        }
        Button {
            objectName: "skipButton"
            KeyboardFocus.replacement: page.keyboardAfterActions
            visible: page.skippable
            Layout.alignment: Qt.AlignHCenter
            Layout.minimumWidth: Theme.onboardingSkipWidth
            Layout.minimumHeight: Theme.onboardingSkipHeight
            font.pixelSize: Theme.fontBody
            text: "Skip"
            onClicked: page.skipRequested()
        }
    }

    OnboardingStatusCard {
        objectName: "statusCard"
        visible: page.statusDetail.length > 0
        Layout.fillWidth: true
        // Set apart from what is above it; a little less while the buttons still show, so that
        // a message under them leaves the page room enough.
        Layout.topMargin: page.granted ? Theme.spacingSection + Theme.spacingSmall : Theme.spacingSection
        symbol: page.statusSymbol
        detail: page.statusDetail
        success: page.statusSuccess
    }

    Item {
        Layout.fillHeight: true
    }

    OnboardingInfoCard {
        Layout.fillWidth: true
        Layout.rightMargin: -Theme.spacingMedium
        paragraphs: page.paragraphs
    }
}
