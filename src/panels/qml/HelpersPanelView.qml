// The helpers panel: a search field over the Ask row and the helper rows, or the in-panel editor
// of one helper. Everything it shows comes from the model; what the user does goes back to it.
// The keys that drive the list (Return, Tab, arrows, digits) are taken before they reach this
// view; Escape belongs to the window.
import QtQuick
import Quillmot.Panels

Item {
    id: root

    required property QtObject model
    required property bool translucent
    readonly property var colors: model.colors
    readonly property color selectionBlue: Qt.rgba(0.12, 0.50, 0.95, 1)
    // The row under the pointer while a row is dragged.
    property string dropTargetKey: ""

    width: 670
    height: 280

    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, c.a * a)
    }

    // The chrome: the glass plate and its border, as high as the panel's shell.
    Item {
        id: chrome
        width: 670
        height: root.model.panelShellHeight

        GlassPanelBackground {
            anchors.fill: parent
            backdropColor: root.colors.backdrop
            backdropOpacity: root.translucent ? 0.9 : 1.0
            overlayColor: root.model.editing ? root.colors.editOverlay : root.colors.listOverlay
            cornerRadius: 16
            rimOpacity: root.model.editing ? 0.46 : 0.42
            highlightGradientStrength: root.model.editing ? 0.25 : 1.0
        }

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            radius: 16
            border.width: 1.5
            border.color: root.colors.border
        }
    }

    // The mode's content, faded during mode changes while the chrome stays.
    Item {
        id: content
        objectName: "content"
        x: 12
        y: 14
        width: 670 - 24
        height: Math.max(0, root.model.panelShellHeight - 28)

        Loader {
            id: listLoader
            width: parent.width
            active: !root.model.editing
            sourceComponent: listContent
        }

        Loader {
            id: editLoader
            width: parent.width
            active: root.model.editing && root.model.editDraft !== null
            sourceComponent: editContent
        }
    }

    NumberAnimation {
        id: fade
        target: content
        property: "opacity"
        duration: 120
        easing.type: Easing.InOutQuad
    }

    Connections {
        target: root.model
        function onContentOpacityChanged() {
            fade.stop()
            if (root.model.contentOpacityAnimated) {
                fade.to = root.model.contentOpacity
                fade.start()
            } else {
                content.opacity = root.model.contentOpacity
            }
        }
    }

    Component {
        id: listContent

        Column {
            id: listColumn
            width: content.width

            // The height the whole list needs; the panel may be given less (a short screen),
            // and then the rows scroll between the search field and the footer.
            readonly property real naturalHeight: header.height + listGap.height + scroller.rowsHeight
                                                  + footerGap.height + footer.height
            function reportHeight() {
                root.model.reportListHeight(naturalHeight + 28)
            }

            onNaturalHeightChanged: reportHeight()
            Component.onCompleted: {
                root.model.ensureSelection()
                searchInput.forceActiveFocus()
                reportHeight()
            }

            Connections {
                target: root.model
                // On every show and on the way back from the editor: the selection comes into
                // view with the search field.
                function onSearchFocusRequested() {
                    searchInput.forceActiveFocus()
                    Qt.callLater(listColumn.revealSelection)
                }
                function onSelectionChanged() {
                    Qt.callLater(listColumn.revealSelection)
                }
            }

            // Scrolls the least that brings the selected row, whole, into view.
            function revealSelection() {
                const index = root.model.rowModel.indexOfKey(root.model.selectedKey)
                if (index >= 0 && scroller.height > 0)
                    scroller.positionViewAtIndex(index, ListView.Contain)
            }

            Row {
                id: header
                width: parent.width
                height: 48
                spacing: 10

                // The search field, with the rest of the completing name after the typed text.
                Rectangle {
                    id: searchField
                    objectName: "searchField"
                    width: header.width - createButton.width - header.spacing
                    height: 48
                    radius: 12
                    color: root.colors.textBackground
                    border.width: 1
                    border.color: root.withAlpha(root.selectionBlue, searchInput.activeFocus ? 0.86 : 0.46)

                    Image {
                        id: magnifier
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        sourceSize: Qt.size(16, 16)
                        source: "image://quillmot-symbols/magnifyingglass?weight=semibold&color="
                                + encodeURIComponent(String(root.colors.muted))
                    }

                    TextInput {
                        id: searchInput
                        objectName: "searchInput"
                        anchors.left: magnifier.right
                        anchors.leftMargin: 6
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.query
                        color: root.colors.text
                        selectionColor: root.withAlpha(root.selectionBlue, 0.4)
                        selectedTextColor: root.colors.text
                        font.pixelSize: 19
                        clip: true
                        focus: true
                        onTextEdited: {
                            root.model.query = text
                            root.model.ensureSelection()
                        }
                    }

                    Text {
                        anchors.left: searchInput.left
                        anchors.verticalCenter: parent.verticalCenter
                        visible: searchInput.text.length === 0
                        text: root.model.placeholder
                        color: root.colors.soft
                        font.pixelSize: 19
                        textFormat: Text.PlainText
                    }

                    // The typed text again, invisible, so the completion starts where it ends.
                    Row {
                        anchors.left: searchInput.left
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.inlineCompletion.length > 0
                        spacing: 0

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: searchInput.text
                            color: "transparent"
                            font.pixelSize: 19
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "completion"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.inlineCompletion
                            color: root.colors.soft
                            font.pixelSize: 19
                            textFormat: Text.PlainText
                        }
                        Item {
                            width: 8
                            height: 1
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: tabLabel.implicitWidth + 14
                            height: tabLabel.implicitHeight + 6
                            radius: 6
                            color: root.withAlpha(root.colors.button, 0.84)
                            border.color: root.colors.line
                            border.width: 1

                            Text {
                                id: tabLabel
                                anchors.centerIn: parent
                                text: "Tab"
                                color: root.colors.muted
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }

                Rectangle {
                    id: createButton
                    objectName: "createButton"
                    width: createLabel.implicitWidth + 28
                    height: 48
                    radius: 12
                    color: root.withAlpha(root.selectionBlue, createArea.pressed ? 0.82 : 0.96)
                    border.color: Qt.rgba(1, 1, 1, 0.30)
                    border.width: 1

                    Row {
                        id: createLabel
                        anchors.centerIn: parent
                        spacing: 6

                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            sourceSize: Qt.size(14, 14)
                            source: "image://quillmot-symbols/plus?weight=semibold&color=" + encodeURIComponent("#ffffff")
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Create"
                            color: "white"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            textFormat: Text.PlainText
                        }
                    }

                    MouseArea {
                        id: createArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.model.createHelper()
                    }

                    HoverHint {
                        anchors.top: parent.bottom
                        anchors.topMargin: 4
                        anchors.right: parent.right
                        text: "Create helper"
                        shown: createArea.containsMouse
                        delay: 600
                        textColor: root.colors.text
                        fillColor: root.colors.button
                        lineColor: root.colors.line
                    }
                }
            }

            Item {
                id: listGap
                width: 1
                height: 22
            }

            // Only the rows in view (and a few beside them) are built; a long list scrolls.
            ListView {
                id: scroller
                objectName: "listScroller"
                // Every row is 58 high with 14 between: the whole list's height is known without
                // building it.
                readonly property real rowsHeight: count > 0 ? count * 58 + (count - 1) * 14 : 0

                // The row whose plate lies under a point of the scene, for a drop.
                function rowKeyAt(scenePosition) {
                    const local = mapFromItem(null, scenePosition.x, scenePosition.y)
                    if (local.y < 0 || local.y > height)
                        return ""
                    const item = itemAt(local.x + contentX, local.y + contentY)
                    return item ? item.entry.key : ""
                }

                width: parent.width
                height: Math.max(0, Math.min(rowsHeight,
                                             content.height - header.height - listGap.height - footerGap.height
                                             - footer.height))
                clip: true
                spacing: 14
                model: root.model.rowModel
                currentIndex: -1
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                // Dragging a row reorders it, so the pointer does not flick the list; the wheel
                // and the arrow keys scroll it.
                interactive: false
                onHeightChanged: Qt.callLater(listColumn.revealSelection)

                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: function (event) {
                        const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 72
                        scroller.contentY = Math.max(scroller.originY,
                                                     Math.min(scroller.contentY - step,
                                                              scroller.originY + scroller.contentHeight - scroller.height))
                    }
                }

                delegate: HelperRow {
                    required property string key
                    objectName: key === "ask" ? "askRow" : "row:" + entry.name
                    width: scroller.width
                    systemAction: key === "ask"
                    colors: root.colors
                    showsDigit: root.model.showsNumericShortcuts
                    disabled: root.model.isBusy
                    selected: root.model.selectedKey === key
                    activated: root.model.activatedKey === key
                    dragged: root.model.draggedKey === key
                    dropTarget: root.dropTargetKey === key && root.model.draggedKey !== key
                    onRun: root.model.tapRow(key)
                    onEdit: root.model.editRow(key)
                    onDragStarted: root.model.beginDrag(key)
                    onDragMoved: function (scenePosition) {
                        root.dropTargetKey = scroller.rowKeyAt(scenePosition)
                    }
                    onDragEnded: function (scenePosition) {
                        const target = scroller.rowKeyAt(scenePosition)
                        root.dropTargetKey = ""
                        if (target.length > 0 && target !== "ask")
                            root.model.dropOn(target)
                        else
                            root.model.cancelDrag()
                    }
                }

                // A thin bar at the right edge while the rows scroll; it stays put as they move.
                Rectangle {
                    objectName: "scrollBar"
                    parent: scroller
                    visible: scroller.contentHeight > scroller.height + 0.5
                    x: scroller.width - width
                    y: scroller.contentHeight > 0
                       ? scroller.height * (scroller.contentY - scroller.originY) / scroller.contentHeight : 0
                    width: 3
                    height: scroller.contentHeight > 0 ? scroller.height * scroller.height / scroller.contentHeight : 0
                    radius: 1.5
                    color: root.withAlpha(root.colors.muted, 0.5)
                }
            }

            Item {
                id: footerGap
                width: 1
                height: 14
            }

            // The footer: a hint, the web site, and the time saved so far.
            Item {
                id: footer
                width: listColumn.width
                height: 12

                Row {
                    x: 4
                    width: parent.width - 8
                    y: 1
                    spacing: 8

                    Text {
                        width: (parent.width - parent.spacing) / 2
                        text: "Drag helpers to reorder"
                        color: root.withAlpha(root.colors.muted, 0.62)
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        textFormat: Text.PlainText
                    }
                    Text {
                        width: (parent.width - parent.spacing) / 2
                        horizontalAlignment: Text.AlignRight
                        text: root.model.webSiteHost
                        color: root.withAlpha(root.colors.muted, 0.52)
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        textFormat: Text.PlainText

                        MouseArea {
                            id: siteArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.model.openWebSite()
                        }

                        HoverHint {
                            anchors.bottom: parent.top
                            anchors.bottomMargin: 4
                            anchors.right: parent.right
                            text: "Open " + root.model.webSiteHost
                            shown: siteArea.containsMouse
                            delay: 600
                            textColor: root.colors.text
                            fillColor: root.colors.button
                            lineColor: root.colors.line
                        }
                    }
                }

                Rectangle {
                    anchors.centerIn: parent
                    visible: root.model.savedTimeMenuTitle.length > 0
                    width: savedTime.implicitWidth + 16
                    height: savedTime.implicitHeight + 8
                    color: "transparent"

                    Text {
                        id: savedTime
                        anchors.centerIn: parent
                        text: root.model.savedTimeMenuTitle
                        color: root.withAlpha(root.colors.muted, 0.82)
                        font.pixelSize: 10
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }

                    MouseArea {
                        id: savedTimeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.model.openUsageStatistics()
                    }

                    HoverHint {
                        anchors.bottom: parent.top
                        anchors.bottomMargin: 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Click to view full statistics"
                        shown: savedTimeArea.containsMouse
                        textColor: root.colors.text
                        fillColor: root.colors.button
                        lineColor: root.colors.line
                    }
                }
            }
        }
    }

    Component {
        id: editContent

        // On a screen too short for the whole editor, the form scrolls under the wheel.
        Flickable {
            id: editScroller
            objectName: "editScroller"
            width: content.width
            height: content.height
            contentWidth: width
            contentHeight: 722
            clip: contentHeight > height
            interactive: false

            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: function (event) {
                    const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 72
                    editScroller.contentY = Math.max(0, Math.min(editScroller.contentY - step,
                                                                 editScroller.contentHeight - editScroller.height))
                }
            }

            Column {
                width: content.width
                height: 722
                spacing: 0

                // Back to the list (saving the edits), Revert and Delete.
                Item {
                    width: parent.width
                    height: 48

                    Item {
                        id: backButton
                        objectName: "backButton"
                        x: 10
                        width: backLabel.width + 12
                        height: 48

                        Row {
                            id: backLabel
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6

                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 13
                                height: 13
                                sourceSize: Qt.size(13, 13)
                                source: "image://quillmot-symbols/chevron.left?weight=semibold&color="
                                        + encodeURIComponent(String(root.selectionBlue))
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "All helpers"
                                color: root.selectionBlue
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                textFormat: Text.PlainText
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.model.exitEdit(true)
                        }
                    }

                    HelperEditHeaderActions {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        session: root.model.editDraft
                        colors: root.colors
                        onDeleteConfirmed: root.model.deleteEditedHelper()
                    }
                }

                Item {
                    width: 1
                    height: 12
                }

                HelperEditForm {
                    width: parent.width
                    height: 674
                    session: root.model.editDraft
                    colors: root.colors
                }
            }
        }
    }
}
