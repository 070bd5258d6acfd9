/*
 * Keeps an edited copy of a helper beside its unchanging baseline and signals when the copy
 * changes. A blank name is held only as a flag, so the draft keeps its last usable name.
 */
#include "model/HelperEditDraftSession.h"

namespace quillmot {

HelperEditDraftSession::HelperEditDraftSession(const Helper &baseline, QObject *parent)
    : QObject(parent)
    , m_baseline(baseline)
    , m_draft(baseline)
{
}

void HelperEditDraftSession::setDraft(const Helper &draft)
{
    // An equal draft must still signal while the name is blank, because the shown name returns.
    if (draft == m_draft && !m_nameIsBlank)
        return;
    m_draft = draft;
    m_nameIsBlank = false;
    Q_EMIT draftChanged();
}

void HelperEditDraftSession::setName(const QString &name)
{
    const bool blank = name.trimmed().isEmpty();
    if (blank == m_nameIsBlank && (blank || name == m_draft.name))
        return;
    m_nameIsBlank = blank;
    if (!blank)
        m_draft.name = name;
    Q_EMIT draftChanged();
}

void HelperEditDraftSession::setPrompt(const QString &prompt)
{
    if (prompt == m_draft.prompt)
        return;
    m_draft.prompt = prompt;
    Q_EMIT draftChanged();
}

void HelperEditDraftSession::revert()
{
    // All state is restored before either signal, so listeners read finished values.
    m_draft = m_baseline;
    m_nameIsBlank = false;
    ++m_revertGeneration;
    Q_EMIT draftChanged();
    Q_EMIT revertGenerationChanged();
}

} // namespace quillmot
