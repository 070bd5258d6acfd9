// The prompt library: its format read line by line (what makes a template, what leaves one out
// and says why), the ids, and the file's life on disk (made once from the default library, never
// rewritten, unreadable files refused with a message).
#include "model/PromptCatalogLoader.h"

#include "core/Error.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Each template as "<id>|<tags joined by ,>|<symbol>|<accent>|<body>".
QStringList promptCatalogSummary(const PromptCatalog &catalog)
{
    QStringList lines;
    for (const PromptCategory &category : catalog.categories) {
        // Passing both values in one `arg` call keeps a "%1" or "%2" inside an id from being
        // replaced by the title.
        lines << QStringLiteral("[%1] %2").arg(category.id, category.title);
        for (const PromptTemplate &entry : category.templates)
            lines << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(entry.id, entry.tags.join(QLatin1Char(',')),
                             entry.symbolName.value_or(QStringLiteral("-")),
                             entry.accent ? toString(*entry.accent) : QStringLiteral("-"), entry.body);
    }
    return lines;
}

// The result ends with a line break, so the next heading can be appended directly and still starts
// its own line.
QString fence(const QString &body)
{
    return QStringLiteral("```text\n") + body + QStringLiteral("\n```\n");
}

struct PromptParseCase {
    const char *name;
    QString markdown;
    QStringList expected;
    // Counts the templates reported as left out. A row that omits it demands a parse without
    // issues, which also shows that templates before the first category are skipped without a
    // report.
    int issues = 0;
};

} // namespace

// Under a template heading the parser accepts an optional line of tags, then key lines, then the
// fence that opens the body. An id is made of the category slug, the template slug and the
// position among the templates kept in that category. Left-out templates take no number: after T
// is kept and U dropped, V becomes "a::v::2".
TEST(PromptCatalogParseTest, EachLineOfTheFormatAsItIsWritten)
{
    const QString ok = fence(QStringLiteral("Do it."));
    // In the key lines, "icon" and "symbol" set the same field, as do "color" and "accent", and a
    // value starts after the first colon, so "icon: a:b" gives "a:b". The last line wins even when
    // its value is unusable: "accent: Blue" after "accent: sage" leaves no accent, and an empty
    // "icon:" clears the earlier globe. Trimming a body also takes the indent of its first line,
    // while later lines keep theirs, so "    first" loses its spaces and "  second" does not.
    const QList<PromptParseCase> cases = {
        { "empty file", QString(), {} },
        { "text without a category", QStringLiteral("Hello\n### T\n") + ok, {} },
        { "templates before the first category are ignored",
            QStringLiteral("### Early\n") + ok + QStringLiteral("## A\n### T\n") + ok,
            { "[a] A", "a::t::1||-|-|Do it." } },
        { "a heading after spaces opens a category, ## without a space does not",
            QStringLiteral("  ## Writing & Editing\n##Nope\n##\n### Fix Grammar\n") + ok,
            { "[writing-editing] Writing & Editing", "writing-editing::fix-grammar::1||-|-|Do it." } },
        { "empty categories and repeated titles stay",
            QStringLiteral("## A\n## A\n### T\n") + ok + QStringLiteral("### T\n") + ok,
            { "[a] A", "[a] A", "a::t::1||-|-|Do it.", "a::t::2||-|-|Do it." } },
        { "tags: pieces trimmed, empty ones dropped, inner backticks kept",
            QStringLiteral("## A\n### T\n`writing, , email ,Tone`\n") + ok + QStringLiteral("### U\n``\n") + ok
                + QStringLiteral("### V\n``a`, `b``\n") + ok,
            { "[a] A", "a::t::1|writing,email,Tone|-|-|Do it.", "a::u::2||-|-|Do it.", "a::v::3|`a`,`b`|-|-|Do it." } },
        { "key lines: case of keys, colons in values, a later line wins",
            QStringLiteral("## A\n### T\nIcon : star.fill\ncolor: sage\n") + ok
                + QStringLiteral("### U\nicon: a:b\naccent: sage\naccent: Blue\n") + ok
                + QStringLiteral("### V\nsymbol: globe\n\nicon:\naccent: stone\n") + ok,
            { "[a] A", "a::t::1||star.fill|sage|Do it.", "a::u::2||a:b|-|Do it.", "a::v::3||-|stone|Do it." } },
        { "an unknown key, or tags after a key line, leave the template out and use up the line",
            QStringLiteral("## A\n### T\n`x`\nnote: x\n") + ok + QStringLiteral("### U\nicon: globe\n`x`\n") + ok
                + QStringLiteral("### W\n") + ok,
            { "[a] A", "a::w::1||-|-|Do it." }, 2 },
        { "a heading where the fence should be is read again as a heading",
            QStringLiteral("## A\n### T\n### U\n") + ok + QStringLiteral("### V\n## B\n### W\n") + ok
                + QStringLiteral("### X\n`tag`\nicon: globe\n## C\n### Y\n") + ok,
            { "[a] A", "a::u::1||-|-|Do it.", "[b] B", "b::w::1||-|-|Do it.", "[c] C", "c::y::1||-|-|Do it." }, 3 },
        // A plain fence right under the heading opens the text; it is not a line of tags.
        { "fences: a plain fence and trailing spaces open, another word does not",
            QStringLiteral("## A\n### T\n```   \nx\n```  \n### U\n```python\nx\n```\n### V\n") + ok,
            { "[a] A", "a::t::1||-|-|x", "a::v::2||-|-|Do it." }, 1 },
        { "inside a body: fences with more are text, a heading drops the template",
            QStringLiteral("## A\n### T\n```\n```js\n````\n```\n### U\n```\nline\n  ## Tips\n### V\n") + ok,
            { "[a] A", "a::t::1||-|-|```js\n````", "[tips] Tips", "tips::v::1||-|-|Do it." }, 1 },
        { "bodies are trimmed at both ends only; a blank body is left out",
            QStringLiteral("## A\n### T\n```\n\n    first\n\n  second\n\n```\n### U\n```\n  \n\n```\n"),
            { "[a] A", "a::t::1||-|-|first\n\n  second" }, 1 },
        { "a file ending inside a body keeps the earlier templates",
            QStringLiteral("## A\n### T\n") + ok + QStringLiteral("### U\n```\nunfinished"),
            { "[a] A", "a::t::1||-|-|Do it." }, 1 },
        { "CR LF line ends read as single line ends",
            QStringLiteral("## A\r\n### T\r\n```text\r\none\r\ntwo\r\n```\r\n"), { "[a] A", "a::t::1||-|-|one\ntwo" } },
        { "lone CR, line and paragraph separators end lines", QStringLiteral("## A\r### T\u2028```\u2029one\u0085```"),
            { "[a] A", "a::t::1||-|-|one" } },
    };
    for (const PromptParseCase &testCase : cases) {
        QList<PromptLibraryIssue> issues;
        const PromptCatalog catalog = PromptCatalogLoader::parse(testCase.markdown, &issues);
        // Comparing the whole summary also catches extra templates and wrong order, not just
        // missing entries.
        EXPECT_EQ(promptCatalogSummary(catalog), testCase.expected) << testCase.name;
        EXPECT_EQ(issues.size(), testCase.issues) << testCase.name;
    }
}

// Lines count from 1 and include blank ones. The issue carries the line of the template's heading,
// here 3, while the message also quotes the line that broke the format, here 4.
TEST(PromptCatalogParseTest, ALeftOutTemplateIsNamedWithItsLineAndReason)
{
    QList<PromptLibraryIssue> issues;
    PromptCatalogLoader::parse(
        QStringLiteral("## A\n\n### Fix Grammar\nnote: x\n```\nx\n```\n### Open\n```\nx"), &issues);
    // The entries are indexed below, so the test must stop here if there are fewer than two.
    ASSERT_EQ(issues.size(), 2);
    EXPECT_EQ(issues[0].line, 3);
    EXPECT_EQ(issues[0].message,
        QStringLiteral("The prompt \u201cFix Grammar\u201d on line 3 of the prompt library was left out: its text must "
                       "open with a line of ``` (or ```text), but line 4 reads \u201cnote: x\u201d."));
    EXPECT_EQ(issues[1].line, 8);
    EXPECT_TRUE(
        issues[1].message.endsWith(QStringLiteral("the file ends before its text is closed with a line of ```.")));
}

// Slugs build the ids, so changing these rules changes the ids of existing templates. A run such
// as " & " becomes a single hyphen, a combining accent stays with its letter, and text without
// usable characters becomes "untitled".
TEST(PromptCatalogParseTest, Slugs)
{
    const QList<std::pair<QString, QString>> cases = {
        { QStringLiteral("Writing & Editing"), QStringLiteral("writing-editing") },
        { QStringLiteral("Turn My Thought Into a Prompt"), QStringLiteral("turn-my-thought-into-a-prompt") },
        { QStringLiteral("Café: Notes!"), QStringLiteral("café-notes") },
        { QStringLiteral("Cafe\u0301 Notes"), QStringLiteral("cafe\u0301-notes") },
        { QStringLiteral("Top 10"), QStringLiteral("top-10") },
        { QStringLiteral("Übersetzen ins Deutsche"), QStringLiteral("übersetzen-ins-deutsche") },
        { QStringLiteral("翻译 文本"), QStringLiteral("翻译-文本") },
        { QStringLiteral("***"), QStringLiteral("untitled") },
    };
    for (const auto &[text, slug] : cases)
        EXPECT_EQ(PromptCatalogLoader::slug(text), slug) << text.toStdString();
}

TEST(PromptCatalogParseTest, TheDefaultLibraryIsWellFormed)
{
    const QString text = PromptCatalogLoader().defaultLibraryMarkdown();
    // Empty text parses to an empty catalog without issues, so the issue check below would pass on
    // a library that was never found.
    ASSERT_FALSE(text.isEmpty());
    QList<PromptLibraryIssue> issues;
    const PromptCatalog catalog = PromptCatalogLoader::parse(text, &issues);
    EXPECT_TRUE(issues.isEmpty()) << issues.value(0).message.toStdString();
    const QList<PromptTemplate> all = catalog.allTemplates();
    EXPECT_GE(catalog.categories.size(), 4);
    EXPECT_TRUE(std::any_of(all.cbegin(), all.cend(),
        [](const PromptTemplate &entry) { return entry.title == QStringLiteral("Turn My Thought Into a Prompt"); }));
    // The parser accepts empty categories, so the default library needs its own check that it has
    // none.
    for (const PromptCategory &category : catalog.categories)
        EXPECT_FALSE(category.templates.isEmpty()) << category.title.toStdString();
}

// Keeps the library in use and the default it is copied from in separate folders of the temporary
// home, so a test can tell which of them was read. `folder()` only builds a path; tests that put
// something there by hand create the folder first.
class PromptCatalogLoaderTest : public TempHomeTest {
protected:
    QString folder() const { return home.path() + QStringLiteral("/config"); }
    QString libraryFile() const { return folder() + QStringLiteral("/library.md"); }
    QString writeDefault(const QByteArray &bytes) const
    {
        const QString path = home.file(QStringLiteral("resources/library.md"));
        QFile file(path);
        // A fatal assertion needs a function that returns void, so this helper can only record the
        // failure and carry on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is flushed and closed as the function returns, so a loader built with this path
        // finds all the bytes.
        return path;
    }
};

TEST_F(PromptCatalogLoaderTest, AMissingFileIsMadeFromTheDefaultOnceAndThenReadAsTheUserLeftIt)
{
    // The default text differs from what is written later, so falling back to it on a second load
    // would be noticed.
    const PromptCatalogLoader loader(folder(), writeDefault("## A\n### T\n```\nDefault\n```\n"));
    EXPECT_EQ(loader.loadLibraryMarkdown(), QStringLiteral("## A\n### T\n```\nDefault\n```\n"));
    QFile file(libraryFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("## Mine\n");
    // Closing flushes the buffer; without it the loader could read the file before the new text
    // reached it.
    file.close();
    EXPECT_EQ(loader.loadLibraryMarkdown(), QStringLiteral("## Mine\n"));
    // An empty file is the user's choice, too.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncating and closing leaves zero bytes. The loader must therefore go by whether the file
    // exists, not by whether it has content.
    file.close();
    EXPECT_EQ(loader.loadLibraryMarkdown(), QString());
}

TEST_F(PromptCatalogLoaderTest, WithoutADefaultLibraryNothingIsWrittenAndTheFailureIsSaid)
{
    const PromptCatalogLoader loader(folder(), home.path() + QStringLiteral("/missing/library.md"));
    // The exception is caught by hand because its message is checked, not just its type.
    try {
        loader.loadLibraryMarkdown();
        FAIL() << "a missing default library must be reported";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("default library is missing"))) << error.what();
    }
    // An empty file left behind would count as the user's own library on the next load and hide
    // the failure.
    EXPECT_FALSE(QFileInfo::exists(libraryFile()));
    // `PromptLibrary::read` does not pass the exception on: it returns an empty catalog and one
    // problem to show.
    const PromptLibrary library = PromptLibrary::read(loader);
    EXPECT_TRUE(library.catalog.categories.isEmpty());
    EXPECT_EQ(library.problems.size(), 1);
}

TEST_F(PromptCatalogLoaderTest, UnreadableFilesAreRefusedWithAMessageAndLeftAlone)
{
    // Opening a file for writing does not create its parent folder, and neither does `mkfifo`.
    QDir().mkpath(folder());
    const PromptCatalogLoader loader(folder(), writeDefault("## A\n"));
    const QList<std::pair<const char *, std::function<void()>>> cases = {
        { "not UTF-8",
            [&] {
                QFile file(libraryFile());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // The bytes 0xff and 0xfe cannot occur in UTF-8. The valid heading before them
                // must not survive as a partly read catalog.
                file.write("## A\n\xff\xfe\n");
            } },
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(libraryFile()).constData(), 0600), 0); } },
        { "a folder", [&] { ASSERT_TRUE(QDir().mkpath(libraryFile())); } },
    };
    for (const auto &[name, make] : cases) {
        // The cases share one path. The first call clears a file or FIFO left by the previous case
        // and the second a folder; with something still there, `mkfifo` would fail.
        QFile::remove(libraryFile());
        QDir(libraryFile()).removeRecursively();
        make();
        // Only a regular file is read for comparison, because opening a FIFO for reading waits for
        // a writer and a folder has no bytes. For those two `before` stays empty, which skips the
        // comparison at the end.
        const QByteArray before = QFileInfo(libraryFile()).isFile() ? [&] {
            QFile file(libraryFile());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }()
                                                                   : QByteArray();
        // Nothing ever writes to the FIFO, so a loader that simply opened it for reading would
        // hang here instead of reporting a problem.
        const PromptLibrary library = PromptLibrary::read(loader);
        EXPECT_TRUE(library.catalog.categories.isEmpty()) << name;
        ASSERT_EQ(library.problems.size(), 1) << name;
        // The message has to name the path, so that the user can find the file to repair.
        EXPECT_TRUE(library.problems[0].contains(libraryFile())) << library.problems[0].toStdString();
        if (!before.isEmpty()) {
            QFile file(libraryFile());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), before) << name;
        }
    }
}

TEST_F(PromptCatalogLoaderTest, ALinkedLibraryIsReadWhereItLeads)
{
    QDir().mkpath(folder());
    // The target lies outside the library folder, as it does when settings are kept elsewhere and
    // linked into place.
    const QString real = home.file(QStringLiteral("dotfiles/library.md"));
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("## Linked\n");
    file.close();
    ASSERT_TRUE(QFile::link(real, libraryFile()));
    // The default holds a different heading, so getting "Linked" shows that the link was followed
    // and not replaced by a fresh copy.
    EXPECT_EQ(
        PromptCatalogLoader(folder(), writeDefault("## A\n")).loadLibraryMarkdown(), QStringLiteral("## Linked\n"));
}

TEST_F(PromptCatalogLoaderTest, TheDefaultFolderIsTheConfigurationFolderInDocuments)
{
    // Without a folder the loader picks its own, which `resolveLibraryDirectory()` reports.
    const PromptCatalogLoader loader(std::nullopt, writeDefault("## A\n"));
    const QString folderPath = loader.resolveLibraryDirectory();
    // The added slash keeps a sibling whose name merely begins the same way from matching, and
    // rules out the documents folder itself.
    EXPECT_TRUE(folderPath.startsWith(home.documents() + QLatin1Char('/'))) << folderPath.toStdString();
    EXPECT_EQ(loader.loadLibraryMarkdown(), QStringLiteral("## A\n"));
    // Loading must have created the file in the very folder that was reported, not just returned
    // the default text.
    EXPECT_TRUE(QFileInfo::exists(folderPath + QStringLiteral("/library.md")));
}
