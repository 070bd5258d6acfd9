// The plate of an editor: rounder corners on top than below. Qt Quick rounds all four corners
// alike, so each half is cut from a rectangle with its own corners and the outline runs on
// unbroken.
import QtQuick
import Quillmot.Ui

Item {
    id: shape

    property color color: Theme.promptSandboxCard
    property color borderColor: Theme.promptSandboxBorder
    property real borderWidth: Theme.borderWidth

    Item {
        width: shape.width
        height: Math.ceil(shape.height / 2)
        clip: true

        Rectangle {
            width: shape.width
            height: shape.height
            radius: Theme.promptSandboxEditorRadius
            color: shape.color
            border.width: shape.borderWidth
            border.color: shape.borderColor
        }
    }
    Item {
        id: lowerHalf
        y: Math.ceil(shape.height / 2)
        width: shape.width
        height: shape.height - lowerHalf.y
        clip: true

        Rectangle {
            y: -lowerHalf.y
            width: shape.width
            height: shape.height
            radius: Theme.promptSandboxEditorFootRadius
            color: shape.color
            border.width: shape.borderWidth
            border.color: shape.borderColor
        }
    }
}
