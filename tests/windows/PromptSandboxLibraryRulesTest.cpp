// The sandbox's rules over the library and the recent entries: which categories show, what a
// search finds (case ignored under the user's locale, accents not, bodies never), where the arrow
// keys go, how a card previews its template and tags, and which entries are offered and how they
// are labelled.
#include "windows/PromptSandbox/PromptSandboxLibraryRules.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quillmot;
namespace sandboxRules = quillmot::PromptSandboxLibraryRules;

namespace {

// Builds the id from the trimmed, lower-cased category and the lower-cased title, so a template
// under " NOTES " called "Tone memo" gets "notes::tone memo::1". Tests below spell that id out by
// hand, so a change of the pattern must be made there too. The ending is fixed, which means two
// templates with the same category and title would share an id.
PromptTemplate sandboxTemplate(
    const QString &category, const QString &title, const QString &body, const QStringList &tags = {})
{
    return PromptTemplate { category.trimmed().toLower() + QStringLiteral("::") + title.toLower()
            + QStringLiteral("::1"),
        category, title, tags, std::nullopt, std::nullopt, body };
}

// Each body is the title plus " body" and no tags are set. The id is the lower-cased title without
// trimming, unlike the category part of a template's id, so a padded title gives a padded category
// id.
PromptCategory sandboxCategory(const QString &title, const QStringList &templateTitles)
{
    PromptCategory category { title.toLower(), title, {} };
    for (const QString &templateTitle : templateTitles)
        category.templates << sandboxTemplate(title, templateTitle, templateTitle + QStringLiteral(" body"));
    return category;
}

// A library with something for every search rule: tags, a category title, a body, a hidden
// category, accents.
PromptCatalog searchCatalog()
{
    PromptCatalog catalog;
    // The padding and capitals in the title show that the notes category is recognised whatever
    // its spacing and case. It comes first on purpose: lookups that include hidden categories must
    // reach "Tone memo" before anything else.
    catalog.categories << PromptCategory { QStringLiteral("notes"), QStringLiteral(" NOTES "),
        { sandboxTemplate(QStringLiteral(" NOTES "), QStringLiteral("Tone memo"), QStringLiteral("x")) } };
    // The three templates separate the search rules for "tone": the first holds it as a tag, the
    // second only in its body, the third not at all. "Résumé" also shares the body "x" with "Tone
    // memo" and "Formal", which the prompt lookup needs for its tie.
    catalog.categories << PromptCategory { QStringLiteral("writing"), QStringLiteral("Writing"),
        { sandboxTemplate(QStringLiteral("Writing"), QStringLiteral("Fix Grammar"), QStringLiteral("Fix it."),
              { QStringLiteral("grammar"), QStringLiteral("Tone") }),
            sandboxTemplate(QStringLiteral("Writing"), QStringLiteral("Summarize"),
                QStringLiteral("Keep the tone of the original."), { QStringLiteral("quick"), QStringLiteral("reply") }),
            sandboxTemplate(QStringLiteral("Writing"), QStringLiteral("Résumé"), QStringLiteral("x")) } };
    // "Formal" has no "tone" in its own title or tags, so a search for it can succeed only through
    // the category title.
    catalog.categories << PromptCategory { QStringLiteral("tone-style"), QStringLiteral("Tone & Style"),
        { sandboxTemplate(QStringLiteral("Tone & Style"), QStringLiteral("Formal"), QStringLiteral("x")) } };
    catalog.categories << PromptCategory { QStringLiteral("empty"), QStringLiteral("Empty"), {} };
    return catalog;
}

// Keeps order and duplicates, so comparing the result with a list of titles checks the sequence as
// well as the members.
QStringList titlesOf(const QList<PromptTemplate> &templates)
{
    QStringList titles;
    for (const PromptTemplate &entry : templates)
        titles << entry.title;
    return titles;
}

// The minute is the only part of the time that varies, so it alone decides which entry is newer;
// it must stay within 0 to 59 to make a valid QTime. Every entry gets a fresh id, even when the
// texts are equal.
RunHistoryEntry sandboxEntry(const QString &input, int minute = 0)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = QDateTime(QDate(2026, 3, 5), QTime(10, minute), Qt::UTC);
    entry.inputText = input;
    return entry;
}

} // namespace

TEST(PromptSandboxLibraryRulesTest, ACategoryShowsWhenItHasTemplatesAndIsNotNotes)
{
    // The whole title is compared after trimming and ignoring case, so "Notes & Ideas" and
    // "Notebook", which merely begin alike, stay visible.
    const QList<std::pair<QString, bool>> cases = {
        { QStringLiteral("Writing"), true },
        { QStringLiteral("notes"), false },
        { QStringLiteral("  NoTeS \t"), false },
        { QStringLiteral("Notes & Ideas"), true },
        { QStringLiteral("Notebook"), true },
    };
    // Each category is given one template so that the title alone decides the outcome; the check
    // after the loop turns this round, with an acceptable title and no templates.
    for (const auto &[title, shown] : cases)
        EXPECT_EQ(sandboxRules::isVisibleCategory(sandboxCategory(title, { QStringLiteral("T") })), shown)
            << title.toStdString();
    EXPECT_FALSE(sandboxRules::isVisibleCategory(sandboxCategory(QStringLiteral("Writing"), {})));

    QStringList shown;
    for (const PromptCategory &category : sandboxRules::visibleCategories(searchCatalog()))
        shown << category.title;
    EXPECT_EQ(shown, (QStringList { QStringLiteral("Writing"), QStringLiteral("Tone & Style") }));
}

TEST(PromptSandboxLibraryRulesTest, ASearchLooksInTitlesCategoriesAndTagsButNeverInBodies)
{
    const QStringList all = { QStringLiteral("Fix Grammar"), QStringLiteral("Summarize"), QStringLiteral("Résumé"),
        QStringLiteral("Formal") };
    // "quick reply" runs across two separate tags of "Summarize", while "& st" matches in the
    // middle of "Tone & Style". The spelling with combining accents (e followed by U+0301) must
    // find the same title as "résumé", yet plain "resume" must not.
    const QList<std::pair<QString, QStringList>> cases = {
        { QString(), all },
        { QStringLiteral("  \n "), all },
        // "Summarize" holds "tone" only in its body; "Tone memo" sits in the hidden notes.
        { QStringLiteral("tone"), { QStringLiteral("Fix Grammar"), QStringLiteral("Formal") } },
        { QStringLiteral("  TONE  "), { QStringLiteral("Fix Grammar"), QStringLiteral("Formal") } },
        { QStringLiteral("GRAMMAR"), { QStringLiteral("Fix Grammar") } },
        { QStringLiteral("quick reply"), { QStringLiteral("Summarize") } },
        { QStringLiteral("& st"), { QStringLiteral("Formal") } },
        { QStringLiteral("résumé"), { QStringLiteral("Résumé") } },
        { QStringLiteral("RÉSUMÉ"), { QStringLiteral("Résumé") } },
        { QStringLiteral("re\u0301sume\u0301"), { QStringLiteral("Résumé") } },
        { QStringLiteral("resume"), {} },
        { QStringLiteral("original"), {} },
    };
    for (const auto &[query, expected] : cases) {
        EXPECT_EQ(titlesOf(sandboxRules::filteredTemplates(searchCatalog(), query)), expected) << query.toStdString();
        // Search mode has to agree with the filter about blank queries: one made only of
        // whitespace lists everything and does not count as a search.
        EXPECT_EQ(sandboxRules::isSearchMode(query), !query.trimmed().isEmpty()) << query.toStdString();
    }
}

TEST(PromptSandboxLibraryRulesTest, LetterCaseIsIgnoredTheWayTheUsersLanguageIgnoresIt)
{
    PromptCatalog catalog;
    // Turkish lower-cases İ to a plain i, so "İZMİR" becomes "izmir". Under the usual rules İ
    // becomes i plus a combining dot, which is not the same text as the query.
    catalog.categories << sandboxCategory(QStringLiteral("Places"), { QStringLiteral("İZMİR") });
    // A default-constructed QLocale takes on the current default, so this remembers what to put
    // back.
    const QLocale before;
    // The default locale belongs to the whole process. The search runs while Turkish is set, and
    // the old default returns before the result is checked, so later tests are not affected.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QStringList turkish = titlesOf(sandboxRules::filteredTemplates(catalog, QStringLiteral("izmir")));
    QLocale::setDefault(before);
    EXPECT_EQ(turkish, QStringList { QStringLiteral("İZMİR") });
}

TEST(PromptSandboxLibraryRulesTest, TheArrowsWalkTheMatchesInListOrderAndStopAtBothEnds)
{
    // The letter "a" picks "Fix Grammar", "Summarize" and "Formal". "Résumé" drops out because
    // neither its title nor "Writing" contains one, so the matches span two categories with a gap
    // in the first.
    const QList<sandboxRules::NavigationContext> contexts
        = sandboxRules::navigationContexts(searchCatalog(), QStringLiteral("a"));
    // Must be an ASSERT, since the lines below index up to 2 and would read past the end of a
    // shorter list.
    ASSERT_EQ(contexts.size(), 3);
    EXPECT_EQ(contexts[0].promptTemplate.title, QStringLiteral("Fix Grammar"));
    EXPECT_EQ(contexts[0].categoryID, QStringLiteral("writing"));
    EXPECT_EQ(contexts[2].promptTemplate.title, QStringLiteral("Formal"));
    EXPECT_EQ(contexts[2].categoryID, QStringLiteral("tone-style"));

    const QString first = contexts[0].promptTemplate.id;
    const QString middle = contexts[1].promptTemplate.id;
    const QString last = contexts[2].promptTemplate.id;
    struct Move {
        std::optional<QString> selected;
        int delta;
        qsizetype expected;
    };
    // The target is the current index plus the delta, held within the list: from the middle, 1 + 5
    // = 6 becomes 2, and from the first, 0 - 1 becomes 0. There is no wrapping round.
    const QList<Move> moves = {
        { first, 1, 1 },
        { middle, -1, 0 },
        { first, -1, 0 },
        { last, 1, 2 },
        { middle, 5, 2 },
        // Nothing selected, or a selection the search hides: the first match, whatever the arrow.
        { std::nullopt, -1, 0 },
        { std::nullopt, 1, 0 },
        { QStringLiteral("notes::tone memo::1"), -1, 0 },
    };
    for (const Move &move : moves)
        EXPECT_EQ(sandboxRules::movedSelection(contexts, move.selected, move.delta), move.expected)
            << move.selected.value_or(QStringLiteral("none")).toStdString() << " " << move.delta;
    // With no matches there is no index to give, so the result is empty and not 0.
    EXPECT_EQ(sandboxRules::movedSelection({}, first, 1), std::nullopt);
    EXPECT_EQ(sandboxRules::navigationContexts(searchCatalog(), QString()).size(), 4);
}

TEST(PromptSandboxLibraryRulesTest, TheTemplateAPromptStandsForIsFoundInEveryCategoryHiddenOnesIncluded)
{
    PromptCatalog catalog = searchCatalog();
    const std::optional<PromptTemplate> first = sandboxRules::firstTemplate(catalog);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, QStringLiteral("Tone memo"));
    const std::optional<PromptTemplate> hidden
        = sandboxRules::templateWithID(catalog, QStringLiteral("notes::tone memo::1"));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->title, QStringLiteral("Tone memo"));
    EXPECT_EQ(sandboxRules::templateWithID(catalog, QStringLiteral("nope")), std::nullopt);
    // A category without templates must not count as a find; the result is empty even though the
    // catalog itself is not.
    EXPECT_EQ(
        sandboxRules::firstTemplate(PromptCatalog { { sandboxCategory(QStringLiteral("Empty"), {}) } }), std::nullopt);

    // Whitespace around the prompt is ignored, but case and inner spacing must match the body
    // exactly. Three templates have the body "x", and the first in catalog order wins, although
    // its category is hidden.
    const QList<std::pair<QString, std::optional<QString>>> prompts = {
        { QStringLiteral("\n  Fix it. \n"), QStringLiteral("Fix Grammar") },
        { QStringLiteral("fix it."), std::nullopt },
        { QStringLiteral("Fix  it."), std::nullopt },
        { QStringLiteral("x"), QStringLiteral("Tone memo") },
        { QStringLiteral("   "), std::nullopt },
    };
    for (const auto &[prompt, title] : prompts) {
        const auto found = sandboxRules::templateMatchingPrompt(catalog, prompt);
        EXPECT_EQ(found ? std::optional(found->title) : std::nullopt, title) << prompt.toStdString();
    }
}

TEST(PromptSandboxLibraryRulesTest, ACardPreviewsItsBodyOnOneLineAndItsTagsWithoutQuotes)
{
    // Three spaces become two, not one: pairs of spaces are replaced in a single pass, so longer
    // runs shrink without collapsing fully. Line breaks turn into spaces, and what is left at the
    // ends is trimmed.
    const QList<std::pair<QString, QString>> previews = {
        { QStringLiteral("First line.\nSecond line."), QStringLiteral("First line. Second line.") },
        { QStringLiteral("a   b"), QStringLiteral("a  b") },
        { QStringLiteral("\n  Indented\n\n"), QStringLiteral("Indented") },
        { QString(), QStringLiteral("No preview available.") },
        { QStringLiteral(" \n \t"), QStringLiteral("No preview available.") },
    };
    for (const auto &[body, preview] : previews)
        EXPECT_EQ(sandboxRules::preview(body), preview) << body.toStdString();

    // Trimming comes before the quotes are removed and is not repeated, which is why " spaced "
    // keeps its inner spaces. Several quote marks at one end all go, as in "quoted". Tags left
    // with nothing are dropped, but the repeated "tone" stays, so seven tags give five.
    const QStringList tags = { QStringLiteral("`tone`"), QStringLiteral("  \u2018email\u2019  "), QStringLiteral("''"),
        QStringLiteral("\"quoted\"'"), QStringLiteral("\u2018 spaced \u2019"), QStringLiteral("tone"),
        QStringLiteral("   ") };
    EXPECT_EQ(sandboxRules::normalizedTags(tags),
        (QStringList { QStringLiteral("tone"), QStringLiteral("email"), QStringLiteral("quoted"),
            QStringLiteral(" spaced "), QStringLiteral("tone") }));
}

TEST(PromptSandboxLibraryRulesTest, RecentEntriesAreTheTwelveNewestWithEqualTimesInTheirGivenOrder)
{
    QList<RunHistoryEntry> entries;
    // Eleven entries from minute 0 to 10, given oldest first, so the expected order has to come
    // from sorting. With the three at minute 30 there are fourteen, and the limit of twelve drops
    // m0 and m1.
    for (int minute = 0; minute < 11; ++minute)
        entries << sandboxEntry(QStringLiteral("m%1").arg(minute), minute);
    // Three at the newest minute, given out of any order of their own.
    entries << sandboxEntry(QStringLiteral("same-a"), 30) << sandboxEntry(QStringLiteral("same-b"), 30);
    // Putting this one at the front places it before same-a and same-b in the input, and a sort
    // that is not stable could lose that order.
    entries.prepend(sandboxEntry(QStringLiteral("same-0"), 30));

    QStringList inputs;
    for (const RunHistoryEntry &entry : sandboxRules::recentEntriesLimited(entries))
        inputs << entry.inputText;
    EXPECT_EQ(inputs,
        (QStringList { QStringLiteral("same-0"), QStringLiteral("same-a"), QStringLiteral("same-b"),
            QStringLiteral("m10"), QStringLiteral("m9"), QStringLiteral("m8"), QStringLiteral("m7"),
            QStringLiteral("m6"), QStringLiteral("m5"), QStringLiteral("m4"), QStringLiteral("m3"),
            QStringLiteral("m2") }));
}

TEST(PromptSandboxLibraryRulesTest, AnEntryIsLabelledByItsFirstLineCutTo42Characters)
{
    // Leaves room for exactly one more character before the limit of 42, so the next one sits
    // right on the cut.
    const QString fortyOne(41, QLatin1Char('a'));
    // Blank lines at the start are skipped, and trimming also removes the carriage return of a
    // Windows line ending. The limit counts characters as a reader sees them, not QChars: the
    // accented label is 43 QChars long and the emoji one 49, yet both count as 42. A cut label
    // gets no ellipsis.
    const QList<std::pair<QString, QString>> cases = {
        { QStringLiteral("\nHello\nWorld"), QStringLiteral("Hello") },
        { QStringLiteral("  Hello  \r\nWorld"), QStringLiteral("Hello") },
        { QString(), QStringLiteral("No source text") },
        { QStringLiteral(" \n\n\t"), QStringLiteral("No source text") },
        { QString(50, QLatin1Char('x')), QString(42, QLatin1Char('x')) },
        { QString(42, QLatin1Char('x')), QString(42, QLatin1Char('x')) },
        // The 42nd character is an accented letter written as two code points, then an emoji
        // family of several: neither is split.
        { fortyOne + QStringLiteral("e\u0301bc"), fortyOne + QStringLiteral("e\u0301") },
        { fortyOne + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467z"),
            fortyOne + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") },
    };
    for (const auto &[input, label] : cases)
        EXPECT_EQ(sandboxRules::recentEntryLabel(sandboxEntry(input)), label) << input.toStdString();
}
