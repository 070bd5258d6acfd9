#pragma once

#include "model/EnumStrings.h"
#include "model/HotkeyModifier.h"
#include "model/RuntimeInputMode.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace quillmot {

// A helper: a named prompt run on the selected text or on dictated speech, optionally bound to a
// global shortcut that is pressed or held. A plain value; on disk it is one Markdown file.
//
// Every helper is built through the one constructor, Helper(Fields), which applies the rules
// that hold for every helper whatever built it (a parsed file, a migration, an editor):
//  - name and prompt are trimmed of white space and line breaks;
//  - workflow follows source (voice → dictate, anything else → transform);
//  - key, pressKey and holdKey are trimmed and lower-cased, and an empty name becomes absent;
//  - a missing pressKey takes `key` in press mode, a missing holdKey takes `key` in hold mode;
//  - showInPanel and showInSystemMenu are true;
//  - a missing isUniversal is true when the name holds the whole word "universal" (any case);
//  - a missing storageFileName is defaultStorageFileName(name).
// Fields assigned later (by a migration, say) are not normalised again.
//
// `key` and `modifiers` are the legacy single shortcut of older files. Wherever a shortcut is
// evaluated the effective key is holdKey (hold mode) or pressKey (press mode), else `key`; the
// effective press modifiers are pressModifiers, else `modifiers` when that list is empty.
struct Helper {
    // What the helper works on. Stored as the case names.
    enum class Source {
        selectedText,
        voice,
        assistant, // opens the Ask panel with the helper's prompt
        screenshot, // legacy; removed by the loader's migration, refused by the run dispatcher
    };
    static constexpr std::array allSources
        = { Source::selectedText, Source::voice, Source::assistant, Source::screenshot };

    // Always derived from the source.
    enum class Workflow { transform, dictate };
    enum class Kind { builtIn, custom };
    enum class HotkeyMode { press, hold };

    enum class Accent { blue, amber, lilac, sage, stone };
    static constexpr std::array allAccents
        = { Accent::blue, Accent::amber, Accent::lilac, Accent::sage, Accent::stone };

    // How a result is delivered. `automatic` is stored as "auto" (a C++ keyword).
    enum class OutputMode { automatic, autoPaste, popupWindow };
    static constexpr std::array allOutputModes
        = { OutputMode::automatic, OutputMode::autoPaste, OutputMode::popupWindow };

    // The helper type as the authoring windows offer it; no stored names.
    enum class DisplayType { transform, dictate, universal, assistant };

    // The constructor's arguments; build with designated initialisers, for example
    // Helper({ .name = u"Fix Grammar"_s, .prompt = …, .pressKey = u"g"_s, .pressModifiers = … }).
    // An absent optional means "not supplied" and takes the rule's fallback. There is no workflow
    // (always derived) and no visibility flags (always true).
    struct Fields {
        QUuid id = QUuid::createUuid();
        QString name;
        Source source = Source::selectedText;
        QString prompt;
        Kind kind = Kind::custom;
        std::optional<QString> key;
        QList<HotkeyModifier> modifiers;
        HotkeyMode hotkeyMode = HotkeyMode::press;
        std::optional<QString> pressKey;
        QList<HotkeyModifier> pressModifiers;
        std::optional<QString> holdKey;
        qint64 order = 0;
        QString symbolName = QStringLiteral("sparkles");
        Accent accent = Accent::blue;
        OutputMode outputMode = OutputMode::automatic;
        std::optional<bool> isUniversal;
        std::optional<RuntimeInputMode> askLastInputMode;
        std::optional<bool> askLastCompactView;
        std::optional<QString> storageFileName;
    };

    Helper();
    explicit Helper(Fields fields);

    // Stored fields, in declaration order; equality compares all of them in this order.
    QUuid id;
    QString name;
    Source source = Source::selectedText;
    Workflow workflow = Workflow::transform;
    QString prompt;
    Kind kind = Kind::custom;
    std::optional<QString> key;
    QList<HotkeyModifier> modifiers;
    HotkeyMode hotkeyMode = HotkeyMode::press;
    std::optional<QString> pressKey;
    QList<HotkeyModifier> pressModifiers;
    std::optional<QString> holdKey;
    bool showInPanel = true;
    bool showInSystemMenu = true;
    qint64 order = 0;
    QString symbolName;
    Accent accent = Accent::blue;
    OutputMode outputMode = OutputMode::automatic;
    bool isUniversal = false;
    std::optional<RuntimeInputMode> askLastInputMode;
    std::optional<bool> askLastCompactView;
    // The Markdown file the helper was read from; never written into any file.
    std::optional<QString> storageFileName;

    friend bool operator==(const Helper &, const Helper &) = default;

    // holdKey in hold mode, pressKey in press mode; else the legacy `key`.
    std::optional<QString> effectiveKey() const;
    // pressModifiers, or the legacy `modifiers` when pressModifiers is empty.
    const QList<HotkeyModifier> &effectivePressModifiers() const;

    // Whether the helper has a usable shortcut: hold mode needs a non-empty key; press mode a
    // non-empty key and at least one modifier.
    bool hasHotkey() const;
    // The shortcut as menus and panels show it ("Super+Shift+K", "Right Alt", "K"); absent
    // without a usable shortcut. Modifiers appear in their stored order.
    std::optional<QString> hotkeyDisplay() const;
    // The text by which two shortcuts are compared in validation: the hold key lower-cased
    // (hold mode), or pressHotkeySignature() of the effective key and modifiers; absent when
    // there is nothing to compare.
    std::optional<QString> hotkeyValidationSignature() const;

    // The source label stored in run-history entries: "Universal", "Selected Text", "Voice",
    // "Assistant" or "Screenshot".
    QString sourceHistoryLabel() const;

    // The type shown for the helper: universal when isUniversal, else by source.
    DisplayType displayType() const;
    // Maps a chosen type onto isUniversal, source and workflow. Universal keeps a selectedText or
    // voice source and turns assistant and screenshot into selectedText.
    void setDisplayType(DisplayType type);

    // Turns the helper into a hold-shortcut helper on `keyName` (trimmed, lower-cased; blank
    // gives no hold key) and clears the press shortcut and the legacy modifiers.
    void assignHoldHotkey(const QString &keyName);

    // The title of a hold key name ("right_option" → "Right Alt", "fn" → "Fn"), or nothing for a
    // name outside the table. Looked up lower-cased.
    static std::optional<QString> holdKeyTitle(const QString &keyName);

    // "Fix Grammar!" → "fix-grammar.md", "Über Café" → "über-café.md", "???" → "helper.md":
    // lower-cased, every run of characters other than letters, marks and digits of any script
    // becomes one "-", dashes trimmed from both ends.
    static QString defaultStorageFileName(const QString &name);
};

QString toString(Helper::Source value);
QString toString(Helper::Workflow value);
QString toString(Helper::Kind value);
QString toString(Helper::HotkeyMode value);
QString toString(Helper::Accent value);
QString toString(Helper::OutputMode value);
template <> std::optional<Helper::Source> fromString<Helper::Source>(const QString &text);
template <> std::optional<Helper::Workflow> fromString<Helper::Workflow>(const QString &text);
template <> std::optional<Helper::Kind> fromString<Helper::Kind>(const QString &text);
template <> std::optional<Helper::HotkeyMode> fromString<Helper::HotkeyMode>(const QString &text);
template <> std::optional<Helper::Accent> fromString<Helper::Accent>(const QString &text);
template <> std::optional<Helper::OutputMode> fromString<Helper::OutputMode>(const QString &text);

// The list in canonical order, renumbered 0…n-1: by `order`, then by name as the user's language
// sorts it ignoring case; helpers equal in both keep their input order. The loader applies it
// after every load and before every save.
QList<Helper> normalizedHelperOrder(QList<Helper> helpers);

// Trimmed of white space and line breaks, lower-cased, a Super key's name written as the
// command key's (KeyMapper::storedName); absent when nothing is left.
std::optional<QString> normalizedKeyName(const std::optional<QString> &name);

} // namespace quillmot
