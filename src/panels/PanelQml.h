#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

namespace quillmot::PanelQml {

// The one QML engine of the floating panels, made when the first panel is shown. It knows the
// panels' QML module and serves system symbols as "image://quillmot-symbols/<name>?color=<#argb>
// &weight=<regular|semibold|bold>".
QQmlEngine *engine();
// A QML file of the panels' module.
QUrl fileUrl(const QString &fileName);

} // namespace quillmot::PanelQml
