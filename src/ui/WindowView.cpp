#include "ui/WindowView.h"

#include <QKeyEvent>
#include <QQmlError>
#include <QStringList>

namespace quillmot {

WindowView::WindowView(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
}

void WindowView::timeNextExpose(const QElapsedTimer &since)
{
    m_exposeTimer = since;
    m_timesExpose = true;
}

bool WindowView::load(const QUrl &source, const QVariantMap &properties)
{
    setInitialProperties(properties);
    setSource(source);
    return status() == QQuickView::Ready && rootObject();
}

QString WindowView::errorText() const
{
    QStringList lines;
    for (const QQmlError &error : errors())
        lines << error.toString();
    return lines.isEmpty() ? QStringLiteral("the root item was not made") : lines.join(QStringLiteral("; "));
}

bool WindowView::event(QEvent *event)
{
    if (event->type() == QEvent::Close) {
        event->ignore();
        if (onCloseRequest)
            onCloseRequest();
        return true;
    }
    if (event->type() == QEvent::Expose && m_timesExpose && isExposed()) {
        m_timesExpose = false;
        if (onTimedExpose)
            onTimedExpose(double(m_exposeTimer.nsecsElapsed()) / 1e6);
    }
    return QQuickView::event(event);
}

void WindowView::keyPressEvent(QKeyEvent *event)
{
    // The content sees Escape first: an open menu or popup takes it to close itself, and only a
    // key nobody inside wanted reaches the owner (which closes the window). The event arrives
    // accepted, and the delivery leaves it so when no item has the focus: start from ignored.
    event->ignore();
    QQuickView::keyPressEvent(event);
    if (!event->isAccepted() && event->key() == Qt::Key_Escape && onEscape && onEscape())
        event->accept();
}

} // namespace quillmot
