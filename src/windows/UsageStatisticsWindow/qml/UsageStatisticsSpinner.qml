// The loading card's indeterminate progress: a faint ring with an arc running round it, turning
// only while it is shown.
import QtQuick
import Quillmot.Ui

Item {
    id: spinner

    implicitWidth: Theme.usageStatisticsSpinnerSize
    implicitHeight: Theme.usageStatisticsSpinnerSize
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Loading"

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.clear
        border.color: Theme.alpha(Theme.usageStatisticsTextSecondary, Theme.usageStatisticsSpinnerRingOpacity)
        border.width: Theme.usageStatisticsSpinnerLine
    }
    Rectangle {
        width: Theme.usageStatisticsSpinnerLine * 2
        height: Theme.usageStatisticsSpinnerLine * 2
        radius: width / 2
        x: (spinner.width - width) / 2
        y: Theme.usageStatisticsSpinnerLine / 2 - height / 4
        color: Theme.usageStatisticsTextSecondary
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: Theme.usageStatisticsSpinnerMs
        loops: Animation.Infinite
        running: spinner.visible
    }
}
