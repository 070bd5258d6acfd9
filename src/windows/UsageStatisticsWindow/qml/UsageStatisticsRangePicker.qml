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
    titles: picker.model.rangeTitles
    currentIndex: picker.model.selectedRange
    onActivated: index => { picker.model.selectedRange = index }
    Accessible.role: Accessible.Grouping
    Accessible.name: "Range"
}
