#pragma once

#include <QString>
#include <QStringList>

namespace quillmot {

// A shortcut's display text ("Super+Shift+K", "Right Alt") as key caps, one per key: split at
// every "+", each piece trimmed, empty pieces dropped, order kept. Key caps show the key names as
// written (no glyphs), so "Super+Alt+1" gives "Super", "Alt", "1" and a lone "+" gives none.
QStringList hotkeyTokens(const QString &displayText);

} // namespace quillmot
