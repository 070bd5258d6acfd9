// Puts the helper's last saved state back; while there is nothing to revert (`enabled` false) its
// word turns faint and clicks do nothing.
import QtQuick
import Quillmot.Ui

HelperFormButton {
    text: "Revert"
    symbol: "arrow.uturn.backward"
    ink: enabled ? Theme.text : Theme.soft
}
