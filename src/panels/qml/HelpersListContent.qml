// The helpers panel's list: the search field and the Create button, the Ask row and the helper
// rows, and the footer. The panel's view loads it while no helper is edited.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Column {
    id: listColumn
    // The panel and the area the list fills, given by the view that loads it.
    required property HelpersPanelModel model
    required property Item area
    readonly property color selectionBlue: Theme.selection

    width: area.width

    // The height the whole list needs; the panel may be given less (a short screen),
    // and then the rows scroll between the search field and the footer.
    readonly property real naturalHeight: header.height + listGap.height + scroller.rowsHeight
                                          + footerGap.height + footer.height
    function reportHeight() {
        listColumn.model.reportListHeight(naturalHeight + 2 * Theme.spacingSection)
    }

    onNaturalHeightChanged: reportHeight()
    Component.onCompleted: {
        listColumn.model.ensureSelection()
        searchInput.forceActiveFocus()
        reportHeight()
    }

    Connections {
        target: listColumn.model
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
        const index = listColumn.model.rowModel.indexOfKey(listColumn.model.selectedKey)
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
            border.width: Theme.borderWidth
            border.color: Theme.alpha(listColumn.selectionBlue, searchInput.activeFocus ? 0.86 : 0.46)

            Image {
                id: magnifier
                x: Theme.spacingSection
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.iconLarge
                height: Theme.iconLarge
                sourceSize.width: Theme.iconLarge
                sourceSize.height: Theme.iconLarge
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
                text: listColumn.model.query
                color: Theme.text
                selectionColor: Theme.alpha(listColumn.selectionBlue, 0.4)
                selectedTextColor: Theme.text
                font.pixelSize: Theme.fontSearch
                clip: true
                focus: true
                // A screen reader knows it by what it does; the placeholder tells what to type.
                Accessible.role: Accessible.EditableText
                Accessible.name: "Search helpers"
                Accessible.description: listColumn.model.placeholder
                Accessible.editable: true
                onTextEdited: {
                    listColumn.model.query = text
                    listColumn.model.ensureSelection()
                }
            }

            ReadableText {
                anchors.left: searchInput.left
                anchors.verticalCenter: parent.verticalCenter
                visible: searchInput.text.length === 0
                text: listColumn.model.placeholder
                color: Theme.soft
                font.pixelSize: Theme.fontSearch
                textFormat: Text.PlainText
            }

            // The typed text again, invisible, so the completion starts where it ends.
            Row {
                anchors.left: searchInput.left
                anchors.verticalCenter: parent.verticalCenter
                visible: listColumn.model.inlineCompletion.length > 0
                spacing: 0

                ReadableText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: searchInput.text
                    color: Theme.clear
                    font.pixelSize: Theme.fontSearch
                    textFormat: Text.PlainText
                }
                ReadableText {
                    objectName: "completion"
                    anchors.verticalCenter: parent.verticalCenter
                    text: listColumn.model.inlineCompletion
                    color: Theme.soft
                    font.pixelSize: Theme.fontSearch
                    textFormat: Text.PlainText
                }
                Item {
                    width: Theme.spacingMedium
                    height: Theme.spacerThickness
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: tabLabel.implicitWidth + 2 * Theme.hintPadding
                    height: tabLabel.implicitHeight + Theme.spacingSmall
                    radius: Theme.radiusHint
                    color: Theme.alpha(Theme.button, 0.84)
                    border.color: Theme.line
                    border.width: Theme.borderWidth

                    ReadableText {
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
            color: Theme.alpha(listColumn.selectionBlue, createArea.pressed ? 0.82 : 0.96)
            border.color: Theme.alpha(Theme.onAccent, 0.30)
            border.width: Theme.borderWidth
            // The list's keys stay with the search field: the keyboard creates a helper with
            // Ctrl+N.
            Accessible.role: Accessible.Button
            Accessible.name: "Create"
            Accessible.description: "Create helper (Ctrl+N)"
            Accessible.onPressAction: listColumn.model.createHelper()

            Row {
                id: createLabel
                Accessible.ignored: true
                anchors.centerIn: parent
                spacing: Theme.spacingSmall

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.iconMedium
                    height: Theme.iconMedium
                    sourceSize.width: Theme.iconMedium
                    sourceSize.height: Theme.iconMedium
                    source: "image://quillmot-symbols/plus?weight=semibold&color=" + encodeURIComponent(String(Theme.onAccent))
                }
                ReadableText {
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
                onClicked: listColumn.model.createHelper()
            }

            HoverHint {
                anchors.top: parent.bottom
                anchors.topMargin: Theme.spacingTight
                anchors.right: parent.right
                text: "Create helper (Ctrl+N)"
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
        width: Theme.spacerThickness
        height: Theme.helpersListGap
    }

    // Only the rows in view (and a few beside them) are built; a long list scrolls.
    HelperRowList {
        id: scroller
        width: parent.width
        panel: listColumn.model
        availableHeight: listColumn.area.height - header.height - listGap.height - footerGap.height - footer.height
        onRevealNeeded: Qt.callLater(listColumn.revealSelection)
    }

    Item {
        id: footerGap
        width: Theme.spacerThickness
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
            y: Theme.nudge
            spacing: Theme.spacingMedium

            ReadableText {
                width: (parent.width - parent.spacing) / 2
                text: "Drag helpers to reorder"
                color: Theme.alpha(Theme.muted, 0.62)
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Medium
                textFormat: Text.PlainText
            }
            ReadableText {
                width: (parent.width - parent.spacing) / 2
                horizontalAlignment: Text.AlignRight
                text: listColumn.model.webSiteHost
                color: Theme.alpha(Theme.muted, 0.52)
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Medium
                textFormat: Text.PlainText

                MouseArea {
                    id: siteArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: listColumn.model.openWebSite()
                }

                HoverHint {
                    anchors.bottom: parent.top
                    anchors.bottomMargin: Theme.spacingTight
                    anchors.right: parent.right
                    text: "Open " + listColumn.model.webSiteHost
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
            visible: listColumn.model.savedTimeMenuTitle.length > 0
            width: savedTime.implicitWidth + 2 * Theme.spacingMedium
            height: savedTime.implicitHeight + Theme.spacingMedium
            color: Theme.clear

            ReadableText {
                id: savedTime
                anchors.centerIn: parent
                text: listColumn.model.savedTimeMenuTitle
                color: Theme.alpha(Theme.muted, 0.82)
                font.pixelSize: Theme.fontCaption
                maximumLineCount: 1
                textFormat: Text.PlainText
            }

            MouseArea {
                id: savedTimeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: listColumn.model.openUsageStatistics()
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
