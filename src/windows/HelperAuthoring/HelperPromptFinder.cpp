/*
 * Keeps the last text, query and match together, so the position and count shown belong to one
 * search and follow() can repeat it when the text changes.
 */
#include "windows/HelperAuthoring/HelperPromptFinder.h"

namespace quillmot {

HelperPromptFinder::HelperPromptFinder(QObject *parent)
    : QObject(parent)
{
}

bool HelperPromptFinder::find(const QString &text, const QString &query, int from, bool forward)
{
    m_text = text;
    m_query = query;
    m_match = helperPromptFind(text, query, from, forward);
    Q_EMIT resultChanged();
    return m_match.start >= 0;
}

void HelperPromptFinder::follow(const QString &text, int from)
{
    // Searches forward, whatever direction the last search took.
    if (text != m_text)
        find(text, m_query, from, true);
}

} // namespace quillmot
