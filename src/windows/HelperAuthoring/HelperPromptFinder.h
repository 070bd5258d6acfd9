#pragma once

#include "windows/HelperAuthoring/HelperPromptFindRules.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// The prompt editor's find bar's state: the last match found and the count shown beside the
// field. It only reads the text; selecting the match is the editor's business.
class HelperPromptFinder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int matchStart READ matchStart NOTIFY resultChanged FINAL)
    Q_PROPERTY(int matchEnd READ matchEnd NOTIFY resultChanged FINAL)
    Q_PROPERTY(QString status READ status NOTIFY resultChanged FINAL)

public:
    explicit HelperPromptFinder(QObject *parent = nullptr);

    int matchStart() const { return m_match.start; }
    int matchEnd() const { return m_match.start < 0 ? -1 : m_match.start + m_match.length; }
    QString status() const { return helperPromptFindStatus(m_query, m_match); }

    // Searches from `from`; true when something matched.
    Q_INVOKABLE bool find(const QString &text, const QString &query, int from, bool forward);
    // Counts again when the text differs from the one last searched (the editor's text-changed
    // signal also comes for a mere change of selection).
    Q_INVOKABLE void follow(const QString &text, int from);

Q_SIGNALS:
    void resultChanged();

private:
    QString m_text;
    QString m_query;
    HelperPromptFindMatch m_match;
};

} // namespace quillmot
