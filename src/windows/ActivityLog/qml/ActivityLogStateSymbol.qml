// The symbol before a state's title in a detail header, in the state's colour.
import QtQuick
import Quillmot.Ui

Image {
    id: mark

    property string symbol
    property color tint: Theme.activityLogSecondaryText

    width: Theme.iconRow
    height: Theme.iconRow
    sourceSize.width: Theme.iconRow
    sourceSize.height: Theme.iconRow
    fillMode: Image.PreserveAspectFit
    source: mark.symbol.length > 0
            ? "image://quillmot-symbols/" + mark.symbol + "?weight=semibold&color=" + encodeURIComponent(String(mark.tint))
            : ""
}
