// The card that fills the page while there are no statistics to show: while the first figures
// are computed (a turning ring), or when the range holds no completed helper use (a chart).
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Item {
    id: stateCard

    property bool busy: false
    required property UsageStatisticsModel model
    // The card offers the range picker where the total card has it, so a range that holds nothing
    // is never a dead end.
    property bool offersRange: false
    property string headline
    property string explanation

    UsageStatisticsCard {
        anchors.fill: parent
        anchors.leftMargin: Theme.usageStatisticsInset
        anchors.rightMargin: Theme.usageStatisticsInset
        anchors.bottomMargin: Theme.usageStatisticsInset
        padding: Theme.usageStatisticsStatePadding
        // It fills the page; measuring its centred content would only loop back to its own height.
        implicitHeight: 0

        UsageStatisticsRangePicker {
            objectName: "emptyRangePicker"
            visible: stateCard.offersRange
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: Theme.usageStatisticsTotalPadding - Theme.usageStatisticsStatePadding
            anchors.topMargin: Theme.usageStatisticsTotalPadding - Theme.usageStatisticsStatePadding
            model: stateCard.model
        }

        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: Theme.spacingLarge

            UsageStatisticsSpinner {
                visible: stateCard.busy
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Image {
                visible: !stateCard.busy
                anchors.horizontalCenter: parent.horizontalCenter
                width: Theme.usageStatisticsStateSymbolSize
                height: Theme.usageStatisticsStateSymbolSize
                sourceSize.width: Theme.usageStatisticsStateSymbolSize
                sourceSize.height: Theme.usageStatisticsStateSymbolSize
                fillMode: Image.PreserveAspectFit
                source: stateCard.busy ? "" : "image://quillmot-symbols/chart.bar.xaxis?color="
                                          + encodeURIComponent(String(Theme.usageStatisticsBlue))
                Accessible.ignored: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                text: stateCard.headline
                color: Theme.usageStatisticsTextPrimary
                font.pixelSize: Theme.usageStatisticsHeadlineFont
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                // The card says why there is nothing to show; a screen reader says it too.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, Theme.usageStatisticsStateTextWidth, parent.width)
                text: stateCard.explanation
                color: Theme.usageStatisticsTextSecondary
                font.pixelSize: Theme.usageStatisticsExplanationFont
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
