// A saved-time figure that counts: the first time it is shown it counts up from nothing, and
// when its value changes it moves from the figure on screen to the new one, so a count under way
// carries on without a jump. The model does the arithmetic and the wording; this item only
// keeps where the count started, where it goes and how far it is. With reduced motion it shows
// the value at once. Nothing runs between counts.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Text {
    id: figure

    required property UsageStatisticsModel model
    property real value

    property real startValue: 0
    property real targetValue: 0
    // Seconds into the running count; at the count's length, the count is over.
    property real elapsed: 0
    property bool hasAppeared: false
    readonly property real countSeconds: figure.model.countDurationMs / 1000
    readonly property real shownValue: figure.model.animatedValue(figure.startValue, figure.targetValue, figure.elapsed)

    text: figure.model.savedDurationText(figure.shownValue)
    textFormat: Text.PlainText

    function start(from: real, to: real, animated: bool) {
        count.stop()
        figure.startValue = from
        figure.targetValue = to
        if (animated) {
            figure.elapsed = 0
            count.start()
        } else {
            figure.elapsed = figure.countSeconds
        }
    }
    // Counts from nothing when first seen; a figure hidden (its section or the statistics gone)
    // counts again when it comes back, as a new one would.
    function checkAppearance() {
        if (figure.visible && !figure.hasAppeared) {
            figure.hasAppeared = true
            figure.start(0, figure.value, !figure.model.reduceMotion)
        } else if (!figure.visible && figure.hasAppeared) {
            figure.hasAppeared = false
            figure.start(figure.value, figure.value, false)
        }
    }

    Component.onCompleted: figure.checkAppearance()
    onVisibleChanged: figure.checkAppearance()
    onValueChanged: {
        if (figure.hasAppeared)
            figure.start(figure.shownValue, figure.value, !figure.model.reduceMotion)
    }

    Connections {
        target: figure.model
        function onReduceMotionChanged() {
            figure.start(figure.value, figure.value, false)
        }
    }

    NumberAnimation {
        id: count
        target: figure
        property: "elapsed"
        from: 0
        to: figure.countSeconds
        duration: figure.model.countDurationMs
    }
}
