// The overview: how the range's helper uses divide among helper types and among input sources,
// side by side, each panel as tall as its own rows.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Row {
    id: overview

    required property UsageStatisticsModel model

    spacing: Theme.spacingLarge

    UsageStatisticsMixPanel {
        objectName: "helperTypeMix"
        width: (overview.width - overview.spacing) / 2
        title: "Helper Type Mix"
        rows: overview.model.helperTypeMix
    }
    UsageStatisticsMixPanel {
        objectName: "sourceMix"
        width: (overview.width - overview.spacing) / 2
        title: "Input Source Mix"
        rows: overview.model.sourceMix
    }
}
