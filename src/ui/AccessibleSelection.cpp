#include "ui/AccessibleSelection.h"

#include <QAccessible>
#include <QMetaObject>

namespace quillmot {

AccessibleSelection::AccessibleSelection(QObject *parent)
    : QObject(parent)
{
}

void AccessibleSelection::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    m_target = target;
    Q_EMIT targetChanged();
}

void AccessibleSelection::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    Q_EMIT selectedChanged();
    // Told once the bindings of this change have all run: the bus reads the row's state when it
    // hears, and the row's own `Accessible.selected` may be bound after this.
    if (m_announcePending)
        return;
    m_announcePending = true;
    QMetaObject::invokeMethod(this, &AccessibleSelection::announce, Qt::QueuedConnection);
}

void AccessibleSelection::announce()
{
    m_announcePending = false;
    if (!m_target || !QAccessible::isActive())
        return;
    QAccessibleEvent event(m_target.data(), m_selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
}

} // namespace quillmot
