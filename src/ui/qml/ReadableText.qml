// A text a screen reader reads wherever it shows. Qt gives a plain Text a role only when
// accessibility was on as it was made, so a reader that connects after a window opened would
// find nothing of what the window says.
import QtQuick

Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
