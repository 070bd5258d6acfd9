#include "ConfigTestSupport.h"

#include "model/ConfigError.h"
#include "model/ConfigFileOperations.h"
#include "model/ConfigLoader.h"
#include "model/HelperMarkdownParser.h"
#include "model/HelperPromptOtherVersion.h"
#include "model/SkippedHelperFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Skipping helper file 'extra.md': it is not a regular file")));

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

TEST_F(HelperFilesFolderTest, ASaveWritesNewHelpersAndRemovesTheFilesOfRemovedOnes)
{
    loader.saveHelpers({ named("Summary"), named("Summary") }, folder());
    EXPECT_EQ(files(), QStringList({ "summary-2.md", "summary.md" }));

    // A renamed helper keeps its file.
    QList<Helper> helpers = loader.loadHelpers(folder());
    ASSERT_EQ(helpers.size(), 2);
    const QString renamedFile = *helpers[0].storageFileName;
    helpers[0].name = QStringLiteral("Digest");
    const QList<Helper> saved = loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "summary-2.md", "summary.md" }));
    EXPECT_EQ(saved.at(0).storageFileName, renamedFile);
    EXPECT_EQ(helperNames(loader.loadHelpers(folder())).count(QStringLiteral("Digest")), 1);

    // A removed helper's file goes; a new helper gets a file of its own.
    helpers = loader.loadHelpers(folder());
    helpers.removeIf([](const Helper &helper) { return helper.name == QStringLiteral("Summary"); });
    helpers.append(named("Fresh", 3));
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "fresh.md", renamedFile }));
    EXPECT_EQ(HelperMarkdownParser::parse(QString::fromUtf8(readFile(fileIn("fresh.md"))), "x").prompt,
        QStringLiteral("About Fresh"));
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
    EXPECT_EQ(readFile(fileIn("README.md")), QByteArray("Read me first."));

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

    EXPECT_EQ(files(), QStringList({ ".draft.md", "bad-2.md", "bad.md", "good.md", "notes.txt", "x-2.md", "x.md" }));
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

// Writes come first: a failure part way leaves every file a later step would delete, and
// reports the error. A name too long for the file system is a failure that no permission bit can
// override, even for the root user.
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
    EXPECT_EQ(readFile(fileIn("gamma.md")), gamma);
    EXPECT_EQ(files(), QStringList({ "alpha.md", "gamma.md" }));

    // Once the name is fixed, the save completes and the stale file goes.
    helpers.last().name = QStringLiteral("Zed");
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "alpha.md", "zed.md" }));
    EXPECT_EQ(helperNames(loader.loadHelpers(folder())), QStringList({ "Beta", "Zed" }));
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

namespace {

// A helper file as users keep them: CR LF line ends, a key the app does not know, a comment, an id.
const QByteArray handKeptFile = "---\r\n"
                                "# my favourite\r\n"
                                "name: Fix translation\r\n"
                                "id: 6f1e2d3c-4b5a-4987-8a6b-5c4d3e2f1a0b\r\n"
                                "order: 1\r\n"
                                "colour: teal\r\n"
                                "pressHotkey: command + shift + t\r\n"
                                "---\r\n"
                                "Translate, then fix.\r\n";

QByteArray replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    return bytes.replace(from, to);
}

} // namespace

// Only what the user changed in the app reaches the disk: other files are not written at all, a
// renamed helper keeps its file, and inside a file only the changed lines are rewritten.
TEST_F(HelperFilesFolderTest, ASaveRewritesOnlyTheChangedLinesOfTheChangedFiles)
{
    put(QStringLiteral("fixtr.md"), handKeptFile);
    put(QStringLiteral("zeta.md"), helperFile("Zeta", "order: 2\n# mine\n"));
    QList<Helper> helpers = loader.loadHelpers(folder());
    const QDateTime zetaWritten = QFileInfo(fileIn("zeta.md")).lastModified();

    // Nothing changed: nothing is written.
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(readFile(fileIn("fixtr.md")), handKeptFile);

    Helper *fix = find(helpers, QStringLiteral("Fix translation"));
    fix->prompt = QStringLiteral("Translate.\nThen fix.");
    fix->name = QStringLiteral("Fix the translation");
    fix->pressKey = QStringLiteral("y");
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(files(), QStringList({ "fixtr.md", "zeta.md" }));
    EXPECT_EQ(readFile(fileIn("fixtr.md")),
        replaced(replaced(replaced(handKeptFile, "name: Fix translation", "name: Fix the translation"), "shift + t",
                     "shift + y"),
            "Translate, then fix.\r\n", "Translate.\r\nThen fix.\r\n"));
    EXPECT_EQ(readFile(fileIn("zeta.md")), helperFile("Zeta", "order: 2\n# mine\n"));
    EXPECT_EQ(QFileInfo(fileIn("zeta.md")).lastModified(), zetaWritten);

    // A reorder writes only the order lines; a value the helper no longer has loses its line.
    helpers = loader.loadHelpers(folder());
    find(helpers, QStringLiteral("Zeta"))->order = 0;
    fix = find(helpers, QStringLiteral("Fix the translation"));
    fix->order = 1;
    fix->pressKey.reset();
    fix->pressModifiers.clear();
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(readFile(fileIn("zeta.md")), helperFile("Zeta", "order: 0\n# mine\n"));
    const QByteArray fixNow = readFile(fileIn("fixtr.md"));
    EXPECT_FALSE(fixNow.contains("pressHotkey"));
    EXPECT_TRUE(fixNow.contains("# my favourite\r\nname: Fix the translation\r\nid: 6f1e2d3c-"));
    EXPECT_TRUE(fixNow.contains("colour: teal\r\n"));
    EXPECT_EQ(loader.loadHelpers(folder()).at(0).name, QStringLiteral("Zeta"));
}

// Links and unusual entries are never helpers: a link is skipped (its target, wherever it is,
// stays byte for byte as it was through load, edit, reorder and delete), a FIFO does not hold the
// load, and a file over 1 MB is not read. Each skip is logged with its reason.
TEST_F(HelperFilesFolderTest, OnlyRegularFilesOfAtMostOneMegabyteAreHelpers)
{
    QTemporaryDir elsewhere;
    const QString notes = elsewhere.path() + QStringLiteral("/notes.md");
    const QByteArray notesText = helperFile("Notes", "order: 0\n", "Shopping list.");
    writeFile(notes, notesText);
    put(QStringLiteral("mine.md"), helperFile("Mine", "order: 1\n"));
    ASSERT_TRUE(QFile::link(notes, fileIn("notes.md")));
    ASSERT_TRUE(QFile::link(fileIn("mine.md"), fileIn("inside.md")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fileIn("fifo.md")).constData(), 0600), 0);
    put(QStringLiteral("huge.md"), helperFile("Huge", "", QByteArray(ConfigLoader::maxHelperFileBytes, 'x')));

    QList<Helper> helpers = loader.loadHelpers(folder());
    EXPECT_EQ(helperNames(helpers), QStringList({ "Mine" }));
    const QString log = debugLog();
    for (const char *line : { "Skipping helper file 'notes.md': it is a symbolic link",
             "Skipping helper file 'inside.md': it is a symbolic link",
             "Skipping helper file 'fifo.md': it is not a regular file",
             "Skipping invalid helper file 'huge.md': Could not read '" }) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
    }

    // A new helper named like the link goes to another file; edits, a reorder and a delete never
    // reach the link's target.
    helpers.append(named("Notes", 0));
    helpers[0].order = 2;
    helpers[0].prompt = QStringLiteral("Edited");
    loader.saveHelpers(helpers, folder());
    helpers = loader.loadHelpers(folder());
    helpers.clear();
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(readFile(notes), notesText);
    EXPECT_TRUE(QFileInfo(fileIn("notes.md")).isSymLink());
    EXPECT_TRUE(QFileInfo(fileIn("fifo.md")).exists());
    EXPECT_EQ(files(), QStringList({ "fifo.md", "huge.md", "inside.md", "notes.md" }));

    // The writer itself refuses a link, whoever asks.
    try {
        configfiles::writeRegularFileAtomically(fileIn("notes.md"), "through the link");
        FAIL() << "wrote through a link";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("symbolic link"))) << error.message().toStdString();
    }
    EXPECT_EQ(readFile(notes), notesText);
}

// A file saved in place by an editor after the load is the user's newer version: a save that
// would write it fails before writing anything, and a delete leaves it.
TEST_F(HelperFilesFolderTest, AFileChangedOnDiskSinceTheLoadIsNeverOverwritten)
{
    put(QStringLiteral("one.md"), helperFile("One", "order: 0\n"));
    put(QStringLiteral("two.md"), helperFile("Two", "order: 1\n"));
    QList<Helper> helpers = loader.loadHelpers(folder());

    const QByteArray usersEdit = helperFile("One", "order: 0\n", "Edited in nano.");
    QFile inPlace(fileIn("one.md"));
    ASSERT_TRUE(inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate));
    inPlace.write(usersEdit);
    inPlace.close();

    find(helpers, QStringLiteral("One"))->prompt = QStringLiteral("Edited in the panel.");
    find(helpers, QStringLiteral("Two"))->prompt = QStringLiteral("Also edited.");
    try {
        loader.saveHelpers(helpers, folder());
        FAIL() << "overwrote the user's edit";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("was changed on disk"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(fileIn("one.md")));
    }
    EXPECT_EQ(readFile(fileIn("one.md")), usersEdit);
    EXPECT_EQ(readFile(fileIn("two.md")), helperFile("Two", "order: 1\n"));

    helpers.removeIf([](const Helper &helper) { return helper.name == QStringLiteral("One"); });
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(readFile(fileIn("one.md")), usersEdit);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Keeping helper file 'one.md'")));

    // Read again, the edit is the loader's to save.
    helpers = loader.loadHelpers(folder());
    find(helpers, QStringLiteral("One"))->prompt = QStringLiteral("Then in the panel.");
    loader.saveHelpers(helpers, folder());
    EXPECT_TRUE(readFile(fileIn("one.md")).endsWith("Then in the panel."));
}

// A Markdown file without a header is read as a prompt and said so, and stays as it is until its
// helper is changed in the app.
TEST_F(HelperFilesFolderTest, AFileWithoutAHeaderIsLeftAloneUntilItsHelperIsSaved)
{
    put(QStringLiteral("README.md"), "Read me first.\r\n");
    put(QStringLiteral("other.md"), helperFile("Other"));
    QList<Helper> helpers = loader.loadHelpers(folder());
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Helper file 'README.md' has no header")));

    find(helpers, QStringLiteral("Other"))->prompt = QStringLiteral("Changed");
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(readFile(fileIn("README.md")), QByteArray("Read me first.\r\n"));

    find(helpers, QStringLiteral("README"))->prompt = QStringLiteral("Read me.");
    loader.saveHelpers(helpers, folder());
    const QByteArray written = readFile(fileIn("README.md"));
    EXPECT_TRUE(written.startsWith("---\r\nname: README\r\n")) << written.toStdString();
    EXPECT_TRUE(written.endsWith("---\r\nRead me.\r\n")) << written.toStdString();
}

// The user's own lines (a key the app does not know, a comment, a model line, CR LF) survive any
// edit; a change the file cannot take in place, such as a name left blank, is refused with the
// file's name and the file stays byte for byte as it was.
TEST_F(HelperFilesFolderTest, AChangeThatCannotBeWrittenInPlaceIsRefusedAndTheFileKept)
{
    const QByteArray kept = "---\r\n"
                            "author: Ana\r\n"
                            "# drafted on the train\r\n"
                            "name: Polish\r\n"
                            "model: gpt-4.1\r\n"
                            "order: 0\r\n"
                            "---\r\n"
                            "Polish the text.\r\n";
    put(QStringLiteral("polish.md"), kept);
    QList<Helper> helpers = loader.loadHelpers(folder());
    ASSERT_EQ(helperNames(helpers), QStringList({ "Polish" }));

    for (const QString &blank : { QString(), QStringLiteral("  ") }) {
        QList<Helper> edited = helpers;
        edited[0].name = blank;
        try {
            loader.saveHelpers(edited, folder());
            FAIL() << "a nameless helper was written";
        } catch (const Error &error) {
            EXPECT_TRUE(error.message().contains(fileIn("polish.md"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("left as it is"))) << error.message().toStdString();
        }
        EXPECT_EQ(readFile(fileIn("polish.md")), kept);
    }

    helpers[0].name = QStringLiteral("Polish gently");
    helpers[0].prompt = QStringLiteral("Polish the text gently.");
    loader.saveHelpers(helpers, folder());
    EXPECT_EQ(readFile(fileIn("polish.md")),
        replaced(replaced(kept, "name: Polish\r\n", "name: Polish gently\r\n"), "Polish the text.",
            "Polish the text gently."));
}

// Every file a load skips reaches the user once, by name and with its reason: a folder read again
// at each change does not tell the same broken file twice, and a file mended and broken again is
// told anew.
TEST_F(HelperFilesFolderTest, SkippedFilesAreToldOnceWithTheirNameAndReason)
{
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + QStringLiteral("/notes.md"), helperFile("Notes"));
    put(QStringLiteral("good.md"), helperFile("Good"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + QStringLiteral("/notes.md"), fileIn("link.md")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fileIn("fifo.md")).constData(), 0600), 0);
    put(QStringLiteral("huge.md"), helperFile("Huge", "", QByteArray(ConfigLoader::maxHelperFileBytes, 'x')));
    put(QStringLiteral("latin1.md"), "---\nname: Caf\xe9\n---\nBody");

    EXPECT_EQ(helperNames(loader.loadHelpers(folder())), QStringList({ "Good" }));
    const QList<SkippedHelperFile> skipped = loader.skippedHelperFiles();
    ASSERT_EQ(skipped.size(), 4);
    EXPECT_EQ(skipped.at(0), (SkippedHelperFile { "fifo.md", "it is not a regular file" }));
    EXPECT_EQ(skipped.at(1).fileName, QStringLiteral("huge.md"));
    EXPECT_EQ(skipped.at(1).reason,
        QStringLiteral("Could not read '%1': it is larger than 1048576 bytes").arg(fileIn("huge.md")));
    EXPECT_EQ(skipped.at(2), (SkippedHelperFile { "latin1.md", "The file is not valid UTF-8 text." }));
    EXPECT_EQ(skipped.at(3),
        (SkippedHelperFile { "link.md", "it is a symbolic link; only regular files are read as helpers" }));

    SkippedHelperFilesNotice notice;
    notice.setSkipped(skipped);
    const QList<SkippedHelperFile> first = notice.takeUntold();
    EXPECT_EQ(first, skipped);
    EXPECT_EQ(SkippedHelperFilesNotice::title(first), QStringLiteral("4 helper files skipped"));
    EXPECT_TRUE(SkippedHelperFilesNotice::detail(first).contains(QStringLiteral("\nlink.md: it is a symbolic link;")));
    EXPECT_TRUE(notice.takeUntold().isEmpty());

    // Read again unchanged: nothing new to tell.
    loader.loadHelpers(folder());
    notice.setSkipped(loader.skippedHelperFiles());
    EXPECT_TRUE(notice.takeUntold().isEmpty());

    // Mended, then broken again: told again, alone.
    put(QStringLiteral("latin1.md"), helperFile("Cafe"));
    loader.loadHelpers(folder());
    notice.setSkipped(loader.skippedHelperFiles());
    EXPECT_TRUE(notice.takeUntold().isEmpty());
    put(QStringLiteral("latin1.md"), "---\nname: Caf\xe9\n---\nBody");
    loader.loadHelpers(folder());
    notice.setSkipped(loader.skippedHelperFiles());
    const QList<SkippedHelperFile> again = notice.takeUntold();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(SkippedHelperFilesNotice::title(again), QStringLiteral("Helper file skipped"));
    EXPECT_EQ(SkippedHelperFilesNotice::detail(again), QStringLiteral("latin1.md: The file is not valid UTF-8 text."));
}

TEST_F(HelperFilesFolderTest, AnotherProgramsPromptKeptBesideAHelperIsNeverReadAsOneNorWrittenOver)
{
    put(QStringLiteral("fix-grammar.md"), helperFile("Fix Grammar"));

    const KeptPromptVersion first = keepOtherPromptVersion(fileIn("fix-grammar.md"), QStringLiteral("Theirs.\nOne."));
    const KeptPromptVersion second = keepOtherPromptVersion(fileIn("fix-grammar.md"), QStringLiteral("Theirs again."));

    ASSERT_TRUE(first.path && second.path);
    EXPECT_EQ(first.path->toStdString(), fileIn("fix-grammar.other-version.txt").toStdString());
    EXPECT_EQ(second.path->toStdString(), fileIn("fix-grammar.other-version-2.txt").toStdString());
    EXPECT_EQ(readFile(*first.path), QByteArray("Theirs.\nOne.\n"));
    EXPECT_EQ(readFile(*second.path), QByteArray("Theirs again.\n"));
    EXPECT_EQ(helperNames(loader.loadHelpers(folder())).join(u" | ").toStdString(), "Fix Grammar");
    EXPECT_TRUE(loader.skippedHelperFiles().isEmpty());

    // A folder that cannot be written to: a file stands where it would be.
    const KeptPromptVersion refused
        = keepOtherPromptVersion(fileIn("fix-grammar.md") + QStringLiteral("/inner.md"), QStringLiteral("Theirs."));
    EXPECT_FALSE(refused.path);
    EXPECT_FALSE(refused.failure.isEmpty());
}
