/*
 * Turns Qt's application state changes into becameActive, dropping those that arrive while a popup
 * or tooltip has the focus.
 */
#include "app/ApplicationActivityWatcher.h"

#include <QGuiApplication>
#include <QWindow>

namespace quillmot {

ApplicationActivityWatcher::ApplicationActivityWatcher(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        // Having no focus window at all still counts as an activation.
        const QWindow *focus = QGuiApplication::focusWindow();
        if (focus && (focus->type() == Qt::Popup || focus->type() == Qt::ToolTip))
            return;
        Q_EMIT becameActive();
    });
}

} // namespace quillmot
