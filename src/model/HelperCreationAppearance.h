#pragma once

#include "model/EnumStrings.h"
#include "model/Helper.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <optional>

namespace quillmot {

// The identity proposed for a new helper: a name, a symbol and an accent.
struct GeneratedHelperSuggestion {
    // What the helper-intent classifier may answer. Stored as the classifier's words
    // ("customer_reply", "qa" …), matched exactly.
    enum class Intent { customerReply, translation, summarization, grammar, rewrite, coding, qa, other };

    QString name;
    QString symbolName;
    Helper::Accent accent = Helper::Accent::blue;

    // The fixed identity of an intent; none for `other`.
    static std::optional<GeneratedHelperSuggestion> suggest(Intent intent);

    bool operator==(const GeneratedHelperSuggestion &) const = default;
};

QString toString(GeneratedHelperSuggestion::Intent value);
template <>
std::optional<GeneratedHelperSuggestion::Intent> fromString<GeneratedHelperSuggestion::Intent>(const QString &text);

// What a prompt-library template has to offer for the template rules below.
template <typename T>
concept PromptTemplateWords = requires(const T &t)
{
    {
        t.title
        } -> std::convertible_to<QString>;
    {
        t.categoryTitle
        } -> std::convertible_to<QString>;
    {
        t.tags
        } -> std::convertible_to<QStringList>;
    {
        t.symbolName
        } -> std::convertible_to<std::optional<QString>>;
    {
        t.accent
        } -> std::convertible_to<std::optional<Helper::Accent>>;
};

// The rules that give a new helper a name, a symbol and an accent before the user chooses any.
// Every keyword rule lower-cases the text and tries its rows in order; a row matches when the
// text contains any of its keywords ("summar" thus matches "summary" and "summarize"), and the
// first match decides.
namespace HelperCreationAppearance {

// Drawn from when nothing else proposes a symbol for a helper made from a generated prompt.
inline constexpr std::array<const char *, 12> randomSymbolNames
    = { "text.alignleft", "star", "envelope", "bubble.left.and.bubble.right", "globe", "text.bubble",
          "chevron.left.slash.chevron.right", "doc.text", "square.and.pencil", "paperplane", "message", "sparkles" };

// A name, symbol and accent from the words of a prompt; none for a blank prompt or one without
// any keyword.
std::optional<GeneratedHelperSuggestion> suggestFromPromptText(const QString &prompt);

// A template's keyword text: title, category and tags joined with single spaces, lower-cased.
QString keywordText(const QString &title, const QString &categoryTitle, const QStringList &tags);
// The template's own symbol, else the first matching keyword row, else "sparkles".
QString symbolName(const std::optional<QString> &ownSymbol, const QString &keywordText);
// The template's own accent, else the first matching keyword row, else none.
std::optional<Helper::Accent> explicitOrInferredAccent(
    const std::optional<Helper::Accent> &ownAccent, const QString &keywordText);

template <PromptTemplateWords Template> QString symbolName(const Template &promptTemplate)
{
    return symbolName(promptTemplate.symbolName,
        keywordText(promptTemplate.title, promptTemplate.categoryTitle, promptTemplate.tags));
}

template <PromptTemplateWords Template>
std::optional<Helper::Accent> explicitOrInferredAccent(const Template &promptTemplate)
{
    return explicitOrInferredAccent(
        promptTemplate.accent, keywordText(promptTemplate.title, promptTemplate.categoryTitle, promptTemplate.tags));
}

// Trimmed of white space and line breaks; none when absent or nothing is left.
std::optional<QString> nonEmptyTrimmed(const std::optional<QString> &text);

// The first line with anything on it, trimmed, cut to its first 32 characters as a reader counts
// them (a letter with its accents is one); none when every line is blank.
std::optional<QString> firstMeaningfulLine(const QString &text);

// `base` trimmed ("Custom Helper" when blank), else with " 2", " 3" … until no name in use equals
// it (compared exactly, letter case included).
QString uniqueName(const QString &base, const QSet<QString> &existingNames);

// A random accent other than `last` (any of the five when `last` is unset), remembered in `last`,
// so two helpers made in a row never share one.
Helper::Accent nextRandomAccent(std::optional<Helper::Accent> &last);

} // namespace HelperCreationAppearance

} // namespace quillmot
