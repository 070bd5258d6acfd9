/*
 * Installs event filters on the application object and reports key events and mouse presses to a
 * handler. Each filter acts only when the receiver is a window, so the same event passed on to a
 * widget is not reported again. A key handler that returns true ends the event's delivery; a mouse
 * handler has no say in it.
 */
#include "platform/x11/LocalKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace quillmot::x11 {

LocalKeyFilter::LocalKeyFilter(Handler handler)
    : m_handler(std::move(handler))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

LocalKeyFilter::~LocalKeyFilter()
{
    // The application object may already be gone when the filter is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool LocalKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // A key event travels from the window to its widgets or items; the window sees it first.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Asked before the scan code test, so the watch also follows events that never reach the
        // handler.
        const bool repeat = m_repeats.isRepeat(*key);
        if (key->nativeScanCode() != 0
            && m_handler(key->nativeScanCode(), event->type() == QEvent::KeyPress, repeat, key->nativeModifiers()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

LocalMouseDownFilter::LocalMouseDownFilter(Handler handler)
    : m_handler(std::move(handler))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

LocalMouseDownFilter::~LocalMouseDownFilter()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool LocalMouseDownFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType())
        m_handler(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    return QObject::eventFilter(watched, event);
}

} // namespace quillmot::x11
