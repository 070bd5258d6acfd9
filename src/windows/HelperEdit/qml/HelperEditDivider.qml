// The line between two rows of the helper edit form, across its whole width.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui

Rectangle {
    Layout.fillWidth: true
    implicitHeight: Theme.borderWidth
    color: Theme.helperLine
    opacity: Theme.helperEditDividerOpacity
}
