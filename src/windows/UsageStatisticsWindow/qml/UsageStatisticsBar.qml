// A before/after bar: a track with a filled part that grows to its share. A new bar grows from
// empty; when the figures behind it change (its key) it moves from the length on screen, and
// when they change but the length would not, it empties and grows again so the change is seen.
// With reduced motion it takes its length at once.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: bar

    property real targetRatio
    property color tint
    property string animationKey
    property bool reduceMotion: false
    property int durationMs: 0

    property real displayedRatio: 0
    property bool hasAppeared: false

    implicitHeight: Theme.usageStatisticsBarHeight
    radius: Theme.usageStatisticsBarRadius
    color: Theme.usageStatisticsBarTrack

    // Within 0…1; what is not a number draws empty.
    function clamped(ratio: real): real {
        return Math.max(0, Math.min(1, ratio)) || 0
    }
    function grow(to: real) {
        growth.stop()
        growth.from = bar.displayedRatio
        growth.to = to
        growth.start()
    }
    function moveTo(ratio: real, animated: bool, restartIfUnchanged: bool) {
        const target = bar.clamped(ratio)
        if (!animated) {
            growth.stop()
            bar.displayedRatio = target
        } else if (restartIfUnchanged && Math.abs(bar.displayedRatio - target) < 0.001) {
            growth.stop()
            bar.displayedRatio = 0
            bar.pendingRatio = target
            Qt.callLater(bar.regrow)
        } else {
            bar.grow(target)
        }
    }
    property real pendingRatio: 0
    function regrow() {
        bar.grow(bar.pendingRatio)
    }
    // The key and the ratio arrive one after the other; the move waits until both are in.
    function followKey() {
        if (bar.hasAppeared)
            bar.moveTo(bar.targetRatio, !bar.reduceMotion, true)
    }
    function checkAppearance() {
        if (bar.visible && !bar.hasAppeared) {
            bar.hasAppeared = true
            bar.moveTo(bar.targetRatio, !bar.reduceMotion, false)
        } else if (!bar.visible && bar.hasAppeared) {
            bar.hasAppeared = false
            growth.stop()
            bar.displayedRatio = 0
        }
    }

    Component.onCompleted: bar.checkAppearance()
    onVisibleChanged: bar.checkAppearance()
    onAnimationKeyChanged: Qt.callLater(bar.followKey)
    onReduceMotionChanged: {
        growth.stop()
        bar.displayedRatio = bar.clamped(bar.targetRatio)
    }

    Rectangle {
        objectName: "fill"
        width: bar.width * bar.displayedRatio
        height: bar.height
        radius: bar.radius
        color: bar.tint
    }

    NumberAnimation {
        id: growth
        target: bar
        property: "displayedRatio"
        duration: bar.durationMs
        easing.type: Easing.OutCubic
    }
}
