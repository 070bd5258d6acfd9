// One tip of the finish page: a bullet and a sentence that wraps onto as many lines as it needs.
// The sentence is rich text, so that a key in it can stand out.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui

RowLayout {
    id: tip

    property string text

    spacing: Theme.spacingLarge

    Text {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Theme.nudge
        Layout.preferredWidth: Theme.spacingLarge
        text: "\u2022"
        color: Theme.muted
        font.pixelSize: Theme.fontHeadline
        textFormat: Text.PlainText
    }
    Text {
        objectName: "tipText"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: tip.text
        // Read without the markup that makes the key stand out.
        Accessible.role: Accessible.StaticText
        Accessible.name: tip.text.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
                                 .replace(/&amp;/g, "&")
        color: Theme.muted
        font.pixelSize: Theme.fontHeadline
        wrapMode: Text.Wrap
        textFormat: Text.RichText
    }
}
