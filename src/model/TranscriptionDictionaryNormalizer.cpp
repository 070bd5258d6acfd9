/*
 * Applies the dictionary to a transcript as a chain of whole-word replacements. Entries become
 * rules, sorted longest source first, and each rule is turned into a pattern and run over the text
 * the one before it left. Because of that chain, a word put in by one rule can be matched by a
 * later one.
 */
#include "model/TranscriptionDictionaryNormalizer.h"

#include "core/DebugLogger.h"
#include "model/LocalizedCompare.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace quillmot {

namespace {

struct Rule {
    QString source;
    QString preferred;
    qsizetype length = 0; // grapheme clusters of the source
};

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and stops at the end of each cluster, so an "e" followed by a
    // combining accent counts as one.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::vector<Rule> rulesFor(const QList<DictionaryEntry> &entries)
{
    std::vector<Rule> rules;
    for (const DictionaryEntry &entry : entries) {
        // An entry without preferred text makes no rule, so the dictionary cannot delete words.
        if (entry.preferred.isEmpty())
            continue;
        const QString source = entry.recognized && !entry.recognized->isEmpty() ? *entry.recognized : entry.preferred;
        rules.push_back(Rule { source, entry.preferred, graphemeCount(source) });
    }
    const LocalizedCaseInsensitiveCompare compare;
    // "quill mot" (9) runs before "quill" (5); the other way round, the phrase would be broken up
    // before its rule ran. The stable sort keeps dictionary order for full ties.
    std::stable_sort(rules.begin(), rules.end(), [&](const Rule &a, const Rule &b) {
        if (a.length != b.length)
            return a.length > b.length;
        return compare(a.source, b.source) < 0;
    });
    return rules;
}

// Every match replaced by `preferred` as plain text: the text never goes through a
// replacement template, so a user's "$1" or backslash cannot pull in captured text.
QString replaceLiterally(const QString &text, const QRegularExpression &pattern, const QString &preferred)
{
    QString result;
    qsizetype copiedUpTo = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    if (!matches.hasNext())
        return text;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // In "a quill mot b" the match spans 2 to 11: "a " is copied, the preferred text added,
        // and " b" follows after the loop.
        result.append(QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo));
        result.append(preferred);
        copiedUpTo = match.capturedEnd();
    }
    result.append(QStringView(text).mid(copiedUpTo));
    return result;
}

} // namespace

QString TranscriptionDictionaryNormalizer::normalize(const QString &transcript, const QList<DictionaryEntry> &entries)
{
    QString text = transcript;
    for (const Rule &rule : rulesFor(entries)) {
        if (rule.source.isEmpty())
            continue;
        // The lookarounds consume nothing, so a single space can separate two matches. A \b would
        // not do: it finds no boundary between the last "+" of "C++" and a space.
        const QRegularExpression pattern(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(rule.source)
                + QStringLiteral("(?![\\p{L}\\p{N}])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (!pattern.isValid()) {
            // Cannot happen with an escaped source; the other rules still run.
            DebugLogger::log(QStringLiteral("Dictionary rule skipped: ") + pattern.errorString());
            continue;
        }
        text = replaceLiterally(text, pattern, rule.preferred);
    }
    return text;
}

} // namespace quillmot
