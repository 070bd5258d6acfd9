// The success mascot: the document draws itself, then its fold, its smile and its eyes, and the
// left eye winks once.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

MascotGlyph {
    id: mascot

    width: Theme.glyphSize
    height: Theme.glyphSize
    color: Theme.success

    Component.onCompleted: drawing.start()

    ParallelAnimation {
        id: drawing

        NumberAnimation {
            target: mascot
            property: "documentProgress"
            from: 0
            to: 1
            duration: 740
            easing.type: Easing.InOutQuad
        }
        SequentialAnimation {
            PauseAnimation { duration: 420 }
            NumberAnimation {
                target: mascot
                property: "foldProgress"
                from: 0
                to: 1
                duration: 280
                easing.type: Easing.OutQuad
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 660 }
            NumberAnimation {
                target: mascot
                property: "smileProgress"
                from: 0
                to: 1
                duration: 360
                easing.type: Easing.OutQuad
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 860 }
            NumberAnimation {
                target: mascot
                property: "eyesOpacity"
                from: 0
                to: 1
                duration: 180
                easing.type: Easing.OutQuad
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 1320 }
            // The eye opens again 0.11 s after it began to close.
            ParallelAnimation {
                NumberAnimation {
                    target: mascot
                    property: "leftEyeScaleY"
                    to: 0.12
                    duration: 90
                    easing.type: Easing.InOutQuad
                }
                PauseAnimation { duration: 110 }
            }
            NumberAnimation {
                target: mascot
                property: "leftEyeScaleY"
                to: 1
                duration: 110
                easing.type: Easing.InOutQuad
            }
        }
    }
}
