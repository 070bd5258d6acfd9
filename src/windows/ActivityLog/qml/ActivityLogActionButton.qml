// The button of a detail section's header and of a card: a symbol and a one-line title on the
// Activity Log's rounded plate.
import QtQuick
import Quillmot.Ui

ActivityLogPillButton {
    font.pixelSize: Theme.fontLabel
}
