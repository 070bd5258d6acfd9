// A row of the helpers panel: a helper, or a built-in action such as Ask (`systemAction`). It
// draws the state its builder gives it, tracks the pointer and reports clicks; it runs nothing
// itself.
import QtQuick

Item {
    id: row

    required property var entry // key, name, symbolName, accent, titleColor, kindLine, tokens, hold, digit
    property bool systemAction: false
    property bool showsDigit: false
    property bool disabled: false
    property bool selected: false
    property bool activated: false
    property bool dropTarget: false
    property bool dragged: false
    property var colors: ({})
    readonly property bool hovered: hover.hovered
    readonly property color accent: entry.accent
    readonly property bool hasDigit: !systemAction && (entry.digit || "").length > 0
    readonly property color selectionBlue: Qt.rgba(0.12, 0.50, 0.95, 1)
    readonly property color activationBlue: Qt.rgba(0.10, 0.44, 0.88, 1)

    signal run
    signal edit
    signal dragStarted
    signal dragMoved(point scenePosition)
    signal dragEnded(point scenePosition)

    height: 58
    opacity: dragged ? 0.5 : (disabled ? 0.48 : 1)

    // A helper row reads as one element: its name, and the digit that runs it while digits do.
    readonly property bool digitInForce: hasDigit && showsDigit
    Accessible.role: systemAction ? Accessible.NoRole : Accessible.Button
    Accessible.name: systemAction ? "" : entry.name + (digitInForce ? ", shortcut " + entry.digit : "")
    Accessible.description: systemAction ? "" : (digitInForce ? "Press " + entry.digit + " to run" : "Double-tap to run")
    scale: activated ? 0.985 : 1

    Behavior on scale {
        NumberAnimation {
            duration: 120
            easing.type: Easing.OutQuad
        }
    }

    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, c.a * a)
    }

    function fillColor() {
        if (activated)
            return withAlpha(activationBlue, systemAction ? 0.34 : 0.42)
        if (selected)
            return systemAction ? withAlpha(accent, 0.28) : withAlpha(selectionBlue, 0.30)
        if (hovered || dropTarget)
            return systemAction ? withAlpha(accent, 0.22) : withAlpha(accent, disabled ? 0.10 : 0.17)
        if (disabled)
            return withAlpha(accent, systemAction ? 0.08 : 0.10)
        return withAlpha(accent, systemAction ? 0.14 : 0.17)
    }

    function borderColor() {
        if (activated)
            return withAlpha(activationBlue, 0.98)
        if (selected)
            return withAlpha(selectionBlue, 0.92)
        if (hovered || dropTarget)
            return withAlpha(accent, systemAction ? 0.46 : 0.34)
        if (systemAction)
            return colors.line
        return withAlpha(accent, disabled ? 0.08 : 0.16)
    }

    Rectangle {
        id: plate
        objectName: "plate"
        anchors.fill: parent
        radius: 10
        color: row.fillColor()
        border.color: row.borderColor()
        border.width: row.selected ? 2 : (row.hovered ? (row.systemAction ? 1.4 : 1.3) : 1)
    }

    // The row lightens a little under the pointer and darkens when triggered.
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: row.activated ? Qt.rgba(0, 0, 0, 0.06) : (row.hovered ? Qt.rgba(1, 1, 1, 0.02) : "transparent")
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: {
            if (!row.disabled)
                row.run()
        }
    }

    HoverHandler {
        id: hover
    }

    DragHandler {
        id: drag
        enabled: !row.systemAction
        target: null
        onActiveChanged: {
            if (active)
                row.dragStarted()
            else
                row.dragEnded(centroid.scenePosition)
        }
        onCentroidChanged: {
            if (active)
                row.dragMoved(centroid.scenePosition)
        }
    }

    Row {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 10 + (row.hasDigit ? 12 : 0)
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Item {
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.disabled ? 0.45 : 1

            Image {
                objectName: "symbol"
                anchors.centerIn: parent
                width: 20
                height: 20
                sourceSize: Qt.size(20, 20)
                source: "image://quillmot-symbols/" + row.entry.symbolName + "?weight=semibold&color="
                        + encodeURIComponent(String(row.accent))
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: leading.width - 42
            spacing: 2

            Text {
                objectName: "name"
                width: parent.width
                text: row.entry.name
                color: row.entry.titleColor
                font.pixelSize: 17
                font.weight: row.systemAction ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: row.entry.kindLine
                color: row.accent
                font.pixelSize: 11
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        // Edit works even while the panel is busy; invisible, it takes no clicks.
        Rectangle {
            id: editButton
            objectName: "edit"
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 28
            radius: 7
            opacity: row.hovered ? 1 : 0
            color: row.withAlpha(row.colors.button, editArea.pressed ? 0.72 : 0.58)
            border.color: row.colors.line
            border.width: 1

            Text {
                anchors.centerIn: parent
                text: "Edit"
                color: row.colors.muted
                font.pixelSize: 12
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }

            MouseArea {
                id: editArea
                anchors.fill: parent
                enabled: row.hovered
                hoverEnabled: true
                onClicked: row.edit()
            }

            HoverHint {
                anchors.bottom: parent.top
                anchors.bottomMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                text: row.systemAction ? "Edit system action" : "Edit helper"
                shown: editArea.containsMouse
                delay: 600
                textColor: row.colors.text
                fillColor: row.colors.button
                lineColor: row.colors.line
            }
        }

        KeyCapsPill {
            anchors.verticalCenter: parent.verticalCenter
            visible: tokens.length > 0
            tokens: row.entry.tokens
            showHold: !row.systemAction && row.entry.hold === true
            mutedColor: row.colors.muted
            buttonColor: row.colors.button
            lineColor: row.colors.line
        }
    }

    NumericShortcutCornerBadge {
        objectName: "digit"
        x: 6
        y: 5
        visible: row.hasDigit && opacity > 0
        opacity: row.showsDigit ? 1 : 0
        label: row.entry.digit || ""
        fillColor: row.withAlpha(row.accent, 0.42)
        foregroundColor: row.entry.titleColor
        borderColor: row.withAlpha(row.accent, 0.52)

        Behavior on opacity {
            NumberAnimation {
                duration: 120
                easing.type: Easing.OutQuad
            }
        }

        HoverHandler {
            id: badgeHover
        }

        HoverHint {
            anchors.top: parent.bottom
            anchors.topMargin: 4
            anchors.left: parent.left
            text: "Press " + (row.entry.digit || "") + " to run"
            shown: badgeHover.hovered
            delay: 600
            textColor: row.colors.text
            fillColor: row.colors.button
            lineColor: row.colors.line
        }
    }
}
