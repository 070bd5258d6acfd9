// The document mascot: a sheet with its top-right corner folded down, two eyes and a smile, in
// one green that stays the same in both appearances. It is drawn at whatever size it is given,
// centred; the lines never thin below what still reads on screen. Decoration only.
import QtQuick
import Quillmot.Ui

Canvas {
    id: glyph

    // The document: its height and width, where it starts, the line width and an eye's diameter.
    readonly property real documentHeight: 0.88 * Math.min(width, height)
    readonly property real documentWidth: 0.8 * documentHeight
    readonly property real documentX: (width - documentWidth) / 2
    readonly property real documentY: (height - documentHeight) / 2
    readonly property real lineWidth: Math.max(0.036 * documentHeight, 0.85)
    readonly property real eyeDiameter: 0.058 * documentHeight

    Accessible.ignored: true

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const context = getContext("2d")
        context.reset()
        const x0 = glyph.documentX
        const y0 = glyph.documentY
        const w = glyph.documentWidth
        const h = glyph.documentHeight
        const x1 = x0 + w
        const y1 = y0 + h
        const c = 0.13 * w
        const f = 0.34 * w

        context.strokeStyle = Theme.usageStatisticsMascot
        context.fillStyle = Theme.usageStatisticsMascot
        context.lineWidth = glyph.lineWidth
        context.lineCap = "round"
        context.lineJoin = "round"
        context.miterLimit = 10

        // The sheet: the top-right corner cut by a diagonal, the other three rounded.
        context.beginPath()
        context.moveTo(x0 + c, y0)
        context.lineTo(x1 - f, y0)
        context.lineTo(x1, y0 + f)
        context.lineTo(x1, y1 - c)
        context.quadraticCurveTo(x1, y1, x1 - c, y1)
        context.lineTo(x0 + c, y1)
        context.quadraticCurveTo(x0, y1, x0, y1 - c)
        context.lineTo(x0, y0 + c)
        context.quadraticCurveTo(x0, y0, x0 + c, y0)
        context.closePath()
        context.stroke()

        // The folded flap, meeting the ends of the diagonal.
        context.beginPath()
        context.moveTo(x1 - f, y0)
        context.lineTo(x1 - f, y0 + 0.66 * f)
        context.quadraticCurveTo(x1 - f, y0 + f, x1 - 0.66 * f, y0 + f)
        context.lineTo(x1, y0 + f)
        context.stroke()

        context.beginPath()
        context.moveTo(x0 + 0.32 * w, y0 + 0.64 * h)
        context.bezierCurveTo(x0 + 0.42 * w, y0 + 0.78 * h, x0 + 0.58 * w, y0 + 0.78 * h, x0 + 0.68 * w, y0 + 0.64 * h)
        context.stroke()

        for (const across of [0.34, 0.66]) {
            context.beginPath()
            context.arc(x0 + across * w, y0 + 0.49 * h, glyph.eyeDiameter / 2, 0, 2 * Math.PI)
            context.fill()
        }
    }
}
