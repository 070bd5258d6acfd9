// The transform card: the time transforms saved (with how it is estimated), then a before/after
// card for each of the most used transform helpers; the box and the cards share the row equally.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

UsageStatisticsCard {
    id: card

    required property UsageStatisticsModel model

    UsageStatisticsTransformRow {
        width: parent.width
        model: card.model
    }
}
