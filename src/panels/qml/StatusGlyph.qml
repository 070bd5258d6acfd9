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
        border.width: Theme.borderWidth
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

        // The content of each kind is built afresh with the model; the mascot needs none.
        readonly property string kind: glyph.model.glyphContent
        onKindChanged: load()
        Component.onCompleted: load()
        function load() {
            switch (kind) {
            case "symbol":
                setSource("StatusSymbolGlyph.qml", { model: glyph.model })
                return
            case "sparkles":
                setSource("ApplyingSparklesGlyph.qml", { model: glyph.model })
                return
            case "waveform":
                setSource("RecordingWaveformGlyph.qml", { model: glyph.model })
                return
            case "mascot":
                setSource("ReadyMascotGlyph.qml", {})
                return
            }
            source = ""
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
}
