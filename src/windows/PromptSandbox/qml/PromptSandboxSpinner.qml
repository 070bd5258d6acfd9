// The small indeterminate progress beside "Saving...": a faint ring with a dot running round it,
// turning only while it is shown.
import QtQuick
import Quillmot.Ui

Item {
    id: spinner

    property color color: Theme.promptSandboxText

    implicitWidth: Theme.iconSmall
    implicitHeight: Theme.iconSmall

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.clear
        border.color: Theme.alpha(spinner.color, 0.3)
        border.width: Theme.focusBorder
    }
    Rectangle {
        width: Theme.spacingTight
        height: Theme.spacingTight
        radius: width / 2
        x: (spinner.width - width) / 2
        color: spinner.color
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: Theme.promptSandboxSpinnerMs
        loops: Animation.Infinite
        running: spinner.visible
    }
}
