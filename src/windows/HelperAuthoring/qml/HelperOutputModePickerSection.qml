// The "OUTPUT" section of the helper forms: how a result is delivered, with a line saying what
// the chosen mode does. Without `segmentedControlHeight` the picker has the kit's look; with one,
// the helper forms' own picker of that height. The owner keeps the mode (by its stored name) and
// hears a choice through `outputModeChosen`.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

ColumnLayout {
    id: section

    property string outputMode
    // 0: no height given.
    property real segmentedControlHeight: 0
    signal outputModeChosen(string outputMode)

    spacing: Theme.spacingLarge

    HelperFieldLabel {
        text: "OUTPUT"
    }
    SegmentedPicker {
        objectName: "platformOutputPicker"
        visible: section.segmentedControlHeight <= 0
        Accessible.name: "Output"
        model: HelperOutputModes.titles
        currentIndex: HelperOutputModes.indexOf(section.outputMode)
        onActivated: index => section.outputModeChosen(HelperOutputModes.modeNames[index])
    }
    HelperSegmentedPicker {
        objectName: "helperOutputPicker"
        visible: section.segmentedControlHeight > 0
        Layout.fillWidth: true
        segmentHeight: section.segmentedControlHeight
        titles: HelperOutputModes.titles
        currentIndex: HelperOutputModes.indexOf(section.outputMode)
        onActivated: index => section.outputModeChosen(HelperOutputModes.modeNames[index])
    }
    HelperSelectionCaption {
        objectName: "outputCaption"
        Layout.fillWidth: true
        text: HelperOutputModes.description(section.outputMode)
    }
}
