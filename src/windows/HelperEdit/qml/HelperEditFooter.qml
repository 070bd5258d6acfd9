// The foot of the edit window: Delete for a custom helper (after its confirmation), then "Back to
// all helpers" at the right.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

RowLayout {
    id: footer

    required property HelperEditFormModel model

    HelperDeleteButton {
        objectName: "deleteButton"
        visible: footer.model.isCustom
        onDeleteConfirmed: footer.model.deleteHelper()
    }
    Item {
        Layout.fillWidth: true
    }
    Button {
        objectName: "backButton"
        implicitHeight: Theme.helperButtonHeight
        text: "Back to all helpers"
        accent: true
        onClicked: footer.model.backToHelpers()
    }
}
