// The line between two rows of a settings card.
import QtQuick
import Quillmot.Ui

Rectangle {
    width: parent ? parent.width : 0
    height: Theme.borderWidth
    color: Theme.separator
}
