// The range picker: Today, 7 Days, 30 Days, All Time. It shows the model's range and hands a
// choice to the model, which reports it and recomputes at once.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

HelperSegmentedPicker {
    id: picker

    required property UsageStatisticsModel model

    width: Theme.usageStatisticsPickerWidth
    segmentHeight: Theme.usageStatisticsPickerHeight - 2 * Theme.spacingHair
    titles: picker.titlesOf(picker.model.rangeTitles)
    currentIndex: picker.model.selectedRange
    onActivated: index => { picker.model.selectedRange = index }
    Accessible.role: Accessible.Grouping
    Accessible.name: "Range"
    // The total card's picker and the empty range's take each other's place as the range changes:
    // the one that shows takes the keyboard a hidden range choice left behind.
    property Item lastFocused: null
    onVisibleChanged: {
        if (picker.visible)
            Qt.callLater(picker.takeLeftFocus)
    }

    function takeLeftFocus() {
        const focused = picker.Window.activeFocusItem
        const left = picker.lastFocused
        if (picker.visible && picker.choices.tabStop !== null && (focused === null || focused === picker.Window.contentItem)
                && left !== null && !left.visible && left.objectName.startsWith("segment"))
            picker.choices.tabStop.forceActiveFocus(Qt.TabFocusReason)
    }

    Connections {
        target: picker.Window.window
        function onActiveFocusItemChanged() {
            const focused = picker.Window.activeFocusItem
            if (focused !== null && focused !== picker.Window.contentItem)
                picker.lastFocused = focused
        }
    }

    // The model's titles as the picker's list of strings.
    function titlesOf(names: list<string>): list<string> {
        const titles = []
        for (const name of names)
            titles.push(name)
        return titles
    }
}
