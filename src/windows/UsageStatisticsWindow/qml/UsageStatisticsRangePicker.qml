// The range picker: Today, 7 Days, 30 Days, All Time. It shows the model's range and hands a
// choice to the model, which reports it and recomputes at once. The total card's picker and the
// empty range's take each other's place as the range changes; the window hands the keyboard that a
// hidden choice held on to the choice shown in its place.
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
    // The model's titles as the picker's list of strings.
    function titlesOf(names: list<string>): list<string> {
        const titles = []
        for (const name of names)
            titles.push(name)
        return titles
    }
}
