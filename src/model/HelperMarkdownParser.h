#pragma once

#include "model/Helper.h"
#include "model/HotkeyModifier.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// The helper file format: a front matter of "key: value" lines between two "---" lines, then
// the prompt as the body.
//
//     ---
//     name: Fix Grammar
//     source: selectedText
//     workflow: transform
//     kind: builtIn
//     hotkeyMode: press
//     order: 0
//     symbolName: checkmark.seal
//     accent: blue
//     outputMode: auto
//     pressHotkey: command + shift + g
//     ---
//     Correct the grammar …
//
// Users edit these files by hand, so reading is forgiving: unknown keys, values outside their
// sets, lines without ":" all fall back to defaults. Only three things fail a file: an
// unclosed front matter, and a shortcut line with an unknown modifier word or key name.
class HelperMarkdownParser {
public:
    HelperMarkdownParser() = delete;

    struct Hotkey {
        std::optional<QString> key; // lower case; absent for an empty text
        QList<HotkeyModifier> modifiers; // in the order written, duplicates kept

        friend bool operator==(const Hotkey &, const Hotkey &) = default;
    };

    // Builds a helper from a file's text. `fallbackName` (the file name without its extension)
    // names a helper whose file has no non-empty "name" line; its "-" and "_" become blanks.
    // Throws ConfigError::invalidHelperFile for an unclosed front matter or an unknown modifier
    // word, HotKeyError::unsupportedKey for an unknown key name. A file without an "id" line
    // gives a helper with a fresh id.
    static Helper parse(const QString &text, const QString &fallbackName);

    // "Cmd + Shift + K", "ctl-alt-k", "k": words separated by "+", "-" or blanks in any mix,
    // modifiers first, the key last, letter case ignored. Modifier words: command/cmd/super,
    // shift, option/opt/alt, control/ctrl/ctl. An empty text gives no key and no modifiers.
    static Hotkey parseHotkey(const QString &text);

    // The file text. Header values are written on one line each: line breaks inside a value
    // become blanks, so a value can never add a header line of its own. No id is written.
    static QString serialize(const Helper &helper);

    // The helper as its file gives it back once written: the name and the symbol on one line
    // without blanks around them, the prompt with line feed ends and without blank lines or
    // blanks around it. A name or a symbol left blank stays blank here, where the reader would put
    // its fallback in. Everything else is as given.
    static Helper readBack(Helper helper);

    // The press shortcut as written into "pressHotkey" ("command + shift + k"), or nothing when
    // the helper has no press key or no modifiers. It writes the shortcut that is in force: a
    // press key or modifiers held only in the legacy `key`/`modifiers` of an older file are
    // written too, so a save does not lose them.
    static std::optional<QString> serializePressHotkey(const Helper &helper);
};

} // namespace quillmot
