// The Settings window's sidebar: one row per section, the chosen one highlighted. A click reports
// the row's section; the page decides what is selected.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: sidebar

    required property list<string> keys
    required property list<string> labels
    required property list<string> symbols
    required property string selectedSection
    signal chosen(string key)

    color: Theme.alpha(Theme.button, 0.5)

    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Theme.borderWidth
        color: Theme.separator
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: Theme.spacingCard
        anchors.leftMargin: Theme.spacingMedium
        anchors.rightMargin: Theme.spacingMedium
        spacing: Theme.spacingSmall

        Repeater {
            model: sidebar.keys

            delegate: Rectangle {
                id: row

                required property int index
                required property string modelData
                // The sidebar, reached through the column the repeater puts a row in before its
                // bindings run; a row let go has none.
                readonly property SettingsNavigation owner: (parent ? parent.parent : null) as SettingsNavigation
                readonly property string label: owner ? owner.labels[index] : ""
                readonly property string symbol: owner ? owner.symbols[index] : ""
                readonly property bool selected: owner !== null && owner.selectedSection === modelData

                width: parent ? parent.width : 0
                height: Theme.buttonHeight
                radius: Theme.radiusButton
                color: row.selected ? Theme.alpha(Theme.selection, 0.22)
                                    : hover.hovered ? Theme.alpha(Theme.button, 0.9) : Theme.clear
                // Reached with Tab but not taken by a click, so the mouse leaves the focus where it was.
                activeFocusOnTab: true
                border.color: Theme.selection
                border.width: row.activeFocus ? Theme.focusBorder : 0
                Accessible.role: Accessible.Button
                Accessible.name: row.label
                Accessible.selected: row.selected
                Accessible.onPressAction: row.choose()
                Keys.onReturnPressed: row.choose()
                Keys.onEnterPressed: row.choose()
                Keys.onSpacePressed: row.choose()

                function choose() {
                    if (row.owner)
                        row.owner.chosen(row.modelData)
                }

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spacingMedium
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacingSmall

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.iconLarge
                        height: Theme.iconSmall
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: Theme.iconSmall
                        sourceSize.height: Theme.iconSmall
                        source: "image://quillmot-symbols/" + row.symbol + "?weight=semibold&color="
                                + encodeURIComponent(String(Theme.text))
                    }
                    ReadableText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.label
                        color: Theme.text
                        font.pixelSize: Theme.fontBody
                        font.weight: Font.Medium
                        textFormat: Text.PlainText
                    }
                }

                HoverHandler {
                    id: hover
                }
                TapHandler {
                    onTapped: row.choose()
                }
            }
        }
    }
}
