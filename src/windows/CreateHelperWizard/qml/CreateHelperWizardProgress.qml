// A small turning ring: work is under way. It turns only while shown.
import QtQuick
import Quillmot.Ui

Item {
    id: progress

    objectName: "progress"
    width: Theme.createWizardProgressSize
    height: Theme.createWizardProgressSize

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.clear
        border.color: Theme.alpha(Theme.onAccent, 0.35)
        border.width: Theme.focusBorder
    }
    Rectangle {
        id: dot
        width: Theme.spacingTight
        height: Theme.spacingTight
        radius: Theme.spacingHair
        x: (progress.width - width) / 2
        y: 0
        color: Theme.onAccent
        transformOrigin: Item.Center
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: Theme.createWizardProgressMs
        loops: Animation.Infinite
        running: progress.visible
    }
}
