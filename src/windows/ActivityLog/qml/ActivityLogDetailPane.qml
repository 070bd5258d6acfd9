// The right-hand pane of the Activity Log: nothing selected says so; an error shows its card, a
// run that did not finish its card, both scrolling; any other run its sections, stacked in the
// heights the model shares out, with a grip between two sections that moves height from one to
// the other. A click that no control takes ends the editing of the result; the edit stays.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: pane

    required property ActivityLogDetailModel model

    color: Theme.activityLogWindow

    Binding {
        target: pane.model
        property: "paneHeight"
        value: pane.height
    }

    // Only an editable text gives up the keyboard; a selectable one keeps it.
    function endEditing() {
        const editor = pane.Window.activeFocusItem as TextEdit
        if (editor !== null && !editor.readOnly)
            pane.forceActiveFocus()
    }

    TapHandler {
        onTapped: pane.endEditing()
    }

    Column {
        objectName: "emptyDetail"
        anchors.centerIn: parent
        visible: pane.model.content === ActivityLogDetailModel.Empty
        spacing: Theme.spacingMedium

        Text {
            text: "No activity yet"
            color: Theme.activityLogText
            font.pixelSize: Theme.activityLogEmptyTitleFont
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Text {
            text: "Run any helper to see source, prompt, and result here."
            color: Theme.activityLogSecondaryText
            font.pixelSize: Theme.fontCallout
            textFormat: Text.PlainText
        }
    }

    // The cards, and the sections when the pane is too short for all of them at their least.
    Flickable {
        id: scroller
        objectName: "detailScroller"
        anchors.fill: parent
        readonly property bool showsCard: pane.model.content === ActivityLogDetailModel.ErrorCard
                                          || pane.model.content === ActivityLogDetailModel.InterruptedCard
        visible: scroller.showsCard || (pane.model.content === ActivityLogDetailModel.Sections && pane.model.sectionsScroll)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: scrolled.height + 2 * Theme.activityLogDetailInset
        Basic.ScrollBar.vertical: Basic.ScrollBar {
            policy: scroller.contentHeight > scroller.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
        }

        TapHandler {
            onTapped: pane.endEditing()
        }

        Item {
            id: scrolled
            x: Theme.activityLogDetailInset
            y: Theme.activityLogDetailInset
            width: scroller.width - 2 * Theme.activityLogDetailInset
            height: errorCard.visible ? errorCard.height
                  : interruptedCard.visible ? interruptedCard.height
                  : scroller.visible ? stack.implicitHeight : 0

            ActivityLogErrorCard {
                id: errorCard
                objectName: "errorCard"
                width: scrolled.width
                visible: pane.model.content === ActivityLogDetailModel.ErrorCard
                model: pane.model
                attemptedInput: pane.model.attemptedInput
                message: pane.model.errorMessage
                onCopyMessage: pane.model.triggerAction("copyError")
            }
            ActivityLogInterruptedCard {
                id: interruptedCard
                objectName: "interruptedCard"
                width: scrolled.width
                visible: pane.model.content === ActivityLogDetailModel.InterruptedCard
                model: pane.model
            }
        }
    }

    ActivityLogDetailStack {
        id: stack
        objectName: "detailSections"
        // Inside the scroller while it scrolls, in the pane itself otherwise.
        parent: pane.model.sectionsScroll ? scrolled : pane
        x: pane.model.sectionsScroll ? 0 : Theme.activityLogDetailInset
        y: pane.model.sectionsScroll ? 0 : Theme.activityLogDetailInset
        width: pane.width - 2 * Theme.activityLogDetailInset
        visible: pane.model.content === ActivityLogDetailModel.Sections
        model: pane.model
    }

    ActivityLogRunPromptPopover {
        model: pane.model
        anchor: stack.visible ? stack.runPromptAnchor : null
    }
}
