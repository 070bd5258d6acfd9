// A small hint shown above (or below) an item while the pointer rests on it.
//
// Placed freely (the default), the user anchors it and it opens `delay` ms after `shown` turns
// true. Given a `placement`, it places itself against its parent instead: above or below, its
// leading, centre or trailing edge lined up with the parent's, a little beyond the parent's edge;
// it comes and goes at once with a short fade and slide, in the hint palette with a soft shadow.
// A one-line hint keeps its natural width, however narrow the parent; with a `maxWidth` it is a
// preview wrapped to that width and cut after `lineLimit` lines. A hint never takes a click or
// the pointer: it holds no mouse area.
import QtQuick
import Quillmot.Ui

Rectangle {
    id: hint

    enum Placement { Free, Top, Bottom }
    enum Horizontal { Leading, Center, Trailing }

    property string text
    property bool shown: false
    property int delay: 0
    property int placement: HoverHint.Free
    property int horizontal: HoverHint.Center
    // Above 0: a preview of that text width, of at most `lineLimit` lines.
    property int maxWidth: 0
    property int lineLimit: 1
    readonly property bool placed: hint.placement !== HoverHint.Free
    readonly property bool preview: hint.maxWidth > 0
    property color textColor: Theme.text
    property color fillColor: hint.placed ? Theme.hoverHintFill : Theme.button
    property color lineColor: hint.placed ? Theme.hoverHintStroke : Theme.line

    readonly property int paddingX: hint.placed ? Theme.hoverHintPaddingX : Theme.hintPadding
    readonly property int paddingY: hint.placed ? Theme.hoverHintPaddingY : Theme.spacingTight
    readonly property int offset: hint.preview ? Theme.hoverPreviewOffset : Theme.hoverHintOffset
    // Where the bubble rests, and how far it slides in from: from below for a hint above the
    // parent, from above for one below it.
    readonly property real restingY: !hint.parent ? 0
                                   : hint.placement === HoverHint.Top ? -hint.offset
                                   : hint.parent.height - hint.height + hint.offset
    readonly property real slide: hint.placement === HoverHint.Top ? Theme.spacingTight : -Theme.spacingTight

    visible: opacity > 0
    opacity: 0
    z: 100
    width: label.width + 2 * hint.paddingX
    height: label.height + 2 * hint.paddingY
    radius: hint.placed ? Theme.hoverHintRadius : Theme.radiusHint
    color: fillColor
    border.color: lineColor
    border.width: hint.placed ? Theme.hoverHintStrokeWidth : Theme.borderWidth

    // A freely placed hint is anchored by its user; only a placed one sets its own position.
    Binding {
        target: hint
        property: "x"
        when: hint.placed
        value: !hint.parent ? 0
               : hint.horizontal === HoverHint.Leading ? 0
               : hint.horizontal === HoverHint.Trailing ? hint.parent.width - hint.width
               : (hint.parent.width - hint.width) / 2
    }
    Binding {
        target: hint
        property: "y"
        when: hint.placed
        value: hint.restingY + (1 - hint.opacity) * hint.slide
    }

    Behavior on opacity {
        enabled: hint.placed
        NumberAnimation {
            duration: Theme.hoverHintFadeMs
            easing.type: Easing.OutQuad
        }
    }

    onShownChanged: {
        if (shown && delay > 0 && !placed) {
            timer.restart()
        } else {
            timer.stop()
            opacity = shown ? 1 : 0
        }
    }

    Timer {
        id: timer
        interval: hint.delay
        onTriggered: hint.opacity = hint.shown ? 1 : 0
    }

    // The shadow: four widening rings under the bubble, fading outwards, shifted down.
    Item {
        visible: hint.placed
        z: -1
        y: Theme.hoverHintShadowOffset
        width: hint.width
        height: hint.height

        Rectangle {
            anchors.fill: parent
            anchors.margins: -Theme.hoverHintShadowRadius / 8
            radius: hint.radius + Theme.hoverHintShadowRadius / 8
            color: Theme.hoverHintShadow
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -Theme.hoverHintShadowRadius / 4
            radius: hint.radius + Theme.hoverHintShadowRadius / 4
            color: Theme.hoverHintShadow
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -Theme.hoverHintShadowRadius * 3 / 8
            radius: hint.radius + Theme.hoverHintShadowRadius * 3 / 8
            color: Theme.hoverHintShadow
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -Theme.hoverHintShadowRadius / 2
            radius: hint.radius + Theme.hoverHintShadowRadius / 2
            color: Theme.hoverHintShadow
        }
    }

    Text {
        id: label
        x: hint.paddingX
        y: hint.paddingY
        width: hint.preview ? hint.maxWidth : implicitWidth
        text: hint.text
        color: hint.textColor
        font.pixelSize: Theme.fontFootnote
        font.weight: hint.placed ? Font.Medium : Font.Normal
        wrapMode: hint.preview ? Text.Wrap : Text.NoWrap
        maximumLineCount: hint.preview ? Math.max(1, hint.lineLimit) : 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        textFormat: Text.PlainText
        Accessible.role: Accessible.ToolTip
        Accessible.name: text
    }
}
