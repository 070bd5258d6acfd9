// The helpers panel: a search field over the Ask row and the helper rows, or the in-panel editor
// of one helper. Everything it shows comes from the model; what the user does goes back to it.
// The keys that drive the list (Return, Tab, arrows, digits) are taken before they reach this
// view; Escape belongs to the window.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: root

    required property HelpersPanelModel model
    required property bool translucent
    readonly property color selectionBlue: Theme.selection
    // The row under the pointer while a row is dragged.
    property string dropTargetKey: ""

    width: Theme.helpersPanelWidth
    height: Theme.helpersPanelHeight

    // The chrome: the glass plate and its border, as high as the panel's shell.
    Item {
        id: chrome
        width: Theme.helpersPanelWidth
        height: root.model.panelShellHeight

        GlassBackground {
            anchors.fill: parent
            backdropColor: Theme.windowBackground
            backdropOpacity: root.translucent ? 0.9 : 1.0
            overlayColor: root.model.editing ? Theme.glassOverlayDense : Theme.glassOverlay
            cornerRadius: Theme.radiusPanel
            rimOpacity: root.model.editing ? 0.46 : 0.42
            highlightGradientStrength: root.model.editing ? 0.25 : 1.0
        }

        Rectangle {
            anchors.fill: parent
            color: Theme.clear
            radius: Theme.radiusPanel
            border.width: Theme.hairline
            border.color: Theme.border
        }
    }

    // The mode's content, faded during mode changes while the chrome stays.
    Item {
        id: content
        objectName: "content"
        x: Theme.spacingCard
        y: Theme.spacingSection
        width: Theme.helpersPanelWidth - 2 * Theme.spacingCard
        height: Math.max(0, root.model.panelShellHeight - 2 * Theme.spacingSection)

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
                root.model.reportListHeight(naturalHeight + 2 * Theme.spacingSection)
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
                height: Theme.headerHeight
                spacing: Theme.spacingLarge

                // The search field, with the rest of the completing name after the typed text.
                Rectangle {
                    id: searchField
                    objectName: "searchField"
                    width: header.width - createButton.width - header.spacing
                    height: Theme.headerHeight
                    radius: Theme.radiusCard
                    color: Theme.textBackground
                    border.width: 1
                    border.color: Theme.alpha(root.selectionBlue, searchInput.activeFocus ? 0.86 : 0.46)

                    Image {
                        id: magnifier
                        x: Theme.spacingSection
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.iconLarge
                        height: Theme.iconLarge
                        sourceSize: Qt.size(Theme.iconLarge, Theme.iconLarge)
                        source: "image://quillmot-symbols/magnifyingglass?weight=semibold&color="
                                + encodeURIComponent(String(Theme.muted))
                    }

                    TextInput {
                        id: searchInput
                        objectName: "searchInput"
                        anchors.left: magnifier.right
                        anchors.leftMargin: Theme.spacingSmall
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.spacingSection
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.query
                        color: Theme.text
                        selectionColor: Theme.alpha(root.selectionBlue, 0.4)
                        selectedTextColor: Theme.text
                        font.pixelSize: Theme.fontSearch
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
                        color: Theme.soft
                        font.pixelSize: Theme.fontSearch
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
                            color: Theme.clear
                            font.pixelSize: Theme.fontSearch
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "completion"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.inlineCompletion
                            color: Theme.soft
                            font.pixelSize: Theme.fontSearch
                            textFormat: Text.PlainText
                        }
                        Item {
                            width: Theme.spacingMedium
                            height: 1
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: tabLabel.implicitWidth + 2 * Theme.hintPadding
                            height: tabLabel.implicitHeight + Theme.spacingSmall
                            radius: Theme.radiusHint
                            color: Theme.alpha(Theme.button, 0.84)
                            border.color: Theme.line
                            border.width: 1

                            Text {
                                id: tabLabel
                                anchors.centerIn: parent
                                text: "Tab"
                                color: Theme.muted
                                font.pixelSize: Theme.fontFootnote
                                font.weight: Font.DemiBold
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }

                Rectangle {
                    id: createButton
                    objectName: "createButton"
                    width: createLabel.implicitWidth + 2 * Theme.spacingSection
                    height: Theme.headerHeight
                    radius: Theme.radiusCard
                    color: Theme.alpha(root.selectionBlue, createArea.pressed ? 0.82 : 0.96)
                    border.color: Theme.alpha(Theme.onAccent, 0.30)
                    border.width: 1

                    Row {
                        id: createLabel
                        anchors.centerIn: parent
                        spacing: Theme.spacingSmall

                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Theme.iconMedium
                            height: Theme.iconMedium
                            sourceSize: Qt.size(Theme.iconMedium, Theme.iconMedium)
                            source: "image://quillmot-symbols/plus?weight=semibold&color=" + encodeURIComponent(String(Theme.onAccent))
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Create"
                            color: Theme.onAccent
                            font.pixelSize: Theme.fontCallout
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
                        anchors.topMargin: Theme.spacingTight
                        anchors.right: parent.right
                        text: "Create helper"
                        shown: createArea.containsMouse
                        delay: 600
                        textColor: Theme.text
                        fillColor: Theme.button
                        lineColor: Theme.line
                    }
                }
            }

            Item {
                id: listGap
                width: 1
                height: Theme.helpersListGap
            }

            // Only the rows in view (and a few beside them) are built; a long list scrolls.
            ListView {
                id: scroller
                objectName: "listScroller"
                // Every row is as high as the theme says, the same gap between: the whole list's height is known without
                // building it.
                readonly property real rowsHeight: count > 0 ? count * Theme.rowHeight + (count - 1) * Theme.spacingSection : 0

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
                spacing: Theme.spacingSection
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
                    width: Theme.barWidth
                    height: scroller.contentHeight > 0 ? scroller.height * scroller.height / scroller.contentHeight : 0
                    radius: Theme.radiusHairline
                    color: Theme.alpha(Theme.muted, 0.5)
                }
            }

            Item {
                id: footerGap
                width: 1
                height: Theme.spacingSection
            }

            // The footer: a hint, the web site, and the time saved so far.
            Item {
                id: footer
                width: listColumn.width
                height: Theme.spacingCard

                Row {
                    x: Theme.spacingTight
                    width: parent.width - 2 * Theme.spacingTight
                    y: 1
                    spacing: Theme.spacingMedium

                    Text {
                        width: (parent.width - parent.spacing) / 2
                        text: "Drag helpers to reorder"
                        color: Theme.alpha(Theme.muted, 0.62)
                        font.pixelSize: Theme.fontCaption
                        font.weight: Font.Medium
                        textFormat: Text.PlainText
                    }
                    Text {
                        width: (parent.width - parent.spacing) / 2
                        horizontalAlignment: Text.AlignRight
                        text: root.model.webSiteHost
                        color: Theme.alpha(Theme.muted, 0.52)
                        font.pixelSize: Theme.fontCaption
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
                            anchors.bottomMargin: Theme.spacingTight
                            anchors.right: parent.right
                            text: "Open " + root.model.webSiteHost
                            shown: siteArea.containsMouse
                            delay: 600
                            textColor: Theme.text
                            fillColor: Theme.button
                            lineColor: Theme.line
                        }
                    }
                }

                Rectangle {
                    anchors.centerIn: parent
                    visible: root.model.savedTimeMenuTitle.length > 0
                    width: savedTime.implicitWidth + 2 * Theme.spacingMedium
                    height: savedTime.implicitHeight + Theme.spacingMedium
                    color: Theme.clear

                    Text {
                        id: savedTime
                        anchors.centerIn: parent
                        text: root.model.savedTimeMenuTitle
                        color: Theme.alpha(Theme.muted, 0.82)
                        font.pixelSize: Theme.fontCaption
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
                        anchors.bottomMargin: Theme.spacingHair
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Click to view full statistics"
                        shown: savedTimeArea.containsMouse
                        textColor: Theme.text
                        fillColor: Theme.button
                        lineColor: Theme.line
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
            contentHeight: Theme.helperEditorHeight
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
                height: Theme.helperEditorHeight
                spacing: 0

                // Back to the list (saving the edits), Revert and Delete.
                Item {
                    width: parent.width
                    height: Theme.headerHeight

                    Item {
                        id: backButton
                        objectName: "backButton"
                        x: Theme.spacingLarge
                        width: backLabel.width + Theme.spacingCard
                        height: Theme.headerHeight

                        Row {
                            id: backLabel
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: Theme.spacingSmall

                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Theme.iconSmall
                                height: Theme.iconSmall
                                sourceSize: Qt.size(Theme.iconSmall, Theme.iconSmall)
                                source: "image://quillmot-symbols/chevron.left?weight=semibold&color="
                                        + encodeURIComponent(String(root.selectionBlue))
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "All helpers"
                                color: root.selectionBlue
                                font.pixelSize: Theme.fontCallout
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
                        anchors.rightMargin: Theme.spacingLarge
                        anchors.verticalCenter: parent.verticalCenter
                        session: root.model.editDraft
                        onDeleteConfirmed: root.model.deleteEditedHelper()
                    }
                }

                Item {
                    width: 1
                    height: Theme.spacingCard
                }

                HelperEditForm {
                    width: parent.width
                    height: Theme.helperEditorHeight - Theme.headerHeight
                    session: root.model.editDraft
                }
            }
        }
    }
}
