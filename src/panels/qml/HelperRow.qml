// A row of the helpers panel: a helper, or a built-in action such as Ask (`systemAction`). It
// draws the state its builder gives it, tracks the pointer and reports clicks; it runs nothing
// itself.
import QtQuick
import Quillmot.Ui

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
    readonly property bool hovered: hover.hovered
    readonly property color accent: entry.accent
    readonly property bool hasDigit: !systemAction && (entry.digit || "").length > 0
    readonly property color selectionBlue: Theme.selection
    readonly property color activationBlue: Theme.activation

    signal run
    signal edit
    signal dragStarted
    signal dragMoved(point scenePosition)
    signal dragEnded(point scenePosition)

    height: Theme.rowHeight
    opacity: dragged ? 0.5 : (disabled ? 0.48 : 1)

    // A helper row reads as one element: its name, and the digit that runs it while digits do.
    readonly property bool digitInForce: hasDigit && showsDigit
    // A system action does not run from the list; pressed by a screen reader it opens its editor,
    // the one thing the row offers. The row the arrows highlight is the list's selected item, the
    // one Return and Tab run, while the keyboard stays in the search field.
    Accessible.role: Accessible.ListItem
    Accessible.selectable: true
    Accessible.selected: row.selected
    Accessible.name: systemAction ? entry.name : entry.name + (digitInForce ? ", shortcut " + entry.digit : "")
    Accessible.description: systemAction ? "Edit system action" : (digitInForce ? "Press " + entry.digit + " to run" : "Double-tap to run")
    Accessible.onPressAction: {
        if (row.systemAction)
            row.edit()
        else
            row.run()
    }
    scale: activated ? 0.985 : 1

    Behavior on scale {
        NumberAnimation {
            duration: 120
            easing.type: Easing.OutQuad
        }
    }

    AccessibleSelection {
        target: row
        selected: row.selected
    }

    function fillColor() {
        if (activated)
            return Theme.alpha(activationBlue, systemAction ? 0.34 : 0.42)
        if (selected)
            return systemAction ? Theme.alpha(accent, 0.28) : Theme.alpha(selectionBlue, 0.30)
        if (hovered || dropTarget)
            return systemAction ? Theme.alpha(accent, 0.22) : Theme.alpha(accent, disabled ? 0.10 : 0.17)
        if (disabled)
            return Theme.alpha(accent, systemAction ? 0.08 : 0.10)
        return Theme.alpha(accent, systemAction ? 0.14 : 0.17)
    }

    function borderColor() {
        if (activated)
            return Theme.alpha(activationBlue, 0.98)
        if (selected)
            return Theme.alpha(selectionBlue, 0.92)
        if (hovered || dropTarget)
            return Theme.alpha(accent, systemAction ? 0.46 : 0.34)
        if (systemAction)
            return Theme.line
        return Theme.alpha(accent, disabled ? 0.08 : 0.16)
    }

    Rectangle {
        id: plate
        objectName: "plate"
        anchors.fill: parent
        radius: Theme.radiusField
        color: row.fillColor()
        border.color: row.borderColor()
        border.width: row.selected ? Theme.focusBorder : (row.hovered ? (row.systemAction ? Theme.systemHoverBorder : Theme.hoverBorder) : Theme.borderWidth)
    }

    // The row lightens a little under the pointer and darkens when triggered.
    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusField
        color: row.activated ? Theme.alpha(Theme.shade, 0.06) : (row.hovered ? Theme.alpha(Theme.onAccent, 0.02) : Theme.clear)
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
        anchors.leftMargin: Theme.spacingLarge + (row.hasDigit ? Theme.spacingCard : 0)
        anchors.right: trailing.left
        anchors.rightMargin: Theme.spacingMedium
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingLarge

        Item {
            width: Theme.symbolBox
            height: Theme.symbolBox
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.disabled ? 0.45 : 1

            Image {
                objectName: "symbol"
                anchors.centerIn: parent
                width: Theme.iconRow
                height: Theme.iconRow
                sourceSize.width: Theme.iconRow
                sourceSize.height: Theme.iconRow
                source: "image://quillmot-symbols/" + row.entry.symbolName + "?weight=semibold&color="
                        + encodeURIComponent(String(row.accent))
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: leading.width - Theme.symbolBox - Theme.spacingLarge
            spacing: Theme.spacingHair

            ReadableText {
                objectName: "name"
                width: parent.width
                text: row.entry.name
                color: row.entry.titleColor
                font.pixelSize: Theme.fontHeadline
                font.weight: row.systemAction ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            ReadableText {
                width: parent.width
                text: row.entry.kindLine
                color: row.accent
                font.pixelSize: Theme.fontFootnote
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
        anchors.rightMargin: Theme.spacingLarge
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingMedium

        // Edit works even while the panel is busy; invisible, it takes no clicks.
        Rectangle {
            id: editButton
            objectName: "edit"
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.headerHeight
            height: Theme.buttonHeight
            radius: Theme.radiusSmallButton
            opacity: row.hovered ? 1 : 0
            color: Theme.alpha(Theme.button, editArea.pressed ? 0.72 : 0.58)
            border.color: Theme.line
            border.width: Theme.borderWidth
            // A screen reader presses it whether or not the pointer is over the row; the keyboard
            // edits the selected row with Ctrl+Return.
            Accessible.role: Accessible.Button
            Accessible.name: row.systemAction ? "Edit system action" : "Edit helper"
            Accessible.description: "Ctrl+Return"
            Accessible.onPressAction: row.edit()

            ReadableText {
                anchors.centerIn: parent
                text: "Edit"
                color: Theme.muted
                font.pixelSize: Theme.fontLabel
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
                anchors.bottomMargin: Theme.spacingTight
                anchors.horizontalCenter: parent.horizontalCenter
                text: (row.systemAction ? "Edit system action" : "Edit helper") + " (Ctrl+Return)"
                shown: editArea.containsMouse
                delay: 600
                textColor: Theme.text
                fillColor: Theme.button
                lineColor: Theme.line
            }
        }

        KeyCaps {
            anchors.verticalCenter: parent.verticalCenter
            visible: tokens.length > 0
            tokens: row.entry.tokens
            showHold: !row.systemAction && row.entry.hold === true
            mutedColor: Theme.muted
            buttonColor: Theme.button
            lineColor: Theme.line
        }
    }

    NumericShortcutCornerBadge {
        objectName: "digit"
        x: Theme.spacingSmall
        y: Theme.spacingIcon
        visible: row.hasDigit && opacity > 0
        opacity: row.showsDigit ? 1 : 0
        label: row.entry.digit || ""
        fillColor: Theme.alpha(row.accent, 0.42)
        foregroundColor: row.entry.titleColor
        borderColor: Theme.alpha(row.accent, 0.52)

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
            anchors.topMargin: Theme.spacingTight
            anchors.left: parent.left
            text: "Press " + (row.entry.digit || "") + " to run"
            shown: badgeHover.hovered
            delay: 600
            textColor: Theme.text
            fillColor: Theme.button
            lineColor: Theme.line
        }
    }
}
