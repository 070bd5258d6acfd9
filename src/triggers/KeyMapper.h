#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace quillmot {

// Escape's code: not a shortcut key, but it cancels recordings and ends the first start's wait.
inline constexpr int escapeKeyCode = 53;

// The key table behind every shortcut. Settings and helper files store key names ("a", "7",
// "right_option", "cmd" …); the table turns them into virtual key codes and back.
//
// The codes are the classic Apple virtual key codes (kVK_ANSI_A = 0, kVK_Command = 55 …). They
// stay the identifiers everywhere above the platform layer, so stored files, signatures and tests
// keep their meaning; only the X11 layer translates a code into a keysym/keycode.
//
// The table holds the 26 letters, the 10 digits and 15 modifier-key names, 51 names in all, all
// lower case. No space bar, arrows, function row or punctuation: a shortcut on any other key
// cannot be registered (HotKeyError::unsupportedKey).
//
// Six names are aliases of another name: "alt" = "option" (58), "cmd" = "command" (55),
// "ctrl" = "control" (59), and the names of the Super keys on this desktop, "super" and
// "left_super" = "command" (55), "right_super" = "right_command" (54). The reverse table skips
// them, so every code maps back to one name.
//
// The tables are built once on first use and never change; any thread may read them.
class KeyMapper {
public:
    KeyMapper() = delete;

    // Lower-case key name → virtual key code; 51 entries.
    static const QHash<QString, quint32> &keyCodes();
    // Exactly "alt", "cmd", "ctrl", "super", "left_super" and "right_super".
    static const QSet<QString> &reverseLookupAliases();
    // Code → key name, built from keyCodes() without the aliases; 45 entries.
    static const QHash<quint32, QString> &keyNamesByCode();

    // Lower-cases `name` (nothing is trimmed: " a" is not found) and looks it up in keyCodes().
    static std::optional<quint32> keyCode(const QString &name);
    // The name of a code, or nothing for a code outside the table (the space bar's 49, say).
    static std::optional<QString> keyName(quint16 keyCode);

    // The stored name for a lower-case key name: the Super names become the command names
    // ("super" and "left_super" give "command", "right_super" gives "right_command"), so the
    // files keep one name per key; every other name is returned as it is.
    static QString storedName(const QString &lowerCaseName);
};

} // namespace quillmot
