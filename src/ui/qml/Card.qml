// A group of related content on a plate of its own, inside a window or a panel.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: card

    default property alias content: inner.data
    property int padding: Theme.spacingSection

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding
    radius: Theme.radiusCard
    color: Theme.alpha(Theme.button, 0.58)
    border.color: Theme.line
    border.width: Theme.borderWidth

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
