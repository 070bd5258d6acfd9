// The dictionary editor's model over a real settings.json in a temporary home: the word sheet and
// its refusals, the limit, two-click delete, import and export through stand-in file dialogs, and
// saves that fail; and the window around the model.
#include "windows/Dictionary/DictionaryWindowController.h"

#include "model/ConfigLoader.h"
#include "model/TranscriptionDictionaryError.h"
#include "support/FakeAppWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/Dictionary/DictionaryEditorRules.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// No included header is relied on for this declaration, so it is written out here. It has to stay
// at global scope: inside the unnamed namespace below it would name a different, local function
// with no body, and the test that registers the QML types would not link.
void qml_register_types_Quillmot_Windows();

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Every call creates a fresh random id, so two calls with the same text are two different entries.
// A test that later edits or deletes a word must keep the returned entry and use its id.
DictionaryEntry word(const QString &preferred, const std::optional<QString> &recognized = std::nullopt)
{
    return DictionaryEntry(QUuid::createUuid(), preferred, recognized);
}

// Both texts carry the index, counted from 0, so no two entries collide: item 4 is "Word4" heard
// as "heard 4". That lets a test fill the list to the limit of 30 without tripping the duplicate
// rule.
QList<DictionaryEntry> numberedWords(int count)
{
    QList<DictionaryEntry> words;
    for (int index = 0; index < count; ++index)
        words << word(QStringLiteral("Word%1").arg(index), QStringLiteral("heard %1").arg(index));
    return words;
}

class DictionaryWindowTest : public TempHomeTest {
protected:
    // This creates the folder but no settings.json. Until a save succeeds storedWords() therefore
    // returns nothing, which is how the tests prove that a refused change was not written.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    // Builds a new controller around the given words. Calling it again in one test replaces the
    // controller but leaves the counters, the dialog choices and the files on disk as they were,
    // so a test that loops has to reset those itself.
    void make(QList<DictionaryEntry> entries)
    {
        DictionaryWindowController::Setup setup;
        setup.entries = std::move(entries);
        // As the application saves: the whole document, validated, into settings.json.
        setup.callbacks.onSave
            = [this](const QList<DictionaryEntry> &, const QList<DictionaryEntry> &list) -> DictionaryStoring {
            // The waiting answer hands back the new list together with the reason. Nothing is
            // written and the save is not counted, so saves stays 0 while a change waits.
            if (waitsBecause)
                return { list, waitsBecause };
            AppConfig config;
            config.dictionary.entries = list;
            config.validate();
            loader.saveConfig(config, settingsFile);
            // The count comes after the write, so a save that throws is not counted. The
            // failing-save test depends on this when it expects 0.
            ++saves;
            return list;
        };
        setup.callbacks.beep = [this] { ++beeps; };
        // The callbacks read the fields through this at the moment they are called, so a test may
        // set or reset a choice after make() and the next dialog gives the new answer.
        setup.callbacks.chooseImportFile = [this] { return importChoice; };
        setup.callbacks.chooseExportFile = [this](const QString &proposedName) {
            // The name is recorded before the answer is given, so a cancelled export also leaves
            // its proposed name in the list.
            proposedExportNames << proposedName;
            return exportChoice;
        };
        setup.makeWindow
            = [this](DictionaryEditorModel &) { return std::make_unique<FakeAppWindow>(clock, windowRecord); };
        controller = std::make_unique<DictionaryWindowController>(std::move(setup));
    }
    // The reference belongs to the current controller and must not be kept across another call of
    // make(), which destroys that controller.
    DictionaryEditorModel &model() { return controller->model(); }

    // The dictionary as settings.json holds it now; none without the file.
    std::optional<QList<DictionaryEntry>> storedWords() const
    {
        // No file and an empty dictionary are kept apart: a missing settings.json gives nullopt,
        // while a file whose dictionary part does not parse gives an empty list.
        if (!QFile::exists(settingsFile))
            return std::nullopt;
        const QJsonObject document = QJsonDocument::fromJson(readFile(settingsFile)).object();
        const auto settings = TranscriptionDictionarySettings::fromJson(document.value(QStringLiteral("dictionary")));
        return settings ? settings->entries : QList<DictionaryEntry>();
    }

    // Goes through the sheet the way a user does, so the draft rules and refusals apply. Without a
    // recognized form the misspelling switch is off and the spoken field is empty. After a refusal
    // the sheet is left open with the draft in it.
    void addThroughSheet(const QString &preferred, const std::optional<QString> &recognized = std::nullopt)
    {
        model().presentAddSheet();
        model().setDraftIsMisspelling(recognized.has_value());
        model().setDraftPreferredText(preferred);
        model().setDraftRecognizedText(recognized.value_or(QString()));
        model().submitSheet();
    }

    // Makes every save fail for real: the settings folder becomes a file.
    void breakSettingsFolder()
    {
        // A failed assertion here returns from this helper alone; the test that called it would
        // run on.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        // With a plain file at the folder's path no settings.json can be created below it. This
        // fails for any user account, which a test based on write permissions would not guarantee.
        writeFile(folder, "not a folder");
    }

    // The order of these fields matters, because members are initialised from top to bottom:
    // folder needs the home of the base class, settingsFile and loader need folder. The controller
    // stands after the loader, the clock and the window record, so it is destroyed before them.
    QString folder = home.path() + QStringLiteral("/config");
    QString settingsFile = folder + QStringLiteral("/settings.json");
    ConfigLoader loader { folder };
    VirtualClock clock;
    // Shared with the fake window, so a test can read what happened to the window without going
    // through the controller.
    std::shared_ptr<FakeAppWindow::Record> windowRecord = std::make_shared<FakeAppWindow::Record>();
    std::unique_ptr<DictionaryWindowController> controller;
    int saves = 0;
    int beeps = 0;
    std::optional<QString> importChoice;
    std::optional<QString> exportChoice;
    // Set: the settings file does not read, and a change waits for it to be read.
    std::optional<QString> waitsBecause;
    QStringList proposedExportNames;
};

} // namespace

TEST(DictionaryEditorRulesTest, AddAndEditRules)
{
    const DictionaryEntry papaya = word("papaya");
    const DictionaryEntry quillmot = word("Quillmot", "quill mot");
    const QList<DictionaryEntry> list { papaya, quillmot };
    const QString invalid = QStringLiteral("The dictionary file contains an invalid entry.");
    // Words collide without regard to capitals, but within their own kind: a correct word by its
    // preferred text, a misspelling by what was heard. So "Papaya" is refused beside "papaya", the
    // misspelling heard as "papaya" is accepted, and "QUILL MOT" is refused because "quill mot" is
    // already heard as Quillmot.
    const struct {
        const char *what;
        DictionaryEntry submitted;
        // Unset means an add. With an id the entry of that id is left out of the duplicate test,
        // which is why "PAPAYA" may replace "papaya". An id that is not in the list excludes
        // nothing, so the same text is then refused.
        std::optional<QUuid> replacing;
        QString refusal; // empty: accepted
    } cases[] = {
        { "a correct word beside the same word in other capitals", word("Papaya"), {}, invalid },
        { "a misspelling heard as an existing correct word", word("Papaya", "papaya"), {}, {} },
        { "a misspelling heard as an existing one in other capitals", word("Quill", "QUILL MOT"), {}, invalid },
        { "a blank word", word("  ", "something"), {}, invalid },
        { "an edit saved unchanged", quillmot, quillmot.id, {} },
        { "an edit in other capitals", word("PAPAYA"), papaya.id, {} },
        { "an edit onto another entry's key", word("Other", "Quill Mot"), papaya.id, invalid },
        { "an edit of an entry no longer listed is an add", word("PAPAYA"), QUuid::createUuid(), invalid },
    };
    for (const auto &c : cases) {
        // Stays empty when nothing is thrown, which matches the empty refusal of an accepted row.
        // An exception of another type is not caught here and fails the test.
        QString refusal;
        try {
            DictionaryEditorRules::applyingEntry(list, c.submitted, c.replacing);
        } catch (const TranscriptionDictionaryError &error) {
            refusal = error.message();
        }
        EXPECT_EQ(refusal, c.refusal) << c.what;
    }

    // The limit comes before the duplicate test; an edit ignores it.
    const QList<DictionaryEntry> full = numberedWords(30);
    try {
        // This entry also repeats the key of full[1], so both refusals would fit and the message
        // shows which check ran first.
        DictionaryEditorRules::applyingEntry(full, word("Word1", "heard 1"), std::nullopt);
        // Without this line a call that throws nothing would pass unnoticed.
        ADD_FAILURE() << "an add to a full list was accepted";
    } catch (const TranscriptionDictionaryError &error) {
        EXPECT_EQ(error.message(), QString("Dictionary cannot contain more than 30 words."));
    }
    // The submitted entry has an id of its own, yet the result carries the id of the entry it
    // replaces. The surrounding spaces are trimmed, and "heard 1" does not collide with itself.
    const auto edited = DictionaryEditorRules::applyingEntry(full, word(" Changed ", "heard 1"), full[1].id);
    EXPECT_EQ(edited[1], DictionaryEntry(full[1].id, "Changed", QString("heard 1")));

    EXPECT_EQ(DictionaryEditorRules::entryCountLabel(0), QString("0 of 30 words"));
    EXPECT_EQ(DictionaryEditorRules::entryCountLabel(1), QString("1 of 30 words"));
    EXPECT_EQ(DictionaryEditorRules::entryCountLabel(30), QString("30 of 30 words"));
}

TEST_F(DictionaryWindowTest, EveryChangeIsWrittenAtOnceAndAnEditKeepsItsIDAndPlace)
{
    const DictionaryEntry first = word("Quillmot", "quill mot");
    const DictionaryEntry second = word("Papaya");
    make({ first, second });
    EXPECT_EQ(model().entryCountLabel(), QString("2 of 30 words"));

    addThroughSheet(QStringLiteral(" Kubernetes "), QStringLiteral("cooper netties"));
    EXPECT_FALSE(model().sheetVisible());
    EXPECT_FALSE(model().bannerVisible());
    ASSERT_EQ(model().entries().size(), 3);
    const DictionaryEntry added = model().entries().last();
    EXPECT_EQ(added.preferred, QString("Kubernetes"));
    EXPECT_EQ(added.recognized, QString("cooper netties"));
    EXPECT_EQ(storedWords(), model().entries());
    EXPECT_EQ(model().entryCountLabel(), QString("3 of 30 words"));

    // The sheet opens on the word; with the switch turned off the spoken form is not kept.
    model().presentEditSheet(first.id.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(model().sheetIsEditing());
    EXPECT_TRUE(model().draftIsMisspelling());
    EXPECT_EQ(model().draftRecognizedText(), QString("quill mot"));
    EXPECT_EQ(model().sheetSubmitTitle(), QString("Save word"));
    // The recognized text is still in the draft at this point; the switch alone decides that it is
    // dropped, so the stored entry has a preferred text and no spoken form.
    model().setDraftIsMisspelling(false);
    model().setDraftPreferredText(QStringLiteral("Quillmot!"));
    model().submitSheet();
    EXPECT_FALSE(model().sheetVisible());
    EXPECT_EQ(model().entries()[0], DictionaryEntry(first.id, "Quillmot!"));
    EXPECT_EQ(model().entries()[1], second);
    EXPECT_EQ(storedWords(), model().entries());
    // One save for the add and one for the edit; opening the sheet and changing the draft write
    // nothing.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(beeps, 0);
}

TEST_F(DictionaryWindowTest, ARefusedWordKeepsTheSheetShowsWhyAndBeepsOnceForADoubleSubmit)
{
    make({ word("papaya") });
    addThroughSheet(QStringLiteral("Papaya"));
    // The same press arrives a second time (Return in the field and the button's shortcut).
    model().submitSheet();

    EXPECT_TRUE(model().sheetVisible());
    EXPECT_EQ(model().draftPreferredText(), QString("Papaya"));
    EXPECT_EQ(model().bannerTitle(), QString("Could not save word"));
    EXPECT_EQ(model().bannerDetail(), QString("The dictionary file contains an invalid entry."));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(model().entries().size(), 1);
    EXPECT_EQ(storedWords(), std::nullopt) << "nothing was written";

    // Once the user changes the word, a submit is taken again; an accepted add is sent once.
    model().setDraftPreferredText(QStringLiteral("Mango"));
    model().submitSheet();
    model().submitSheet();
    EXPECT_FALSE(model().sheetVisible());
    EXPECT_EQ(model().entries().size(), 2);
    EXPECT_EQ(saves, 1);
}

TEST_F(DictionaryWindowTest, TheSheetDraftDecidesWhatCanBeSubmitted)
{
    make({});
    // Text made of spaces counts as blank. The preferred word is needed in both modes, the
    // recognized form just while the misspelling switch is on, so " Papaya " with an empty spoken
    // field can be submitted but "Kubernetes" with a blank one cannot once the switch is on.
    const struct {
        bool misspelling;
        const char *preferred;
        const char *recognized;
        bool canSubmit;
    } cases[] = {
        { false, "", "", false },
        { false, "   ", "heard", false },
        { false, " Papaya ", "", true },
        { true, "Kubernetes", "  ", false },
        { true, "  ", "cooper netties", false },
        { true, "Kubernetes", "cooper netties", true },
    };
    EXPECT_FALSE(model().canSubmitSheet()) << "no sheet";
    model().presentAddSheet();
    EXPECT_EQ(model().sheetTitle(), QString("Add to dictionary"));
    EXPECT_EQ(model().sheetSubmitTitle(), QString("Add word"));
    for (const auto &c : cases) {
        model().setDraftIsMisspelling(c.misspelling);
        model().setDraftPreferredText(QString::fromUtf8(c.preferred));
        model().setDraftRecognizedText(QString::fromUtf8(c.recognized));
        EXPECT_EQ(model().canSubmitSheet(), c.canSubmit)
            << c.misspelling << " \"" << c.preferred << "\" \"" << c.recognized << "\"";
    }
    // Nothing is sent while the draft cannot be submitted.
    model().setDraftPreferredText(QString());
    model().submitSheet();
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(model().bannerVisible());
}

TEST_F(DictionaryWindowTest, AtThirtyWordsAddingIsRefusedWhileEditingStillWorks)
{
    make(numberedWords(30));
    EXPECT_FALSE(model().canAddEntry());
    EXPECT_EQ(model().entryCountLabel(), QString("30 of 30 words"));

    // The sheet opens and takes the draft even though canAddEntry() is false. The limit is
    // enforced again at the submit, so it does not depend on the view disabling its button.
    addThroughSheet(QStringLiteral("Papaya"));
    EXPECT_EQ(model().bannerTitle(), QString("Could not save word"));
    EXPECT_EQ(model().bannerDetail(), QString("Dictionary cannot contain more than 30 words."));
    EXPECT_TRUE(model().sheetVisible());
    EXPECT_EQ(beeps, 1);

    const DictionaryEntry fifth = model().entries()[4];
    // The refused add still has its sheet open, and this call turns it into an edit. The draft is
    // filled from the entry, so "heard 4" survives although the test changes just the preferred
    // text.
    model().presentEditSheet(fifth);
    model().setDraftPreferredText(QStringLiteral("Fifth"));
    model().submitSheet();
    EXPECT_FALSE(model().sheetVisible());
    ASSERT_TRUE(storedWords());
    EXPECT_EQ(storedWords()->at(4), DictionaryEntry(fifth.id, "Fifth", QString("heard 4")));
}

TEST_F(DictionaryWindowTest, DeleteTakesTwoClicksOnOneRow)
{
    const QList<DictionaryEntry> words = numberedWords(3);
    make(words);
    // Row ids travel as text without braces. The model reports the armed row in the same form, and
    // the comparisons below would fail with the braces that toString() adds by default.
    const QString a = words[0].id.toString(QUuid::WithoutBraces);
    const QString b = words[1].id.toString(QUuid::WithoutBraces);

    model().armDelete(a);
    model().armDelete(b);
    EXPECT_EQ(model().armedDeleteEntryID(), b) << "one row at most is armed";
    model().presentAddSheet();
    EXPECT_EQ(model().armedDeleteEntryID(), QString()) << "opening a sheet disarms";
    model().cancelSheet();

    // Opening the sheet disarmed the row and cancelling does not arm it again, so the first click
    // has to be repeated.
    model().armDelete(b);
    model().deleteEntry(b);
    EXPECT_EQ(model().armedDeleteEntryID(), QString());
    EXPECT_EQ(model().entries(), (QList<DictionaryEntry> { words[0], words[2] }));
    EXPECT_EQ(storedWords(), model().entries());
    EXPECT_EQ(saves, 1);
}

TEST_F(DictionaryWindowTest, ASaveThatFailsChangesNothingAndSaysWhy)
{
    const QList<DictionaryEntry> words { word("Quillmot", "quill mot"), word("Papaya") };
    make(words);
    breakSettingsFolder();

    addThroughSheet(QStringLiteral("Mango"));
    model().submitSheet(); // the same press a second time
    EXPECT_EQ(model().entries(), words);
    EXPECT_TRUE(model().sheetVisible()) << "the sheet keeps what was typed";
    EXPECT_EQ(model().bannerTitle(), QString("Save failed"));
    EXPECT_FALSE(model().bannerDetail().isEmpty());
    EXPECT_EQ(beeps, 1);
    model().cancelSheet();

    const QString papaya = words[1].id.toString(QUuid::WithoutBraces);
    model().armDelete(papaya);
    model().deleteEntry(papaya);
    EXPECT_EQ(model().entries(), words);
    EXPECT_EQ(model().armedDeleteEntryID(), papaya) << "the next click tries again";

    const QString file = home.file(QStringLiteral("import.json"));
    // The file itself is valid, so the import gets as far as saving. That is why the banner reads
    // "Save failed" and not "Import failed".
    writeFile(file, R"({"version": 1, "entries": [{"preferred": "Kiwi"}]})");
    model().importDictionary(file);
    EXPECT_EQ(model().entries(), words);
    EXPECT_EQ(model().bannerTitle(), QString("Save failed"));
    // One beep for the add, whose second press is ignored, one for the delete and one for the
    // import.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(saves, 0);
}

// A change that waits for the settings file (another program is writing it) is no failure: the
// sheet closes, the list shows the word, and the banner says why it is not stored yet, without a
// beep. Stored later, the list is the one stored and the banner goes; failed later, the list is the
// one stored and the banner says why, with a beep.
TEST_F(DictionaryWindowTest, AChangeThatWaitsForTheSettingsFileIsListedAndToldUntilItIsStoredOrFails)
{
    const QList<DictionaryEntry> words { word("Quillmot", "quill mot"), word("Papaya") };
    make(words);
    waitsBecause = QStringLiteral("The settings file cannot be read yet.");
    // The beep counter is not reset between the rows, so the order matters: the row that beeps
    // comes last. Placed first, its beep would still be counted when the next row expects 0.
    const struct {
        const char *name;
        std::optional<QString> failure;
        const char *banner;
        int beeps;
    } cases[] = {
        { "stored then", std::nullopt, "", 0 },
        { "failed then", QStringLiteral("The disk is full."), "Save failed", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        addThroughSheet(QStringLiteral("Mango"));
        EXPECT_FALSE(model().sheetVisible());
        ASSERT_EQ(model().entries().size(), 3);
        EXPECT_EQ(model().entries().last().preferred.toStdString(), "Mango");
        EXPECT_EQ(model().bannerTitle().toStdString(), "Dictionary not saved yet");
        EXPECT_EQ(model().bannerDetail().toStdString(), waitsBecause->toStdString());
        EXPECT_EQ(beeps, 0);

        // The outcome is reported as the list that is really stored: the two original words after
        // a failure, or the three with Mango after success. The model must take over this list in
        // both cases.
        const QList<DictionaryEntry> stored = c.failure ? words : model().entries();
        model().waitingChangeDone(stored, c.failure);
        EXPECT_EQ(model().entries(), stored);
        EXPECT_EQ(model().bannerTitle().toStdString(), c.banner);
        EXPECT_EQ(model().bannerDetail().toStdString(), c.failure.value_or(QString()).toStdString());
        EXPECT_EQ(beeps, c.beeps);
        // Goes back to the two words, so that the next row can add Mango again and find three
        // entries.
        model().setEntries(words);
    }
    EXPECT_EQ(saves, 0);
}

TEST_F(DictionaryWindowTest, ImportMergesIntoTheListOrSaysWhyNot)
{
    const QString file = home.file(QStringLiteral("Downloads/dictionary.json"));
    const QByteArray twoNew
        = R"({"version": 1, "entries": [{"preferred": "Kiwi"}, {"preferred": "Fig", "recognized": "fik"}]})";
    // "HEARD 0" matches the spoken form of Word0 apart from capitals, so that entry is not added a
    // second time and ten words become 11.
    const QByteArray oneCommon
        = R"({"version": 1, "entries": [{"preferred": "Kiwi"}, {"preferred": "W0", "recognized": "HEARD 0"}]})";
    QByteArray overOneMB = R"({"version": 1, "entries": [{"preferred": "Kiwi"}], "padding": ")";
    // The padding alone is as large as the limit, and the JSON around it pushes the file over. The
    // document stays well formed with one good word, so its size is the reason for the refusal.
    overOneMB += QByteArray(DictionaryEditorModel::importFileSizeLimit, 'x') + "\"}";
    // An import is taken whole or not at all: 29 words and two new ones would make 31, and then
    // neither is added.
    const struct {
        const char *what;
        std::optional<QByteArray> contents; // none: no file there
        int startingWords;
        QString title;
        QString detail; // the start of it
    } cases[] = {
        { "two new words into ten", twoNew, 10, "Dictionary imported", "12 words in your dictionary." },
        { "one of them known", oneCommon, 10, "Dictionary imported", "11 words in your dictionary." },
        { "another version", QByteArray(R"({"version": 2, "entries": []})"), 10, "Import failed",
            "Unsupported dictionary file version 2." },
        { "past the limit", twoNew, 29, "Import failed", "Dictionary cannot contain more than 30 words." },
        { "a blank word", QByteArray(R"({"version": 1, "entries": [{"preferred": " "}]})"), 10, "Import failed",
            "The dictionary file contains an invalid entry." },
        { "not JSON", QByteArray("version: 1"), 10, "Import failed",
            "The dictionary file cannot be read: it is not valid JSON" },
        { "over 1 MB", overOneMB, 10, "Import failed", "The file is larger than 1 MB" },
        { "no file", std::nullopt, 10, "Import failed", "The file “dictionary.json” could not be read: " },
    };
    for (const auto &c : cases) {
        QFile::remove(file);
        // Left in place, the file of an earlier successful row would make a later failed import
        // look as if it had written something.
        QFile::remove(settingsFile);
        if (c.contents)
            writeFile(file, *c.contents);
        const QList<DictionaryEntry> before = numberedWords(c.startingWords);
        make(before);
        // make() does not reset the counter, and each row expects its own 0 or 1.
        beeps = 0;
        importChoice = file;
        // Without an argument the path comes from the import dialog callback; the overload with a
        // path, used further down, skips the dialog.
        model().importDictionary();

        EXPECT_EQ(model().bannerTitle(), c.title) << c.what;
        EXPECT_TRUE(model().bannerDetail().startsWith(c.detail))
            << c.what << ": " << model().bannerDetail().toStdString();
        if (c.title == QLatin1String("Import failed")) {
            EXPECT_EQ(model().entries(), before) << c.what;
            EXPECT_EQ(storedWords(), std::nullopt) << c.what;
            EXPECT_EQ(beeps, 1) << c.what;
        } else {
            // The known words keep their ids and their places at the front, so imported words can
            // only follow them.
            for (qsizetype index = 0; index < before.size(); ++index)
                EXPECT_EQ(model().entries()[index].id, before[index].id) << c.what << " keeps the ids";
            EXPECT_EQ(storedWords(), model().entries()) << c.what;
            EXPECT_EQ(beeps, 0) << c.what;
        }
    }

    // A cancelled dialog does nothing; a folder is no file.
    make(numberedWords(2));
    importChoice.reset();
    model().importDictionary();
    EXPECT_FALSE(model().bannerVisible());
    model().importDictionary(home.path());
    EXPECT_EQ(model().bannerTitle(), QString("Import failed"));
    EXPECT_TRUE(model().bannerDetail().endsWith(QString("is a folder, not a dictionary file.")));
    // This holds because the last row of the table removed settings.json and then failed to
    // import. A successful row added at the end would leave a file behind and break this check.
    EXPECT_EQ(storedWords(), std::nullopt);
}

TEST_F(DictionaryWindowTest, ExportWritesTheListWithoutIDsOrNothingWhenCancelled)
{
    make({ word("Quillmot", "quill mot"), word("Papaya") });
    const QString target = home.file(QStringLiteral("Documents/words.json"));

    exportChoice.reset();
    model().exportDictionary();
    EXPECT_EQ(proposedExportNames, QStringList { "dictionary.json" });
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(model().bannerVisible());

    exportChoice = target;
    model().exportDictionary();
    // Compared byte for byte: keys in alphabetical order, four spaces of indentation, a newline at
    // the end, and no "recognized" key for a word without a spoken form.
    EXPECT_EQ(readFile(target), QByteArray(R"({
    "entries": [
        {
            "preferred": "Quillmot",
            "recognized": "quill mot"
        },
        {
            "preferred": "Papaya"
        }
    ],
    "version": 1
}
)"));
    EXPECT_EQ(model().bannerTitle(), QString("Dictionary exported"));
    EXPECT_EQ(model().bannerDetail(), QString("words.json"));

    // Into a folder that does not exist: the reason, a beep, and nothing else written.
    exportChoice = home.path() + QStringLiteral("/missing/words.json");
    model().exportDictionary();
    EXPECT_EQ(model().bannerTitle(), QString("Export failed"));
    EXPECT_FALSE(model().bannerDetail().isEmpty());
    EXPECT_EQ(beeps, 1);
    // An export does not go through onSave, so the settings are not written.
    EXPECT_EQ(saves, 0);
}

TEST_F(DictionaryWindowTest, TheWindowClosesOnEscapeAndTheModelKeepsItsSheetAndBanner)
{
    make({ word("Papaya") });
    controller->showWindow();
    ASSERT_TRUE(controller->window());
    EXPECT_TRUE(controller->window()->isVisible());
    // Differs from the listed "Papaya" in capitals alone, so it is refused and leaves both an open
    // sheet and a banner to carry across the closing.
    addThroughSheet(QStringLiteral("papaya"));
    ASSERT_TRUE(model().bannerVisible());

    // The cast is valid because make() installs a factory that returns a FakeAppWindow.
    auto *fake = static_cast<FakeAppWindow *>(controller->appWindow());
    EXPECT_TRUE(fake->pressEscape());
    EXPECT_FALSE(windowRecord->visible);

    // Reopened with the list the settings hold now.
    const QList<DictionaryEntry> configured { word("Mango") };
    model().setEntries(configured);
    controller->showWindow();
    EXPECT_TRUE(windowRecord->visible);
    EXPECT_EQ(model().entries(), configured);
    EXPECT_TRUE(model().sheetVisible());
    EXPECT_EQ(model().draftPreferredText(), QString("papaya"));
    EXPECT_EQ(model().bannerTitle(), QString("Could not save word"));
    model().dismissBanner();
    EXPECT_FALSE(model().bannerVisible());
}

TEST_F(DictionaryWindowTest, TheRealWindowIsTitledDictionaryAtAFixedSizeWithOnlyACloseButton)
{
    // make() is bypassed because it installs the fake window. No callbacks and no words are set,
    // so this test must not submit, import or export anything.
    DictionaryWindowController::Setup setup;
    setup.makeWindow = &DictionaryWindowController::makeQuickWindow;
    controller = std::make_unique<DictionaryWindowController>(std::move(setup));
    controller->showWindow();
    auto *quick = static_cast<QuickAppWindow *>(controller->appWindow());
    ASSERT_TRUE(quick->quickWindow());
    // Title, size and flags are read once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
    EXPECT_EQ(quick->quickWindow()->title(), QStringLiteral("Dictionary"));
    EXPECT_EQ(quick->quickWindow()->size(), QSize(600, 400));
    EXPECT_EQ(quick->quickWindow()->minimumSize(), QSize(600, 400));
    EXPECT_EQ(quick->quickWindow()->maximumSize(), QSize(600, 400));
    // The mask limits the comparison to the three title bar buttons, so other flags of the window
    // do not matter here.
    EXPECT_EQ(quick->quickWindow()->flags()
            & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
        Qt::WindowCloseButtonHint);

    ASSERT_TRUE(quick->escapeHandler);
    quick->escapeHandler();
    EXPECT_FALSE(controller->isWindowVisible());
}

TEST_F(DictionaryWindowTest, QmlSeesEachWordsColumnsAndFollowsTheList)
{
    make({ word("Papaya"), word("Kubernetes", "cooper netties") });
    // Has to run before the component is compiled, or the import of Quillmot.Windows below would
    // not resolve.
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QQmlComponent component(UiEngine::engine());
    // The shown property joins one text per row, then the count label. It is a binding on the row
    // count and the label, so it is evaluated again when the list changes.
    component.setData(R"(
        import QtQuick
        import Quillmot.Windows
        Column {
            id: root
            required property DictionaryEditorModel model
            readonly property string shown: {
                let texts = []
                for (let i = 0; i < rows.count; ++i)
                    texts.push(rows.itemAt(i).text)
                return texts.join("|") + " / " + model.entryCountLabel
            }
            Repeater {
                id: rows
                model: root.model.entries
                delegate: Text {
                    required property string fromText
                    required property string preferred
                    text: fromText + " > " + preferred
                }
            }
        })",
        QUrl::fromLocalFile(home.file(QStringLiteral("DictionaryColumns.qml"))));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The model is a required property in the QML, so it has to be given at creation. The view is
    // a local of the test and goes away before the controller that owns the model.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(&model()) } }));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("shown").toString(),
        QStringLiteral("\u2014 > Papaya|cooper netties > Kubernetes / 2 of 30 words"));

    // The view is not created again: the new row and the new count have to reach it through the
    // model's change signals. A word without a spoken form shows a dash in the first column.
    addThroughSheet(QStringLiteral("Mango"));
    EXPECT_EQ(view->property("shown").toString(),
        QStringLiteral("\u2014 > Papaya|cooper netties > Kubernetes|\u2014 > Mango / 3 of 30 words"));
}
