// The plate a detail section's text or image sits on: rounder corners on top than below. Qt Quick
// rounds all four corners alike, so each half is cut from a rectangle with its own corners, and
// the outline runs on unbroken.
import QtQuick
import Quillmot.Ui

Item {
    id: surface

    property real topRadius: Theme.activityLogSurfaceRadius
    property real bottomRadius: Theme.activityLogSurfaceFootRadius
    property color color: Theme.activityLogCard
    property color borderColor: Theme.activityLogBorder

    Item {
        width: surface.width
        height: Math.ceil(surface.height / 2)
        clip: true

        Rectangle {
            width: surface.width
            height: surface.height
            radius: surface.topRadius
            color: surface.color
            border.width: Theme.borderWidth
            border.color: surface.borderColor
        }
    }
    Item {
        id: lowerHalf
        y: Math.ceil(surface.height / 2)
        width: surface.width
        height: surface.height - lowerHalf.y
        clip: true

        Rectangle {
            y: -lowerHalf.y
            width: surface.width
            height: surface.height
            radius: surface.bottomRadius
            color: surface.color
            border.width: Theme.borderWidth
            border.color: surface.borderColor
        }
    }
}
