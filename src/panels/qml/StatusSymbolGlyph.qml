// The glyph of a status phase that is a symbol, in the phase's colour.
import QtQuick
import Quillmot.Panels

Item {
    id: symbol

    required property StatusPanelModel model
    // A symbol of n points is drawn about 1.2 n pixels high.
    readonly property int side: Math.round(model.glyphSymbolPointSize * 1.2)

    Image {
        anchors.centerIn: parent
        width: symbol.side
        height: symbol.side
        sourceSize.width: symbol.side
        sourceSize.height: symbol.side
        source: "image://quillmot-symbols/" + symbol.model.glyphSymbol + "?color="
                + encodeURIComponent(String(symbol.model.glyphColor)) + "&weight="
                + (symbol.model.glyphSymbolBold ? "bold" : "semibold")
    }
}
