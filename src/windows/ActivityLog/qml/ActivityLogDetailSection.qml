// One section of the detail stack, as its row in the model describes it: the header (the state's
// symbol and title, or the section's title; the source's chips under its title, the state's after
// its buttons; the buttons the row names) and below it the text on its plate, or for the source of
// an image run the image or the panel saying it is gone. Only the result's text is editable; each
// keystroke is reported through `edited`, each button through `triggered`.
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui

ColumnLayout {
    id: section

    // "state", "source", "prompt", "transcript" or "result".
    property string name
    property string title
    property string text
    property bool editable: false
    property list<string> actions
    property string symbolName
    property string symbolTone
    property list<string> chips
    property string resetToken
    property string imagePath
    property bool imageMissing: false
    property string imageDetail
    property string playTitle
    property string playSymbol
    property bool deleteArmed: false
    readonly property Item runPromptButton: buttons.runPromptButton
    readonly property bool isSource: section.name === "source"
    readonly property bool showsImage: section.isSource && (section.imagePath.length > 0 || section.imageMissing)

    signal triggered(string action)
    signal edited(string text)

    spacing: Theme.spacingLarge

    RowLayout {
        Layout.fillWidth: true
        spacing: section.isSource ? Theme.spacingCard : Theme.spacingLarge

        ActivityLogStateSymbol {
            visible: section.symbolName.length > 0
            symbol: section.symbolName
            tint: Theme.activityLogTone(section.symbolTone)
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: section.isSource ? Qt.AlignTop : Qt.AlignVCenter
            spacing: Theme.spacingMedium

            Text {
                objectName: "sectionTitle"
                Layout.fillWidth: true
                // The buttons wrap before the title is cut.
                Layout.minimumWidth: implicitWidth
                text: section.title
                color: Theme.activityLogText
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            ActivityLogWrappingRow {
                visible: section.isSource
                spacing: Theme.spacingMedium

                Repeater {
                    model: section.isSource ? section.chips : []

                    delegate: ActivityLogChip {
                        required property string modelData
                        text: modelData
                    }
                }
            }
        }
        ActivityLogActionRow {
            id: buttons
            Layout.alignment: section.isSource ? Qt.AlignTop : Qt.AlignVCenter
            actions: section.actions
            playTitle: section.playTitle
            playSymbol: section.playSymbol
            deleteArmed: section.deleteArmed
            onTriggered: action => section.triggered(action)
        }
        // The state's chips stand after its buttons.
        ActivityLogWrappingRow {
            visible: !section.isSource && section.chips.length > 0
            spacing: Theme.spacingMedium

            Repeater {
                model: section.isSource ? [] : section.chips

                delegate: ActivityLogChip {
                    required property string modelData
                    text: modelData
                }
            }
        }
    }

    ActivityLogTextSurface {
        objectName: "sectionText"
        label: section.title
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0
        visible: !section.showsImage
        readOnly: !section.editable
        text: section.text
        resetToken: section.resetToken
        onTextChanged: {
            if (section.editable && text !== section.text)
                section.edited(text)
        }
    }

    ActivityLogSurface {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0
        visible: section.showsImage

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.spacingLarge
            spacing: Theme.spacingMedium

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: picture.status !== Image.Error && section.imagePath.length > 0

                Image {
                    id: picture
                    objectName: "sourceImage"
                    width: parent.width
                    height: parent.height
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                    verticalAlignment: Image.AlignTop
                    asynchronous: false
                    cache: false
                    source: section.imagePath.length > 0 ? "file:" + section.imagePath : ""
                }
                Rectangle {
                    width: picture.paintedWidth
                    height: picture.paintedHeight
                    radius: Theme.radiusField
                    color: Theme.clear
                    border.width: Theme.borderWidth
                    border.color: Theme.activityLogBorder
                }
            }
            ActivityLogMissingImagePanel {
                objectName: "missingImagePanel"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                visible: section.imageMissing || picture.status === Image.Error
                detail: section.imageDetail
            }
            Text {
                Layout.fillWidth: true
                visible: !section.imageMissing && section.imageDetail.length > 0
                text: section.imageDetail
                color: Theme.activityLogSecondaryText
                font.pixelSize: Theme.fontLabel
                font.weight: Font.Medium
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Item {
                Layout.fillHeight: true
                visible: section.imageMissing || picture.status === Image.Error
            }
        }
    }
}
