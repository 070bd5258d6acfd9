// Delete in two clicks: the first arms the button, which turns red and still reads "Delete"; the
// second deletes. The page holds whether it is armed, so any other action or another selection
// disarms it.
import QtQuick
import Quillmot.Ui

ActivityLogActionButton {
    id: button

    property bool armed: false

    symbol: "trash"
    text: "Delete"
    ink: button.armed ? Theme.warning : Theme.activityLogText
    fill: button.armed ? Theme.alpha(Theme.warning, 0.16) : Theme.activityLogButton
    outline: button.armed ? Theme.alpha(Theme.warning, 0.6) : Theme.activityLogBorder
    Accessible.name: button.armed ? "Delete, click again to confirm" : "Delete"
}
