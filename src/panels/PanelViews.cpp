#include "panels/PanelViews.h"

#include "ui/UiEngine.h"

// Generated with the panels' QML module: registers the panels' C++ types.
void qml_register_types_Quillmot_Panels();

namespace quillmot {

QUrl panelViewUrl(const QString &fileName)
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Panels);
    return UiEngine::fileUrl(QStringLiteral("Quillmot/Panels"), fileName);
}

} // namespace quillmot
