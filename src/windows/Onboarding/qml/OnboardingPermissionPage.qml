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
    // The least space above the buttons, and between the two.
    property int actionSpace: Theme.spacingSection
    property int buttonSpacing: Theme.spacingMedium
    // The status card: shown when `statusDetail` is not empty.
    property string statusSymbol
    property string statusDetail
    property bool statusSuccess: false
    property list<string> paragraphs

    signal actionRequested
    signal skipRequested

    spacing: Theme.spacingCard

    RowLayout {
        Layout.fillWidth: true

        Text {
            Layout.fillWidth: true
            text: page.title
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

            Text {
                id: chipText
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

    Item {
        visible: !page.granted
        Layout.fillHeight: true
        Layout.minimumHeight: page.actionSpace
    }

    ColumnLayout {
        objectName: "actions"
        visible: !page.granted
        Layout.fillWidth: true
        // A lone button keeps a little air of its own around it.
        Layout.topMargin: page.skippable ? 0 : Theme.spacingMedium
        Layout.bottomMargin: page.skippable ? 0 : Theme.spacingSmall
        spacing: page.buttonSpacing

        OnboardingCallToAction {
            objectName: "callToAction"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.onboardingCallToActionWidth
            Layout.preferredHeight: Theme.onboardingCallToActionHeight
            text: page.actionTitle
            onClicked: page.actionRequested()
        }
        Button {
            objectName: "skipButton"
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
        Layout.topMargin: Theme.spacingSection + Theme.spacingSmall
        symbol: page.statusSymbol
        detail: page.statusDetail
        success: page.statusSuccess
    }

    Item {
        Layout.fillHeight: true
        Layout.minimumHeight: Theme.spacingSection
    }

    OnboardingInfoCard {
        Layout.fillWidth: true
        Layout.rightMargin: -Theme.spacingMedium
        paragraphs: page.paragraphs
    }
}
