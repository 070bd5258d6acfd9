/*
 * Drives Qt's application-wide tooltip from a text and a shown flag: switching the flag on starts
 * a one-shot timer whose timeout opens the tooltip at the pointer, and switching it off stops the
 * timer and closes it.
 */
#include "ui/SystemToolTip.h"

#include <QCursor>
#include <QToolTip>

namespace quillmot {

SystemToolTip::SystemToolTip(QObject *parent)
    : QObject(parent)
{
    // A repeating timer would call open() every 700 ms and drag the tooltip after the pointer.
    m_timer.setSingleShot(true);
    m_timer.setInterval(700); // the desktop's usual wait before a tooltip
    connect(&m_timer, &QTimer::timeout, this, &SystemToolTip::open);
}

SystemToolTip::~SystemToolTip()
{
    close();
}

void SystemToolTip::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // During the wait nothing is redrawn; open() reads m_text at the timeout.
    if (m_open)
        open();
    emit textChanged();
}

void SystemToolTip::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (shown) {
        m_timer.start();
    } else {
        m_timer.stop();
        close();
    }
    emit shownChanged();
}

void SystemToolTip::setDelay(int delay)
{
    if (m_timer.interval() == delay)
        return;
    m_timer.setInterval(delay);
    emit delayChanged();
}

void SystemToolTip::open()
{
    if (!m_shown || m_text.isEmpty()) {
        close();
        return;
    }
    QToolTip::showText(QCursor::pos(), m_text);
    m_open = true;
}

void SystemToolTip::close()
{
    // Another control's tooltip may have taken the window since; it stays.
    if (m_open && QToolTip::text() == m_text)
        QToolTip::hideText();
    m_open = false;
}

} // namespace quillmot
