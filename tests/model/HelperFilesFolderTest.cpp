#include "ConfigTestSupport.h"

#include "model/ConfigError.h"
#include "model/ConfigLoader.h"
#include "model/HelperMarkdownParser.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

QByteArray helperFile(const char *name, const char *extraHeader = "", const char *prompt = "Prompt.")
{
    return QByteArray("---\nname: ") + name + "\n" + extraHeader + "---\n" + prompt;
}

class HelperFilesFolderTest : public ConfigFolderTest {
protected:
    QString folder() const { return home.path() + QStringLiteral("/config/helpers"); }
    QString fileIn(const QString &name) const { return folder() + QLatin1Char('/') + name; }
    void put(const QString &name, const QByteArray &contents) const { writeFile(fileIn(name), contents); }
    QStringList files() const { return entries(folder()); }

    ConfigLoader loader { home.path() + QStringLiteral("/config"), home.path() + QStringLiteral("/seeds") };
};

Helper named(const QString &name, qint64 order = 0)
{
    return Helper({ .name = name, .prompt = QStringLiteral("About ") + name, .order = order });
}

Helper *find(QList<Helper> &helpers, const QString &name)
{
    for (Helper &helper : helpers) {
        if (helper.name == name)
            return &helper;
    }
    ADD_FAILURE() << "no helper named " << name.toStdString();
    return nullptr;
}

} // namespace

TEST_F(HelperFilesFolderTest, ListsAndReadsMarkdownFilesInNameOrder)
{
    put(QStringLiteral("b.md"), helperFile("b"));
    put(QStringLiteral("A.md"), helperFile("A"));
    put(QStringLiteral("c.MD"), helperFile("c"));
    put(QStringLiteral(".hidden.md"), helperFile("hidden"));
    put(QStringLiteral("notes.txt"), helperFile("notes"));
    ASSERT_TRUE(QDir().mkpath(fileIn(QStringLiteral("extra.md"))));

    EXPECT_EQ(ConfigLoader::helperFileURLs(folder()),
        QStringList({ fileIn("A.md"), fileIn("b.md"), fileIn("c.MD"), fileIn("extra.md") }));

    const QList<Helper> helpers = loader.loadHelpers(folder());
    EXPECT_EQ(helperNames(helpers), QStringList({ "A", "b", "c" }));
    EXPECT_EQ(helpers.at(2).storageFileName, QStringLiteral("c.MD"));
    EXPECT_EQ(helpers.at(2).order, 2);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Skipping invalid helper file 'extra.md': Could not read '")
        + fileIn("extra.md") + QStringLiteral("': Is a directory")));

    EXPECT_TRUE(loader.loadHelpers(home.path() + QStringLiteral("/missing")).isEmpty());
    EXPECT_TRUE(ConfigLoader::helperFileURLs(home.path() + QStringLiteral("/missing")).isEmpty());
}

TEST_F(HelperFilesFolderTest, SkipsFilesThatDoNotReadAsHelpersAndSaysWhy)
{
    struct Case {
        const char *fileName;
        QByteArray contents;
        const char *reason;
    };
    const Case cases[] = {
        { "unclosed.md", "---\nname: Open\nBody",
            "Invalid helper markdown file: Missing closing front matter separator" },
        { "bad-key.md", helperFile("Bad key", "pressHotkey: cmd+f13\n"), "Unsupported hotkey key: f13" },
        { "bad-modifier.md", helperFile("Bad modifier", "hotkey: cmd+hyper+k\n"),
            "Invalid helper markdown file: Unsupported hotkey modifier: hyper" },
        { "latin1.md", "---\nname: Caf\xe9\n---\nBody", "The file is not valid UTF-8 text." },
    };
    for (const Case &testCase : cases)
        put(QString::fromUtf8(testCase.fileName), testCase.contents);
    put(QStringLiteral("good.md"), helperFile("Good"));

    EXPECT_EQ(helperNames(loader.loadHelpers(folder())), QStringList({ "Good" }));
    const QString log = debugLog();
    for (const Case &testCase : cases) {
        EXPECT_TRUE(log.contains(QStringLiteral("Skipping invalid helper file '%1': %2")
                                     .arg(QString::fromUtf8(testCase.fileName), QString::fromUtf8(testCase.reason))))
            << testCase.fileName << "\n"
            << log.toStdString();
    }
}

TEST_F(HelperFilesFolderTest, NamesFilesBySlugWithNumbersForRepeats)
{
    struct Case {
        QStringList helperNames; // in canonical order
        QStringList fileNames;
    };
    const Case cases[] = {
        { { "Fix Grammar", "fix grammar!" }, { "fix-grammar.md", "fix-grammar-2.md" } },
        { { "???", "" }, { "helper.md", "helper-2.md" } },
        { { "A/B" }, { "b.md" } },
        { { "Über Café", "日本語" }, { "über-café.md", "日本語.md" } },
        { { "v1.2 notes" }, { "v1-2-notes.md" } },
    };
    for (const Case &testCase : cases) {
        QSet<QString> used;
        QStringList chosen;
        for (const QString &name : testCase.helperNames)
            chosen.append(ConfigLoader::uniqueHelperFileName(name + QStringLiteral(".md"), used));
        EXPECT_EQ(chosen, testCase.fileNames);
    }
    QSet<QString> used;
    EXPECT_EQ(ConfigLoader::uniqueHelperFileName(QStringLiteral("Notes"), used), QStringLiteral("notes.md"));
    EXPECT_EQ(ConfigLoader::uniqueHelperFileName(QStringLiteral("Notes.txt"), used), QStringLiteral("notes.txt"));
}

TEST_F(HelperFilesFolderTest, ASaveWritesEveryHelperAndRemovesTheFilesOfRenamedOnes)
{
    loader.saveHelpers({ named("Summary"), named("Summary") }, folder());
    EXPECT_EQ(files(), QStringList({ "summary-2.md", "summary.md" }));

    QList<Helper> helpers = loader.loadHelpers(folder());
    ASSERT_EQ(helpers.size(), 2);
    helpers[0].name = QStringLiteral("Digest");
    const QList<Helper> saved = loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "digest.md", "summary.md" }));
    EXPECT_EQ(saved.at(0).storageFileName, QStringLiteral("digest.md"));
    EXPECT_EQ(helperNames(loader.loadHelpers(folder())), QStringList({ "Digest", "Summary" }));

    // A removed helper's file goes; so do the files of helpers written by this loader.
    loader.saveHelpers({ named("Digest") }, folder());
    EXPECT_EQ(files(), QStringList({ "digest.md" }));
    EXPECT_EQ(HelperMarkdownParser::parse(QString::fromUtf8(readFile(fileIn("digest.md"))), "x").prompt,
        QStringLiteral("About Digest"));
}

// Linux tells "README.md" from "readme.md": each is its own helper, and a file whose name differs
// from its helper's slug only in letter case is written back in place.
TEST_F(HelperFilesFolderTest, FileNamesAreComparedExactly)
{
    put(QStringLiteral("README.md"), "Read me first.");
    put(QStringLiteral("readme.md"), helperFile("readme", "", "Lower-case file."));

    QList<Helper> helpers = loader.loadHelpers(folder());
    EXPECT_EQ(helperNames(helpers), QStringList({ "README", "readme" }));

    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "README.md", "readme.md" }));
    const Helper readme = HelperMarkdownParser::parse(QString::fromUtf8(readFile(fileIn("README.md"))), "x");
    EXPECT_EQ(readme.name, QStringLiteral("README"));
    EXPECT_EQ(readme.prompt, QStringLiteral("Read me first."));

    // Alone, a helper read from "Notes.md" keeps its file, in place of a new "notes.md".
    put(QStringLiteral("Notes.md"), helperFile("Notes"));
    helpers = loader.loadHelpers(folder());
    find(helpers, QStringLiteral("Notes"))->prompt = QStringLiteral("Edited");
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "Notes.md", "README.md", "readme.md" }));
    EXPECT_TRUE(readFile(fileIn("Notes.md")).endsWith("---\nEdited"));
}

// One typo in a hand-edited file makes it unreadable; the save after that must not take it as a
// file of a removed helper. Nor may it touch a folder, or a file it never read.
TEST_F(HelperFilesFolderTest, ASaveNeverDeletesOrOverwritesWhatItDidNotRead)
{
    const QByteArray badShortcut = helperFile("Bad", "pressHotkey: cmd+f13\n", "My careful work.");
    put(QStringLiteral("good.md"), helperFile("Good"));
    put(QStringLiteral("bad.md"), badShortcut);
    put(QStringLiteral("notes.txt"), "text");
    put(QStringLiteral(".draft.md"), "hidden");
    ASSERT_TRUE(QDir().mkpath(fileIn(QStringLiteral("x.md"))));
    writeFile(fileIn(QStringLiteral("x.md/inside.md")), "kept");

    QList<Helper> helpers = loader.loadHelpers(folder());
    ASSERT_EQ(helperNames(helpers), QStringList({ "Good" }));
    helpers[0].name = QStringLiteral("Better");
    // New helpers whose slugs are taken by those entries go to the next free names.
    helpers.append(named("Bad", 5));
    helpers.append(named("x", 6));
    loader.saveHelpers(helpers, folder());

    EXPECT_EQ(files(), QStringList({ ".draft.md", "bad-2.md", "bad.md", "better.md", "notes.txt", "x-2.md", "x.md" }));
    EXPECT_EQ(readFile(fileIn("bad.md")), badShortcut);
    EXPECT_TRUE(QFileInfo(fileIn("x.md")).isDir());
    EXPECT_EQ(readFile(fileIn("x.md/inside.md")), QByteArray("kept"));

    // A file put in the folder after the load is not the loader's either.
    put(QStringLiteral("better-notes.md"), helperFile("Later"));
    helpers = loader.loadHelpers(folder());
    put(QStringLiteral("dropped-in.md"), helperFile("Dropped in"));
    loader.saveHelpers(helpers, folder());
    EXPECT_TRUE(QFileInfo::exists(fileIn("dropped-in.md")));
}

TEST_F(HelperFilesFolderTest, AFileBrokenByHandAfterTheLoadIsKeptWhenItsHelperGoes)
{
    put(QStringLiteral("keep.md"), helperFile("Keep"));
    put(QStringLiteral("old.md"), helperFile("Old"));
    QList<Helper> helpers = loader.loadHelpers(folder());

    const QByteArray broken = helperFile("Old", "pressHotkey: cmd+f13\n", "Half-edited.");
    put(QStringLiteral("old.md"), broken);
    helpers.removeIf([](const Helper &helper) { return helper.name == QStringLiteral("Old"); });
    loader.saveHelpers(helpers, folder());

    EXPECT_EQ(readFile(fileIn("old.md")), broken);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Keeping helper file 'old.md'")));
}

// Writes come first: a failure part way leaves every earlier file, so a renamed helper still has
// its old file and nothing is lost. A name too long for the file system is a failure that no
// permission bit can override, even for the root user.
TEST_F(HelperFilesFolderTest, AFailedWriteLeavesEveryExistingFileAndReportsTheError)
{
    const QByteArray alpha = helperFile("Alpha", "order: 0\n", "Alpha's prompt.");
    const QByteArray gamma = helperFile("Gamma", "order: 1\n", "Gamma's prompt.");
    put(QStringLiteral("alpha.md"), alpha);
    put(QStringLiteral("gamma.md"), gamma);

    QList<Helper> helpers = loader.loadHelpers(folder());
    find(helpers, QStringLiteral("Alpha"))->name = QStringLiteral("Beta");
    helpers.removeIf([](const Helper &helper) { return helper.name == QStringLiteral("Gamma"); });
    const QString longName = QString(300, QLatin1Char('z'));
    helpers.append(named(longName, 10));

    try {
        loader.saveHelpers(helpers, folder());
        FAIL() << "saved";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Could not write '") + fileIn(longName.toLower() + QStringLiteral(".md"))))
            << error.message().toStdString();
    }
    EXPECT_EQ(readFile(fileIn("alpha.md")), alpha);
    EXPECT_EQ(readFile(fileIn("gamma.md")), gamma);
    EXPECT_TRUE(QFileInfo::exists(fileIn("beta.md")));

    // Once the name is fixed, the save completes and the stale files go.
    helpers.last().name = QStringLiteral("Zed");
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "beta.md", "zed.md" }));
}

TEST_F(HelperFilesFolderTest, AFolderThatCannotBeCreatedFailsTheSaveWithItsReason)
{
    writeFile(home.path() + QStringLiteral("/plain"), "a file");
    try {
        loader.saveHelpers({ named("One") }, home.path() + QStringLiteral("/plain/helpers"));
        FAIL() << "saved";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Could not create the folder '%1/plain/helpers': Not a directory").arg(home.path()));
    }
}

TEST_F(HelperFilesFolderTest, EnsuringTheFolderCreatesItOrRefusesAFile)
{
    ConfigLoader::ensureHelpersDirectory(folder() + QStringLiteral("/deep/er"));
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/deep/er")).isDir());
    ConfigLoader::ensureHelpersDirectory(folder() + QStringLiteral("/deep/er"));

    put(QStringLiteral("file"), "x");
    try {
        ConfigLoader::ensureHelpersDirectory(fileIn("file"));
        FAIL() << "accepted a file";
    } catch (const ConfigError &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Invalid helper markdown file: Helpers path exists but is not a directory: ")
                + fileIn("file"));
    }
}

TEST_F(HelperFilesFolderTest, SeedingCopiesTheDefaultsButNeverOverAFile)
{
    const QString seeds = home.path() + QStringLiteral("/seeds");
    writeFile(seeds + QStringLiteral("/one.md"), helperFile("One"));
    writeFile(seeds + QStringLiteral("/two.md"), helperFile("Two"));
    writeFile(seeds + QStringLiteral("/readme.txt"), "not a helper");
    put(QStringLiteral("two.md"), "mine");

    loader.seedDefaultHelpers(folder());
    EXPECT_EQ(files(), QStringList({ "one.md", "two.md" }));
    EXPECT_EQ(readFile(fileIn("one.md")), helperFile("One"));
    EXPECT_EQ(readFile(fileIn("two.md")), QByteArray("mine"));

    // Without a defaults folder there is nothing to copy.
    ConfigLoader withoutSeeds(home.path(), home.path() + QStringLiteral("/no-seeds"));
    EXPECT_TRUE(withoutSeeds.defaultHelperSeedFileURLs().isEmpty());
    withoutSeeds.seedDefaultHelpers(folder());
    EXPECT_EQ(files(), QStringList({ "one.md", "two.md" }));
}
