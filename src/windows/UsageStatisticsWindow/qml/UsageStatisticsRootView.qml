// The Usage Statistics window's page: the header with the mascot, then the loading card, the
// empty card or the statistics, as the model's state says. The page keeps no figures of its own;
// it tells the model once that it is on screen, so the loading card is drawn before the first
// figures are computed.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property UsageStatisticsModel model

    color: Theme.alpha(Theme.usageStatisticsSurface, Theme.usageStatisticsPageOpacity)

    Component.onCompleted: root.model.viewAppeared()

    UsageStatisticsHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    Item {
        id: stateArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: Theme.usageStatisticsContentTop

        UsageStatisticsStateCard {
            objectName: "loadingState"
            visible: root.model.state === "loading"
            anchors.fill: parent
            busy: true
            model: root.model
            headline: "Loading local activity"
            explanation: "Preparing saved time, helper usage, and word statistics."
        }
        UsageStatisticsStateCard {
            objectName: "emptyState"
            visible: root.model.state === "empty"
            anchors.fill: parent
            model: root.model
            offersRange: true
            headline: "No completed helper activity in this range"
            explanation: "Completed helper activity will appear here with saved time, word counts, source mix, and local patterns."
        }
        UsageStatisticsContent {
            objectName: "statistics"
            visible: root.model.state === "content"
            anchors.fill: parent
            model: root.model
        }
    }
}
