// The Screenshot action's form: how it starts, and whether captures show the pointer.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: form

    required property HelperEditFormModel model

    spacing: Theme.helperEditCaptureRowSpacing

    HelperSectionCard {
        Layout.fillWidth: true
        title: "DEFAULT INPUT"

        HelperSegmentedPicker {
            objectName: "captureInputPicker"
            // Two choices as wide as a column of the other forms, not the whole window.
            Layout.preferredWidth: Math.max(0, (form.width - Theme.helperEditColumnGap) / 2)
            Accessible.name: "Default input"
            titles: ["Voice", "Keyboard"]
            currentIndex: form.model.captureInputIndex
            onActivated: index => form.model.chooseCaptureInput(index)
        }
    }

    HelperSectionCard {
        Layout.fillWidth: true
        title: "SCREENSHOT"

        Toggle {
            objectName: "includeCursor"
            leftPadding: 0
            text: "Include cursor in captures"
            checked: form.model.includeCursor
            onToggled: form.model.setIncludeCursor(checked)
        }
        ReadableText {
            Layout.fillWidth: true
            text: "Screenshot is a system action. It can be configured here but cannot be deleted or duplicated."
            color: Theme.muted
            font.pixelSize: Theme.fontLabel
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    Item {
        Layout.fillHeight: true
    }
}
