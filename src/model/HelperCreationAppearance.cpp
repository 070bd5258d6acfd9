/*
 * Proposes a name, symbol and accent for a new helper, either from a classified intent through a
 * fixed switch or from keywords found in text. The keyword functions share one matcher that walks
 * its rows from the top and stops at the first hit, so row order is part of the behaviour.
 * Matching is case-sensitive against lower-case keywords, so text has to be lower-cased first:
 * suggestFromPromptText does it itself, while symbolName and explicitOrInferredAccent rely on
 * keywordText having done it. Apart from the random accent, results depend on the arguments alone.
 */
#include "model/HelperCreationAppearance.h"

#include "model/EnumTable.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <initializer_list>

namespace quillmot {

namespace {

using Accent = Helper::Accent;
using Intent = GeneratedHelperSuggestion::Intent;

// Read in both directions, by toString and fromString, so changing a word here also changes which
// stored or classified text is recognised.
constexpr detail::EnumNames<Intent, 8> appearanceIntentNames = {
    { Intent::customerReply, "customer_reply" },
    { Intent::translation, "translation" },
    { Intent::summarization, "summarization" },
    { Intent::grammar, "grammar" },
    { Intent::rewrite, "rewrite" },
    { Intent::coding, "coding" },
    { Intent::qa, "qa" },
    { Intent::other, "other" },
};

// Finds keywords inside longer words too: "code" matches "decode", and the stem "clarif" matches
// both "clarify" and "clarification".
bool containsAny(const QString &text, std::initializer_list<const char *> keywords)
{
    for (const char *keyword : keywords) {
        if (text.contains(QLatin1String(keyword)))
            return true;
    }
    return false;
}

// One keyword row: the keywords, and what the row gives.
template <typename Result> struct AppearanceRule {
    // A view of an array that lives only as long as the call expression that lists the rows, so a
    // rule must not be kept after the call.
    std::initializer_list<const char *> keywords;
    Result result;
};

// Callers name Result explicitly, because it cannot be deduced from nested braces.
template <typename Result>
std::optional<Result> firstAppearanceMatch(const QString &text, std::initializer_list<AppearanceRule<Result>> rules)
{
    for (const AppearanceRule<Result> &rule : rules) {
        if (containsAny(text, rule.keywords))
            return rule.result;
    }
    return std::nullopt;
}

GeneratedHelperSuggestion appearanceSuggestion(const char *name, const char *symbol, Accent accent)
{
    return { QString::fromUtf8(name), QString::fromLatin1(symbol), accent };
}

} // namespace

QString toString(GeneratedHelperSuggestion::Intent value)
{
    return detail::enumName(appearanceIntentNames, value);
}

template <>
std::optional<GeneratedHelperSuggestion::Intent> fromString<GeneratedHelperSuggestion::Intent>(const QString &text)
{
    return detail::enumValue(appearanceIntentNames, text);
}

// Apart from the one for qa, these identities are repeated in the rows of suggestFromPromptText,
// so a change to one belongs in both places.
std::optional<GeneratedHelperSuggestion> GeneratedHelperSuggestion::suggest(Intent intent)
{
    // There is no default label, so a compiler can warn when a new intent is left out; the return
    // after the switch covers values outside the enumerators.
    switch (intent) {
    case Intent::customerReply:
        return appearanceSuggestion("Customer Reply", "envelope", Accent::blue);
    case Intent::translation:
        return appearanceSuggestion("Translate Text", "globe", Accent::sage);
    case Intent::summarization:
        return appearanceSuggestion("Summarize Content", "text.alignleft", Accent::stone);
    case Intent::grammar:
        return appearanceSuggestion("Correct Grammar", "text.bubble", Accent::lilac);
    case Intent::rewrite:
        return appearanceSuggestion("Rewrite & Clarify", "square.and.pencil", Accent::blue);
    case Intent::coding:
        return appearanceSuggestion("Code Assistant", "chevron.left.slash.chevron.right", Accent::stone);
    case Intent::qa:
        return appearanceSuggestion("Ask Assistant", "questionmark.circle", Accent::lilac);
    case Intent::other:
        return std::nullopt;
    }
    return std::nullopt;
}

namespace HelperCreationAppearance {

// Specific subjects stand above general ones: "Translate this email" gives "Translate Text", as
// the first row matches before "email" is tried, and "Summarize this chat" gives "Chat Reply", as
// "chat" stands above "summar".
std::optional<GeneratedHelperSuggestion> suggestFromPromptText(const QString &prompt)
{
    const QString text = prompt.trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    // "translate" and "translation" are both listed: neither contains the other.
    return firstAppearanceMatch<GeneratedHelperSuggestion>(text,
        {
            { { "translate", "translation" }, appearanceSuggestion("Translate Text", "globe", Accent::sage) },
            { { "social", "instagram", "linkedin" }, appearanceSuggestion("Social Post", "paperplane", Accent::lilac) },
            { { "messenger", "chat", "message" },
                appearanceSuggestion("Chat Reply", "bubble.left.and.bubble.right", Accent::lilac) },
            { { "reply", "email" }, appearanceSuggestion("Customer Reply", "envelope", Accent::blue) },
            { { "code", "debug", "refactor" },
                appearanceSuggestion("Code Assistant", "chevron.left.slash.chevron.right", Accent::stone) },
            { { "rewrite", "rephrase", "clarif" },
                appearanceSuggestion("Rewrite & Clarify", "square.and.pencil", Accent::blue) },
            { { "grammar", "proofread", "spell" },
                appearanceSuggestion("Correct Grammar", "text.bubble", Accent::lilac) },
            { { "summar", "short", "brief" },
                appearanceSuggestion("Summarize Content", "text.alignleft", Accent::stone) },
            { { "voice", "dictat", "speech" }, appearanceSuggestion("Voice Helper", "waveform", Accent::amber) },
        });
}

QString keywordText(const QString &title, const QString &categoryTitle, const QStringList &tags)
{
    QStringList words { title, categoryTitle };
    // The tags follow the titles as separate words, and the space between them keeps a keyword
    // from forming across the end of one and the start of the next.
    words += tags;
    return words.join(QLatin1Char(' ')).toLower();
}

QString symbolName(const std::optional<QString> &ownSymbol, const QString &keywordText)
{
    // A symbol that is set wins even when it is an empty string; only an absent one leads to the
    // keywords.
    if (ownSymbol)
        return *ownSymbol;
    const std::optional<const char *> matched = firstAppearanceMatch<const char *>(keywordText,
        {
            { { "translate" }, "globe" },
            { { "social" }, "paperplane" },
            { { "messenger", "chat", "message" }, "bubble.left.and.bubble.right" },
            { { "reply", "email" }, "envelope" },
            { { "code" }, "chevron.left.slash.chevron.right" },
            { { "rewrite" }, "square.and.pencil" },
            { { "short", "summar" }, "text.alignleft" },
            { { "voice", "dictat", "speech" }, "waveform" },
        });
    return QString::fromLatin1(matched.value_or("sparkles"));
}

std::optional<Helper::Accent> explicitOrInferredAccent(
    const std::optional<Helper::Accent> &ownAccent, const QString &keywordText)
{
    if (ownAccent)
        return ownAccent;
    // The rows are ordered differently from those of symbolName: text with both "social" and
    // "translate" gets the lilac accent here but the "globe" symbol there. Chat and rewrite words
    // have no row, so they alone give no accent.
    return firstAppearanceMatch<Accent>(keywordText,
        {
            { { "social" }, Accent::lilac },
            { { "reply", "email" }, Accent::blue },
            { { "translate" }, Accent::sage },
            { { "short", "summar", "code" }, Accent::stone },
            { { "voice", "dictat", "speech" }, Accent::amber },
        });
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> firstMeaningfulLine(const QString &text)
{
    static const QString lineBreaks = QStringLiteral("\n\u000B\u000C\r\u0085\u2028\u2029");
    qsizetype start = 0;
    // Empty text takes one pass with an empty line and then ends. The "\r\n" pair counts as two
    // breaks, and the empty line between them is skipped like any blank one.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !lineBreaks.contains(text.at(end)))
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        if (!line.isEmpty()) {
            // Cut after the 32nd grapheme, so an accent or a surrogate pair is never split.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
            int counted = 0;
            // Stays at the full length when the line has fewer than 32 graphemes, since the loop
            // then runs out of boundaries before setting it.
            qsizetype cut = line.size();
            while (graphemes.toNextBoundary() != -1) {
                if (++counted == 32) {
                    cut = graphemes.position();
                    break;
                }
            }
            return line.left(cut);
        }
        start = end + 1;
    }
    return std::nullopt;
}

QString uniqueName(const QString &base, const QSet<QString> &existingNames)
{
    QString name = base.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Custom Helper");
    if (!existingNames.contains(name))
        return name;
    // The unsuffixed name counts as the first, so numbering starts at 2: with "Fix" and "Fix 2" in
    // use, "Fix" becomes "Fix 3". The set is finite, so a free number is found.
    for (int suffix = 2;; ++suffix) {
        QString candidate = name + QLatin1Char(' ') + QString::number(suffix);
        if (!existingNames.contains(candidate))
            return candidate;
    }
}

Helper::Accent nextRandomAccent(std::optional<Helper::Accent> &last)
{
    QList<Accent> pool;
    for (const Accent accent : Helper::allAccents) {
        // An unset `last` differs from every accent, which leaves five to draw from; otherwise
        // four remain. The pool is therefore never empty, as the draw below requires.
        if (accent != last)
            pool << accent;
    }
    const Accent chosen = pool.at(qsizetype(QRandomGenerator::system()->bounded(quint32(pool.size()))));
    last = chosen;
    return chosen;
}

} // namespace HelperCreationAppearance

} // namespace quillmot
