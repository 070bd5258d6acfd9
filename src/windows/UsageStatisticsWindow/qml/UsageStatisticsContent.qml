// The statistics, scrolled as one page with the scroll bar always shown: the total card, the
// sections of what the range holds (dictation, transform, assistant, in the model's order) and
// the overview. Each section is one lasting item placed by its rank, so a section that moves
// keeps its figures and bars where they are instead of counting again from nothing.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Flickable {
    id: scroller

    required property UsageStatisticsModel model

    clip: true
    contentWidth: width
    contentHeight: page.height + 2 * Theme.borderWidth + Theme.usageStatisticsInset
    boundsBehavior: Flickable.StopAtBounds

    Basic.ScrollBar.vertical: Basic.ScrollBar {
        objectName: "scrollBar"
        policy: Basic.ScrollBar.AlwaysOn
    }

    Column {
        id: page
        x: Theme.usageStatisticsInset + Theme.borderWidth
        y: Theme.borderWidth
        width: scroller.width - 2 * x
        spacing: Theme.usageStatisticsSectionGap

        UsageStatisticsTotalCard {
            objectName: "totalCard"
            width: parent.width
            model: scroller.model
        }

        Item {
            id: smart

            function heightOf(kind: string): real {
                return kind === "dictation" ? dictation.height : kind === "transform" ? transform.height : assistant.height
            }
            function shows(kind: string): bool {
                for (const shown of scroller.model.sectionKinds) {
                    if (shown === kind)
                        return true
                }
                return false
            }
            // Where a section starts: below every section ranked before it.
            function offsetOf(kind: string): real {
                let offset = 0
                for (const shown of scroller.model.sectionKinds) {
                    if (shown === kind)
                        return offset
                    offset += smart.heightOf(shown) + Theme.usageStatisticsSectionGap
                }
                return 0
            }

            visible: scroller.model.sectionKinds.length > 0
            width: parent.width
            height: {
                const kinds = scroller.model.sectionKinds
                if (kinds.length === 0)
                    return 0
                const last = kinds[kinds.length - 1]
                return smart.offsetOf(last) + smart.heightOf(last)
            }

            UsageStatisticsSection {
                id: dictation
                objectName: "dictationSection"
                visible: smart.shows("dictation")
                y: smart.offsetOf("dictation")
                width: parent.width
                title: "Dictation"

                UsageStatisticsDictationSection {
                    width: parent.width
                    model: scroller.model
                }
            }
            UsageStatisticsSection {
                id: transform
                objectName: "transformSection"
                visible: smart.shows("transform")
                y: smart.offsetOf("transform")
                width: parent.width
                title: "Transform"

                UsageStatisticsTransformSection {
                    width: parent.width
                    model: scroller.model
                }
            }
            UsageStatisticsSection {
                id: assistant
                objectName: "assistantSection"
                visible: smart.shows("assistant")
                y: smart.offsetOf("assistant")
                width: parent.width
                title: "Assistant"

                UsageStatisticsAssistantSection {
                    width: parent.width
                    model: scroller.model
                }
            }
        }

        UsageStatisticsSection {
            objectName: "overviewSection"
            width: parent.width
            title: "Overview"

            UsageStatisticsOverview {
                width: parent.width
                model: scroller.model
            }
        }
    }
}
