#include "ui/CaretBlinkRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace quillmot {

CaretBlinkRest::CaretBlinkRest(int restMs, QObject *parent)
    : QObject(parent)
    , m_flashTimeMs(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(restMs);
    connect(&m_rest, &QTimer::timeout, this, &CaretBlinkRest::rest);
    QCoreApplication::instance()->installEventFilter(this);
    m_rest.start();
}

CaretBlinkRest::~CaretBlinkRest()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    wake();
}

bool CaretBlinkRest::eventFilter(QObject *watched, QEvent *event)
{
    // Input reaches a window before the item it is for: the window alone is enough to watch (an
    // input method's text goes straight to its item).
    if (!watched->isWindowType() && event->type() != QEvent::InputMethod)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
        wake();
        m_rest.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkRest::rest()
{
    if (m_resting || m_flashTimeMs <= 0)
        return;
    m_resting = true;
    // A flash time of 0 draws the caret steadily; text items follow the change at once.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretBlinkRest::wake()
{
    if (!m_resting)
        return;
    m_resting = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTimeMs);
}

} // namespace quillmot
