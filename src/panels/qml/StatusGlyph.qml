// The glyph of a status phase. Every phase change builds its content afresh, so the mascot draws
// itself again and the sparkles take their new colour; the new content fades in, except when a
// recording starts.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: glyph

    required property StatusPanelModel model
    // A tinted plate behind the content; the status panel draws the glyph without one.
    property bool showsPlate: false

    Rectangle {
        anchors.fill: parent
        visible: glyph.showsPlate && glyph.model.phase !== "success"
        radius: Theme.radiusPlate
        color: glyph.model.glyphPlateFill
        border.color: glyph.model.border
        border.width: 1
    }

    Loader {
        id: content
        objectName: "glyphContent"
        anchors.centerIn: parent
        width: Theme.glyphSize
        height: Theme.glyphSize
        scale: glyph.model.glyphScale

        property string identity: glyph.model.glyphIdentity
        onIdentityChanged: {
            active = false
            active = true
            fadeIn.stop()
            if (glyph.model.animationsEnabled && glyph.model.phase !== "recording") {
                opacity = 0
                fadeIn.start()
            } else {
                opacity = 1
            }
        }

        sourceComponent: {
            switch (glyph.model.glyphContent) {
            case "symbol":
                return symbolGlyph
            case "sparkles":
                return sparklesGlyph
            case "waveform":
                return waveformGlyph
            case "mascot":
                return mascotGlyph
            }
            return null
        }

        NumberAnimation {
            id: fadeIn
            target: content
            property: "opacity"
            to: 1
            duration: 340
            easing.type: Easing.InOutQuad
        }
    }

    Component {
        id: symbolGlyph

        Item {
            // A symbol of n points is drawn about 1.2 n pixels high.
            readonly property int side: Math.round(glyph.model.glyphSymbolPointSize * 1.2)

            Image {
                anchors.centerIn: parent
                width: parent.side
                height: parent.side
                sourceSize: Qt.size(parent.side, parent.side)
                source: "image://quillmot-symbols/" + glyph.model.glyphSymbol + "?color="
                        + encodeURIComponent(String(glyph.model.glyphColor)) + "&weight="
                        + (glyph.model.glyphSymbolBold ? "bold" : "semibold")
            }
        }
    }

    Component {
        id: sparklesGlyph

        ApplyingSparklesGlyph {
            model: glyph.model
            color: glyph.model.glyphColor
        }
    }

    Component {
        id: waveformGlyph

        RecordingWaveformGlyph {
            model: glyph.model
        }
    }

    Component {
        id: mascotGlyph

        ReadyMascotGlyph {}
    }
}
