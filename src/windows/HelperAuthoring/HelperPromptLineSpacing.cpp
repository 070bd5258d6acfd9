/*
 * Keeps the paragraphs of a QML text document at a set line distance. A new document or spacing is
 * formatted at once, and after that each contentsChanged signal runs apply() again, so new
 * paragraphs get the spacing too. apply() edits the very document it listens to, so it relies on
 * isSpaced() and m_applying to come to rest.
 */
#include "windows/HelperAuthoring/HelperPromptLineSpacing.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace quillmot {

HelperPromptLineSpacing::HelperPromptLineSpacing(QObject *parent)
    : QObject(parent)
{
}

void HelperPromptLineSpacing::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    // The old document must stop triggering apply(), which from here on works on the new one.
    QObject::disconnect(m_connection);
    m_document = document;
    if (document && document->textDocument())
        m_connection = connect(document->textDocument(), &QTextDocument::contentsChanged, this, [this] { apply(); });
    apply();
    Q_EMIT documentChanged();
}

void HelperPromptLineSpacing::setSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    apply();
    Q_EMIT spacingChanged();
}

bool HelperPromptLineSpacing::isSpaced(const QTextDocument *document, int spacing)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() != QTextBlockFormat::LineDistanceHeight || format.lineHeight() != spacing)
            return false;
    }
    return true;
}

void HelperPromptLineSpacing::apply()
{
    QTextDocument *text = m_document ? m_document->textDocument() : nullptr;
    if (!text || m_applying || isSpaced(text, m_spacing))
        return;
    m_applying = true;
    QTextBlockFormat format;
    format.setLineHeight(m_spacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(text);
    // Part of the edit that made the paragraph: one undo takes both back.
    cursor.joinPreviousEditBlock();
    cursor.select(QTextCursor::Document);
    // Merging sets only the line height, so alignment, margins and other block properties survive.
    cursor.mergeBlockFormat(format);
    cursor.endEditBlock();
    // Cleared only after endEditBlock(), as closing the block can emit contentsChanged and call
    // apply() again.
    m_applying = false;
}

} // namespace quillmot
