#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

class QQmlEngine;

namespace quillmot::UiEngine {

// The one QML engine of the panels and windows, made when the first of them is shown. It knows
// the kit's module (Quillmot.Ui) and serves system symbols as "image://quillmot-symbols/<name>
// ?color=<#argb>&weight=<regular|semibold|bold>". A module of its own (the panels', a window's)
// registers its C++ types with `registerTypes` before its first file loads.
QQmlEngine *engine();
// After a window's content went: lets the engine forget the compiled files and script objects
// nothing uses any more, and hands the freed memory back to the system. The engine itself stays
// (the panels and the next window start on it at once).
void releaseUnusedContent();
// Runs a module's generated type registration once, however often it is asked.
void registerTypes(void (*registration)());
// Starts loading a QML file on the engine's loader thread and fills the font database on a
// thread of its own, so that the first show only has to build its items. A later load of the
// same file waits for this one instead of starting over. Does nothing the second time.
void prepare(const QUrl &url);
// Lets go of what `prepare` kept for `url` once the content exists.
void releasePrepared(const QUrl &url);
// Chooses the software scene graph for every Qt Quick window of the process (measured: a small
// panel costs ~40 MiB less than on the OpenGL backend under a software rasteriser), unless the
// environment chose a backend. Must run before the first Qt Quick window exists.
void prepareSceneGraph();
// Serves `image` to QML as a fresh "image://quillmot-pictures/<n>" an Image loads in place,
// without Qt's image reader thread (which a data: URL starts, and which can hang the engine's
// teardown). Keep pictures small: the view shows them as they are.
QUrl publishPicture(const QImage &image);
// Forgets a picture `publishPicture` served; an empty or unknown URL is ignored.
void withdrawPicture(const QUrl &url);
// A QML file of a module compiled into the program, by the module's path ("Quillmot/Panels").
QUrl fileUrl(const QString &modulePath, const QString &fileName);

} // namespace quillmot::UiEngine
