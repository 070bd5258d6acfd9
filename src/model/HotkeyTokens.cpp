/*
 * Splits shortcut text into trimmed key names in one pass.
 */
#include "model/HotkeyTokens.h"

namespace quillmot {

QStringList hotkeyTokens(const QString &displayText)
{
    QStringList tokens;
    for (const QString &piece : displayText.split(QLatin1Char('+'))) {
        const QString trimmed = piece.trimmed();
        // "Ctrl++" splits into "Ctrl" and two empty pieces, leaving "Ctrl".
        if (!trimmed.isEmpty())
            tokens.append(trimmed);
    }
    return tokens;
}

} // namespace quillmot
