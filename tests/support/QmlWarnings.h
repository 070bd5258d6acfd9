#pragma once
// What the kit's one QML engine warns about while a view test runs: a view that loads with a
// warning has a binding that fails for a person too, so the tests hold every view to none.
#include "ui/UiEngine.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>

namespace quillmot::test {

// Collects the engine's warnings for as long as it lives.
class QmlWarnings {
public:
    QmlWarnings()
    {
        QObject::connect(UiEngine::engine(), &QQmlEngine::warnings, &m_sink, [this](const QList<QQmlError> &list) {
            for (const QQmlError &warning : list)
                m_warnings << warning.toString();
        });
    }
    const QStringList &list() const { return m_warnings; }
    // The warnings one per line, for a failing expectation's message.
    std::string text() const { return m_warnings.join(QLatin1Char('\n')).toStdString(); }

private:
    QObject m_sink;
    QStringList m_warnings;
};

} // namespace quillmot::test
