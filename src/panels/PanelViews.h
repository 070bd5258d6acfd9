#pragma once

#include <QString>
#include <QUrl>

namespace quillmot {

// A QML file of the panels' module (Quillmot.Panels), for the kit's engine. The panels' C++ types
// are registered before the first file is handed out.
QUrl panelViewUrl(const QString &fileName);

} // namespace quillmot
