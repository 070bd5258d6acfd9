#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

namespace quillmot::PanelQml {

// The one QML engine of the floating panels, made when the first panel is shown. It knows the
// panels' QML module and serves system symbols as "image://quillmot-symbols/<name>?color=<#argb>
// &weight=<regular|semibold|bold>".
QQmlEngine *engine();
// Starts loading a panel's QML file on the engine's loader thread and fills the font database on
// a thread of its own, so that the panel's first show only has to build its items. A later load
// of the same file waits for this one instead of starting over. Does nothing the second time.
void prepare(const QUrl &url);
// Lets go of what `prepare` kept for `url` once the panel's content exists.
void releasePrepared(const QUrl &url);
// A QML file of the panels' module.
QUrl fileUrl(const QString &fileName);

} // namespace quillmot::PanelQml
