/*
 * Holds the items a control names for keyboard hand-over, signalling only real changes; the
 * pointers are guarded, so a destroyed item reads as null, with no signal.
 */
#include "ui/KeyboardFocus.h"

#include <QtQml/qqml.h>

namespace quillmot {

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
}

KeyboardFocus *KeyboardFocus::qmlAttachedProperties(QObject *object)
{
    return new KeyboardFocus(object);
}

const KeyboardFocus *KeyboardFocus::of(const QQuickItem *item)
{
    // Passing false stops the lookup from creating an attached object, so null means none was set.
    return item ? qobject_cast<KeyboardFocus *>(qmlAttachedPropertiesObject<KeyboardFocus>(item, false)) : nullptr;
}

void KeyboardFocus::setReplacement(QQuickItem *item)
{
    if (m_replacement == item)
        return;
    m_replacement = item;
    Q_EMIT replacementChanged();
}

void KeyboardFocus::setFirst(QQuickItem *item)
{
    if (m_first == item)
        return;
    m_first = item;
    Q_EMIT firstChanged();
}

} // namespace quillmot
