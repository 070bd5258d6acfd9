#pragma once
// What the panel view tests share: finding an item of a loaded panel by its object name, and the
// panels' QML warnings collected while a test runs.
#include "panels/PanelQml.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QStringList>

namespace quillmot::test {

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

// Collects what the panels' engine warns about for as long as it lives.
class QmlWarnings {
public:
    QmlWarnings()
    {
        QObject::connect(PanelQml::engine(), &QQmlEngine::warnings, &m_sink, [this](const QList<QQmlError> &list) {
            for (const QQmlError &warning : list)
                m_warnings << warning.toString();
        });
    }
    const QStringList &list() const { return m_warnings; }

private:
    QObject m_sink;
    QStringList m_warnings;
};

} // namespace quillmot::test
