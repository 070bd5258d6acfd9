// The product's mark at the start of the toolbar: a document with a folded corner and a smiling
// face, drawn in one colour with lines that scale with the mark. Decoration only.
import QtQuick
import Quillmot.Ui

Canvas {
    id: mark

    property color color: Theme.success

    implicitWidth: Theme.activityLogBrandSize
    implicitHeight: Theme.activityLogBrandSize
    Accessible.ignored: true

    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const context = getContext("2d")
        context.reset()
        const side = Math.min(width, height)
        // The document, centred; its corner and fold are measured from its width.
        const w = 0.76 * side
        const h = 0.86 * side
        const x0 = (width - w) / 2
        const y0 = (height - h) / 2
        const x1 = x0 + w
        const y1 = y0 + h
        const r = 0.13 * w
        const f = 0.34 * w
        const g = 0.66 * f
        // Thin marks would vanish at small sizes: lines and eyes keep a least width.
        const line = Math.max(0.065 * side, 1.4)
        const eye = Math.max(0.095 * side, 1.7)

        context.strokeStyle = mark.color
        context.fillStyle = mark.color
        context.lineWidth = line
        context.lineCap = "round"
        context.lineJoin = "round"
        context.miterLimit = 10

        context.beginPath()
        context.moveTo(x0 + r, y0)
        context.lineTo(x1 - f, y0)
        context.lineTo(x1, y0 + f)
        context.lineTo(x1, y1 - r)
        context.quadraticCurveTo(x1, y1, x1 - r, y1)
        context.lineTo(x0 + r, y1)
        context.quadraticCurveTo(x0, y1, x0, y1 - r)
        context.lineTo(x0, y0 + r)
        context.quadraticCurveTo(x0, y0, x0 + r, y0)
        context.closePath()
        context.stroke()

        context.beginPath()
        context.moveTo(x1 - f, y0)
        context.lineTo(x1 - f, y0 + g)
        context.quadraticCurveTo(x1 - f, y0 + f, x1 - g, y0 + f)
        context.lineTo(x1, y0 + f)
        context.stroke()

        for (const across of [0.34, 0.66]) {
            context.beginPath()
            context.arc(x0 + across * w, y0 + 0.51 * h, eye / 2, 0, 2 * Math.PI)
            context.fill()
        }

        context.beginPath()
        context.moveTo(x0 + 0.32 * w, y0 + 0.66 * h)
        context.bezierCurveTo(x0 + 0.42 * w, y0 + 0.78 * h, x0 + 0.58 * w, y0 + 0.78 * h, x0 + 0.68 * w, y0 + 0.66 * h)
        context.stroke()
    }
}
