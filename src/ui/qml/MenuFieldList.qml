// The rows of a menu field's open menu. It knows its field and the row after which the menu draws
// its dividing line, so that each row can ask for its title and whether it is the chosen one.
import QtQuick
import QtQuick.Controls.Basic as Basic

ListView {
    required property Basic.ComboBox field
    // -1 for none.
    property int dividerAfter: -1

    clip: true
    implicitHeight: contentHeight
    currentIndex: field.highlightedIndex
}
