// "NAME" and "STYLE" side by side: the name as typed, and the symbol and accent picker.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

HelperFormTwoColumnGrid {
    id: row

    required property HelperEditFormModel model

    spacing: Theme.helperEditColumnGap

    leftContent: HelperSectionCard {
        width: row.columnWidth
        title: "NAME"
        HelperNameField {
            objectName: "nameField"
            Layout.fillWidth: true
            name: row.model.name
            onTextEdited: row.model.editName(text)
        }
    }
    rightContent: HelperSectionCard {
        width: row.columnWidth
        title: "STYLE"
        HelperStylePickerControl {
            objectName: "stylePicker"
            model: row.model.style
        }
    }
}
