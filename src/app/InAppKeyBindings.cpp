#include "app/InAppKeyBindings.h"

#include "system/HotkeyCaptureShield.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace quillmot {

InAppKeyBindings::InAppKeyBindings(QList<Binding> bindings, QObject *parent)
    : QObject(parent)
    , m_bindings(std::move(bindings))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

InAppKeyBindings::~InAppKeyBindings()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool InAppKeyBindings::eventFilter(QObject *watched, QEvent *event)
{
    // A key is delivered to its window first and then passed down the window's items; acting at
    // the window acts once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    if (HotkeyCaptureShield::instance().depth() > 0)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    for (const Binding &binding : std::as_const(m_bindings)) {
        if (binding.keys != pressed)
            continue;
        if (key->isAutoRepeat())
            return true;
        // An open menu (the tray's, which shows these keys on its rows) goes away as it would
        // after a click on the row: Qt leaves the keys of a menu's rows to its menu bar, which
        // the tray menu has none of.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        binding.action();
        return true;
    }
    return false;
}

} // namespace quillmot
