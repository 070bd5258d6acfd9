// Whether the panel holds the text that was selected when it opened: a small page of lines,
// with a green check when it does. Its hint tells the selection (the desktop's own tooltip) or
// how to get one (a fast hint above the mark).
import QtQuick
import Quillmot.Ui

Item {
    id: mark

    property bool selected: false
    property string hintText
    // The selection's preview goes in the desktop's tooltip, which may reach beyond the panel.
    property bool nativeHint: false

    implicitWidth: Theme.askMarkWidth
    implicitHeight: Theme.askMarkHeight
    Accessible.name: selected ? "Selected text detected" : "No selected text detected"

    readonly property color lineColor: selected ? Theme.askPageLines : Theme.alpha(Theme.askPageLinesFaded, 0.5)

    component PageLine: Rectangle {
        height: Theme.askMarkLineHeight
        radius: Theme.askMarkLineHeight / 2
    }

    // The page of three lines, centred.
    Column {
        x: (mark.width - width) / 2
        y: (mark.height - height) / 2
        spacing: Theme.spacingLine

        PageLine {
            width: Theme.askMarkLineLong
            color: mark.lineColor
        }
        PageLine {
            width: Theme.askMarkLineShort
            color: mark.lineColor
        }
        PageLine {
            width: Theme.askMarkLineMiddle
            color: mark.lineColor
        }
    }

    // The check badge, a point past the mark's bottom-right corner.
    Rectangle {
        objectName: "checkBadge"
        visible: mark.selected
        x: mark.width - width + Theme.nudge
        y: mark.height - height + Theme.nudge
        width: Theme.askMarkBadgeSize
        height: Theme.askMarkBadgeSize
        radius: width / 2
        color: Theme.askCheckBadge

        Image {
            anchors.centerIn: parent
            width: Theme.askMarkBadgeSymbol
            height: Theme.askMarkBadgeSymbol
            sourceSize.width: Theme.askMarkBadgeSymbol
            sourceSize.height: Theme.askMarkBadgeSymbol
            source: "image://quillmot-symbols/checkmark?weight=bold&color=" + encodeURIComponent(String(Theme.onAccent))
        }
    }

    HoverHandler {
        id: hover
    }

    SystemToolTip {
        text: mark.hintText
        shown: mark.nativeHint && hover.hovered
    }

    HoverHint {
        anchors.bottom: parent.top
        anchors.bottomMargin: Theme.spacingTight
        anchors.left: parent.left
        text: mark.hintText
        shown: !mark.nativeHint && hover.hovered
    }
}
