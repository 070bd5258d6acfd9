#pragma once
// What the panel view tests share: finding an item of a loaded panel by its object name, the
// QML warnings collected while a test runs, and a window's picture at its own size (kept
// for review when scripts/screenshots asks for it).
#include "support/QmlWarnings.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QStringList>

namespace quillmot::test {

// How long a view test waits for what the event loop brings about: a transition, a scroll, a
// tooltip, a fade. The wait ends as soon as its condition holds, so the bound costs nothing when
// things go well; it is set for a sanitized build on a loaded two-core machine, where the editor's
// 0.4 s transition has taken over 2 s.
inline constexpr int eventualMs = 30000;

inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The window as drawn, one pixel per point whatever the screen's scale. Where
// QUILLMOT_SCREENSHOT_DIR names a folder (scripts/screenshots), the picture at the screen's own
// scale is also kept there as <name>@<scale>x.png.
inline QImage grabForReview(QQuickWindow *window, const QString &name = QString())
{
    const QImage drawn = window->grabWindow();
    const QString folder = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
    if (!folder.isEmpty() && !name.isEmpty() && QDir().mkpath(folder))
        drawn.save(QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(window->devicePixelRatio()));
    if (drawn.size() == window->size())
        return drawn;
    QImage logical = drawn.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    logical.setDevicePixelRatio(1.0);
    return logical;
}

} // namespace quillmot::test
