// The helper forms' own segmented picker: segments that share the width, divided by short rules,
// the selected one filled with the accent. Like the kit's picker it shows `currentIndex` and
// reports a choice through `activated`, so the owner's value stays the one truth; an index that
// is none of the segments shows none selected. The segments are a radio group (RadioChoice).
import QtQuick
import Quillmot.Ui

Rectangle {
    id: picker

    property list<string> titles
    property int currentIndex: -1
    // The height of a segment; the picker adds its rim around it.
    property real segmentHeight: Theme.helperSegmentedHeight
    // The segments, one Tab stop moved by the arrows.
    readonly property ChoiceGroup choices: ChoiceGroup {}
    signal activated(int index)

    // Every segment takes the same share of the width, wide enough for the longest title.
    implicitWidth: titles.length * (widestTitle + 2 * Theme.spacingLarge + Theme.borderWidth) + 2 * Theme.spacingHair
    implicitHeight: segmentHeight + 2 * Theme.spacingHair
    radius: Theme.radiusSmallButton
    color: Theme.button
    border.color: Theme.helperLine
    border.width: Theme.borderWidth

    readonly property real widestTitle: {
        let widest = 0
        for (const title of picker.titles)
            widest = Math.max(widest, metrics.advanceWidth(title))
        return Math.ceil(widest)
    }

    FontMetrics {
        id: metrics
        font.pixelSize: Theme.fontBody
    }

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: Theme.spacingHair

        Repeater {
            model: picker.titles

            Item {
                id: slot

                required property int index
                required property string modelData
                // The picker, reached through the row the repeater puts a segment in before its
                // bindings run; a segment let go has none.
                readonly property HelperSegmentedPicker owner: (parent ? parent.parent : null) as HelperSegmentedPicker
                readonly property bool selected: owner !== null && index === owner.currentIndex
                readonly property real segmentHeight: owner !== null ? owner.segmentHeight : 0

                width: parent && owner !== null && owner.titles.length > 0 ? parent.width / owner.titles.length : 0
                height: parent ? parent.height : 0
                // The focused segment's ring lies over its neighbours.
                z: segment.activeFocus ? 1 : 0

                // Before every segment but the first.
                Rectangle {
                    visible: slot.index > 0
                    objectName: "divider" + slot.index
                    width: Theme.borderWidth
                    height: Math.max(slot.segmentHeight - 2 * Theme.spacingIcon, Theme.helperDividerMinHeight)
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.helperLineStrong
                }
                RadioChoice {
                    id: segment
                    objectName: "segment" + slot.index
                    x: slot.index > 0 ? Theme.borderWidth : 0
                    width: parent.width - x
                    height: parent.height
                    radius: Theme.radiusBadge
                    color: slot.selected ? Theme.helperAccent : Theme.clear
                    // A screen reader (and an end-to-end test) finds each choice by its title.
                    group: slot.owner !== null ? slot.owner.choices : null
                    order: slot.index
                    selected: slot.selected
                    title: slot.modelData
                    onChosen: {
                        if (slot.owner !== null)
                            slot.owner.activated(slot.index)
                    }

                    Text {
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - Theme.spacingSmall)
                        text: slot.modelData
                        color: slot.selected ? Theme.onAccent : Theme.text
                        font.pixelSize: Theme.fontBody
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }

                    TapHandler {
                        onTapped: segment.choose()
                    }
                }
            }
        }
    }
}
