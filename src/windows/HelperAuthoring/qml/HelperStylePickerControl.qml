// A helper's style: a compact button showing its symbol and a sample in its accent colour, and
// under it a popover with the colour swatches and the icon grid. A choice changes the style at
// once and leaves the popover open, so a colour and an icon can be picked in one visit; a click
// outside it, or on the button again, closes it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Basic.AbstractButton {
    id: control

    required property HelperStylePickerModel model
    readonly property color ink: Theme.helperAccentColor(control.model.accentName)
    readonly property bool showingPicker: popover.visible

    implicitWidth: Theme.helperStyleButtonWidth
    implicitHeight: Theme.helperStyleButtonHeight
    leftPadding: Theme.helperStyleButtonInset
    rightPadding: Theme.helperStyleButtonInset
    // Tab reaches it; a click leaves the keyboard where it was.
    focusPolicy: Qt.TabFocus
    // Return presses the focused control, as Space does, and goes no further.
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            control.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            control.clicked()
    }
    Accessible.name: "Style"
    Accessible.description: "Abc"
    Accessible.onPressAction: control.togglePopover()

    function togglePopover() {
        if (popover.visible)
            popover.close()
        else
            popover.open()
    }
    onClicked: control.togglePopover()

    contentItem: RowLayout {
        spacing: 0

        Item {
            Layout.preferredWidth: Theme.helperStyleSymbolWidth
            Layout.preferredHeight: Theme.helperStyleSymbolHeight

            Image {
                objectName: "styleSymbol"
                anchors.centerIn: parent
                width: Theme.helperStyleSymbol
                height: Theme.helperStyleSymbol
                sourceSize.width: Theme.helperStyleSymbol
                sourceSize.height: Theme.helperStyleSymbol
                source: "image://quillmot-symbols/" + control.model.symbolName + "?weight=semibold&color="
                        + encodeURIComponent(String(control.ink))
            }
        }
        ReadableText {
            Layout.leftMargin: Theme.spacingTight
            text: "Abc"
            color: control.ink
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Item {
            Layout.fillWidth: true
        }
        Image {
            Layout.preferredWidth: Theme.helperStyleChevron
            Layout.preferredHeight: Theme.helperStyleChevron
            sourceSize.width: Theme.helperStyleChevron
            sourceSize.height: Theme.helperStyleChevron
            source: "image://quillmot-symbols/chevron.down?weight=semibold&color="
                    + encodeURIComponent(String(Theme.soft))
        }
    }

    background: Rectangle {
        radius: Theme.radiusButton
        color: Theme.alpha(control.ink, Theme.helperStyleFillOpacity)
        border.color: Theme.alpha(control.ink, Theme.helperStyleOutlineOpacity)
        border.width: Theme.borderWidth

        FocusRing {
            shown: control.activeFocus && !popover.visible
            cornerRadius: parent.radius
        }
    }

    Basic.Popup {
        id: popover
        objectName: "stylePopover"

        x: (control.width - width) / 2
        y: control.height + Theme.spacingSmall
        width: Theme.helperStylePopoverWidth
        padding: Theme.spacingCard
        // Centred under the button, but kept clear of the window's edges.
        margins: Theme.spacingMedium
        // A press on the button itself toggles the popover through its click instead.
        closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutsideParent

        background: Rectangle {
            radius: Theme.radiusCard
            color: Theme.windowBackground
            border.color: Theme.helperLine
            border.width: Theme.borderWidth
        }

        contentItem: ColumnLayout {
            spacing: Theme.spacingCard

            HelperFieldLabel {
                text: "COLOR"
            }
            HelperStyleSwatchRow {
                Layout.alignment: Qt.AlignHCenter
                model: control.model
            }
            HelperFieldLabel {
                text: "ICON"
            }
            HelperStyleIconGrid {
                Layout.alignment: Qt.AlignHCenter
                model: control.model
                ink: control.ink
            }
        }
    }
}
