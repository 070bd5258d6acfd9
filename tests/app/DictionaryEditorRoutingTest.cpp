// The dictionary editor as the application opens it from Settings and saves it: into settings.json
// and Settings' copy of the document, or, when the save fails, nowhere at all.
#include "app/ControllerFixture.h"

#include "model/ConfigLoader.h"
#include "windows/WindowControllers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

class DictionaryEditorRoutingTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        writeSettings(R"({"askHelperMigrationCompleted": true,
            "dictionary": {"entries": [{"id": "6f1c7c1e-0d7b-4f55-9a51-2f0c6a9d1e01", "preferred": "Papaya"}]}})");
        launch();
        delegate->openSettings();
        delegate->windows.settings->model().editDictionary();
        ASSERT_TRUE(delegate->windows.dictionary);
    }

    DictionaryEditorModel &editor() { return delegate->windows.dictionary->model(); }

    void addWord(const QString &preferred, const QString &recognized)
    {
        editor().presentAddSheet();
        editor().setDraftIsMisspelling(true);
        editor().setDraftPreferredText(preferred);
        editor().setDraftRecognizedText(recognized);
        editor().submitSheet();
    }

    QJsonArray storedEntries() const
    {
        return QJsonDocument::fromJson(readFile(settingsFile()))
            .object()
            .value(QStringLiteral("dictionary"))
            .toObject()
            .value(QStringLiteral("entries"))
            .toArray();
    }

    int beeps() const { return int(sounds->filter(QStringLiteral("load beep.wav")).size()); }
};

} // namespace

TEST_F(DictionaryEditorRoutingTest, AWordIsSavedIntoTheDocumentAndSettingsCopyOfIt)
{
    EXPECT_TRUE(dictionaryWindow->visible);
    EXPECT_FALSE(settingsWindow->visible);

    addWord(QStringLiteral("Kubernetes"), QStringLiteral("cooper netties"));
    EXPECT_FALSE(editor().bannerVisible());
    const QJsonArray stored = storedEntries();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].toObject().value(QStringLiteral("preferred")).toString(), QString("Kubernetes"));
    EXPECT_EQ(delegate->shell.config.dictionary.entries, editor().entries());
    EXPECT_EQ(delegate->windows.settings->model().config().dictionary.entries, editor().entries());

    // Opened again, the editor shows what the document holds, even if it showed something else.
    editor().setEntries({});
    delegate->windows.dictionary->closeWindow();
    delegate->openDictionaryEditor();
    EXPECT_TRUE(dictionaryWindow->visible);
    EXPECT_EQ(editor().entries(), delegate->shell.config.dictionary.entries);
}

TEST_F(DictionaryEditorRoutingTest, AFailedSaveLeavesTheDocumentSettingsAndTheListAsTheyWere)
{
    const AppConfig before = delegate->shell.config;
    const QList<DictionaryEntry> shown = editor().entries();
    // settings.json cannot be replaced while a folder stands in its place.
    ASSERT_TRUE(QFile::remove(settingsFile()));
    ASSERT_TRUE(QDir().mkpath(settingsFile()));

    addWord(QStringLiteral("Kubernetes"), QStringLiteral("cooper netties"));
    EXPECT_EQ(editor().bannerTitle(), QString("Save failed"));
    EXPECT_FALSE(editor().bannerDetail().isEmpty());
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(editor().entries(), shown);
    EXPECT_TRUE(editor().sheetVisible());
    EXPECT_EQ(delegate->shell.config.dictionary, before.dictionary);
    EXPECT_EQ(delegate->windows.settings->model().config().dictionary, before.dictionary);
    EXPECT_GE(logCount(QStringLiteral("dictionary: Save failed: ")), 1);
}

// Another program adds a word to settings.json in the quiet time after one of the editor's saves,
// so the app has not read it yet when the editor saves again: the editor's change goes onto the
// file as it is, and the editor shows the list as stored. A word the editor adds, and one it
// deletes, at such a moment: the other program's word stays either way.
TEST_F(DictionaryEditorRoutingTest, AWordAddedElsewhereBeforeItIsReadStaysBesideTheEditorsChange)
{
    const auto addElsewhere = [this](const QString &word) {
        QJsonObject theirs = QJsonDocument::fromJson(readFile(settingsFile())).object();
        QJsonArray entries = storedEntries();
        entries.append(QJsonObject { { QStringLiteral("preferred"), word } });
        theirs.insert(QStringLiteral("dictionary"), QJsonObject { { QStringLiteral("entries"), entries } });
        writeFile(settingsFile(), QJsonDocument(theirs).toJson());
    };
    const auto stored = [this] {
        QStringList words;
        for (const QJsonValue &entry : storedEntries())
            words << entry.toObject().value(QStringLiteral("preferred")).toString();
        return words.join(QStringLiteral(", ")).toStdString();
    };
    const auto shown = [this] {
        QStringList words;
        for (const DictionaryEntry &entry : editor().entries())
            words << entry.preferred;
        return words.join(QStringLiteral(", ")).toStdString();
    };

    addWord(QStringLiteral("Alpha"), QStringLiteral("al fa"));
    addElsewhere(QStringLiteral("Outsideword"));
    clock.advance(500ms);
    ASSERT_EQ(shown(), "Papaya, Alpha") << "read already: the quiet time after the save is over";
    addWord(QStringLiteral("Beta"), QStringLiteral("bay ta"));
    EXPECT_EQ(stored(), "Papaya, Alpha, Outsideword, Beta");
    EXPECT_EQ(shown(), "Papaya, Alpha, Outsideword, Beta");

    addElsewhere(QStringLiteral("Secondword"));
    clock.advance(500ms);
    const QString alpha = editor().entries()[1].id.toString(QUuid::WithoutBraces);
    editor().armDelete(alpha);
    editor().deleteEntry(alpha);
    EXPECT_EQ(stored(), "Papaya, Outsideword, Beta, Secondword");
    EXPECT_EQ(shown(), "Papaya, Outsideword, Beta, Secondword");
    clock.advance(3s);
    EXPECT_EQ(shown(), "Papaya, Outsideword, Beta, Secondword");
    EXPECT_EQ(delegate->windows.settings->model().dictionarySummary().toStdString(),
        SettingsModel::dictionarySummaryFor(4).toStdString());

    // An import counts the list as stored.
    addWord(QStringLiteral("Gamma"), QStringLiteral("gam ma"));
    addElsewhere(QStringLiteral("Thirdword"));
    const QString file = home.file(QStringLiteral("import.json"));
    writeFile(file, R"({"version": 1, "entries": [{"preferred": "Kiwi"}]})");
    editor().importDictionary(file);
    EXPECT_EQ(stored(), "Papaya, Outsideword, Beta, Secondword, Gamma, Thirdword, Kiwi");
    EXPECT_EQ(shown(), "Papaya, Outsideword, Beta, Secondword, Gamma, Thirdword, Kiwi");
    EXPECT_EQ(editor().bannerDetail().toStdString(), "7 words in your dictionary.");
}

// Another program removes the word whose sheet is open, and the person presses Return: before the
// app read the removal, or after (the list then no longer shows it). Either way the person's text
// is the newer word and is stored; the other words stay as they were.
TEST_F(DictionaryEditorRoutingTest, AWordEditedWhileAnotherProgramDeletesItIsStoredWithThePersonsText)
{
    addWord(QStringLiteral("Kiwi"), QStringLiteral("key wee"));
    const auto words = [this] {
        QStringList words;
        for (const QJsonValue &entry : storedEntries())
            words << entry.toObject().value(QStringLiteral("preferred")).toString();
        return words.join(QStringLiteral(", ")).toStdString();
    };
    const struct {
        const char *name;
        QString edited;
        QString typed;
        bool readBeforeReturn;
        const char *stored;
    } cases[] = {
        { "Return before the removal is read", QStringLiteral("Papaya"), QStringLiteral("Pawpaw"), false,
            "Pawpaw, Kiwi" },
        { "Return after the removal is read", QStringLiteral("Pawpaw"), QStringLiteral("Papaw"), true, "Kiwi, Papaw" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(3s); // the quiet time after the last save is over
        std::optional<DictionaryEntry> word;
        for (const DictionaryEntry &entry : editor().entries()) {
            if (entry.preferred == c.edited)
                word = entry;
        }
        ASSERT_TRUE(word);
        editor().presentEditSheet(*word);
        editor().setDraftPreferredText(c.typed);

        QJsonObject theirs = QJsonDocument::fromJson(readFile(settingsFile())).object();
        QJsonArray entries = storedEntries();
        entries.removeAt(0);
        theirs.insert(QStringLiteral("dictionary"), QJsonObject { { QStringLiteral("entries"), entries } });
        const int before = clock.pendingTimers();
        writeFile(settingsFile(), QJsonDocument(theirs).toJson());
        if (c.readBeforeReturn) {
            ASSERT_TRUE(waitForFileEvent(before));
            clock.advance(500ms);
            ASSERT_EQ(editor().entries().size(), 1) << "the removal was not read";
        }
        editor().submitSheet();
        EXPECT_FALSE(editor().sheetVisible());
        EXPECT_EQ(words(), c.stored);
        EXPECT_EQ(editor().entries(), delegate->shell.config.dictionary.entries);
        EXPECT_EQ(editor().entries().size(), 2);
    }
    // The log of the save that took the removal in says what became of it.
    EXPECT_TRUE(log().contains(QStringLiteral(
        "settings: app save took in an outside edit of the settings file configURL=%1 dictionary: kept “Pawpaw” "
        "(edited here, deleted elsewhere)")
                                   .arg(settingsFile())));
}

// Another program copies a word, id and all, and respells the copy. The copy is a word of its own:
// respelling the original leaves it as it is, and deleting the original deletes only the original.
TEST_F(DictionaryEditorRoutingTest, ACopyAnotherProgramMadeUnderAWordsIDStaysThroughTheWordsEditAndDelete)
{
    const auto words = [this] {
        QStringList words;
        QSet<QString> ids;
        for (const QJsonValue &entry : storedEntries()) {
            words << entry.toObject().value(QStringLiteral("preferred")).toString();
            ids.insert(entry.toObject().value(QStringLiteral("id")).toString());
        }
        EXPECT_EQ(ids.size(), words.size()) << "an id stored twice";
        return words.join(QStringLiteral(", ")).toStdString();
    };
    QJsonObject theirs = QJsonDocument::fromJson(readFile(settingsFile())).object();
    QJsonArray entries = storedEntries();
    QJsonObject copy = entries[0].toObject();
    copy.insert(QStringLiteral("preferred"), QStringLiteral("Papaw"));
    entries.append(copy);
    theirs.insert(QStringLiteral("dictionary"), QJsonObject { { QStringLiteral("entries"), entries } });
    writeFile(settingsFile(), QJsonDocument(theirs).toJson());

    const DictionaryEntry papaya = editor().entries()[0];
    editor().presentEditSheet(papaya);
    editor().setDraftPreferredText(QStringLiteral("Pawpaw"));
    editor().submitSheet();
    EXPECT_EQ(words(), "Pawpaw, Papaw");
    ASSERT_EQ(editor().entries().size(), 2);

    clock.advance(3s);
    editor().armDelete(papaya.id.toString(QUuid::WithoutBraces));
    editor().deleteEntry(papaya.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(words(), "Papaw");
    EXPECT_EQ(editor().entries().size(), 1);
}

// Another program copies a word, id and all, respells the copy and puts it above the word or below
// it; the person then respells the word in the window or deletes it, before the app has read the
// copy or after. The copy stays, with its text under an id of its own, and the person's change goes
// to the word the window showed.
TEST_F(DictionaryEditorRoutingTest, ACopyAnotherProgramPutAboveOrBelowAWordStaysThroughTheWordsEditAndDelete)
{
    const QString papayaID = QStringLiteral("6f1c7c1e-0d7b-4f55-9a51-2f0c6a9d1e01");
    const auto stored = [this] {
        QStringList words;
        QSet<QString> ids;
        for (const QJsonValue &entry : storedEntries()) {
            words << entry.toObject().value(QStringLiteral("preferred")).toString();
            ids.insert(entry.toObject().value(QStringLiteral("id")).toString());
        }
        return (words.join(QStringLiteral(", ")) + (ids.size() == words.size() ? QString() : " (an id twice)"))
            .toStdString();
    };
    const struct {
        const char *name;
        bool copyAbove;
        bool readFirst;
        bool deleted;
        const char *stored;
    } cases[] = {
        { "above, read first, respelled", true, true, false, "Papaw, Pawpaw" },
        { "above, not read yet, respelled", true, false, false, "Papaw, Pawpaw" },
        { "above, read first, deleted", true, true, true, "Papaw" },
        { "above, not read yet, deleted", true, false, true, "Papaw" },
        { "below, read first, respelled", false, true, false, "Pawpaw, Papaw" },
        { "below, not read yet, deleted", false, false, true, "Papaw" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the one word, as read.
        clock.advance(3s);
        int before = clock.pendingTimers();
        const QJsonObject original { { QStringLiteral("id"), papayaID }, { QStringLiteral("preferred"), "Papaya" } };
        editOutside(settingsFile(),
            QJsonDocument(QJsonObject { { QStringLiteral("askHelperMigrationCompleted"), true },
                              { QStringLiteral("dictionary"),
                                  QJsonObject { { QStringLiteral("entries"), QJsonArray { original } } } } })
                .toJson());
        ASSERT_TRUE(waitForFileEvent(before));
        clock.advance(3s);
        ASSERT_EQ(editor().entries().size(), 1);
        const DictionaryEntry papaya = editor().entries()[0];
        if (c.deleted) {
            editor().armDelete(papayaID);
        } else {
            editor().presentEditSheet(papaya);
            editor().setDraftPreferredText(QStringLiteral("Pawpaw"));
        }

        QJsonObject copy = original;
        copy.insert(QStringLiteral("preferred"), QStringLiteral("Papaw"));
        before = clock.pendingTimers();
        editOutside(settingsFile(),
            QJsonDocument(
                QJsonObject { { QStringLiteral("askHelperMigrationCompleted"), true },
                    { QStringLiteral("dictionary"),
                        QJsonObject { { QStringLiteral("entries"),
                            c.copyAbove ? QJsonArray { copy, original } : QJsonArray { original, copy } } } } })
                .toJson());
        if (c.readFirst) {
            ASSERT_TRUE(waitForFileEvent(before));
            clock.advance(500ms);
            ASSERT_EQ(editor().entries().size(), 2) << "the copy was not read";
            EXPECT_EQ(editor().armedDeleteEntryID(), c.deleted ? papayaID : QString());
        }
        if (c.deleted)
            editor().deleteEntry(papayaID);
        else
            editor().submitSheet();
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(editor().entries(), delegate->shell.config.dictionary.entries);
    }
}

// Another program writes settings.json in place and is half way through it when the person adds a
// word. The save is refused, and the word waits, listed, with the window saying so; once the file
// reads, the word goes onto it beside the other program's write and the window says no more. The
// same when the window was closed meanwhile; a file that stays half written is set aside after
// the settle and the word goes onto the settings last read; and a quit during the pause waits for
// the file, as long as the running app would.
TEST_F(DictionaryEditorRoutingTest, AWordAddedWhileAnotherProgramIsHalfWayThroughTheSettingsFileIsSavedOntoIt)
{
    const auto theirs = [](int dismissAfter) {
        return QStringLiteral(R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": %1,
            "dictionary": {"entries": [{"id": "6f1c7c1e-0d7b-4f55-9a51-2f0c6a9d1e01", "preferred": "Papaya"},
            {"id": "0b7c2a9e-5d41-4f3a-8e6b-1c2d3e4f5a6b", "preferred": "Theirs"}]}})")
            .arg(dismissAfter)
            .toUtf8();
    };
    const auto words = [this] {
        QStringList words;
        for (const QJsonValue &entry : storedEntries())
            words << entry.toObject().value(QStringLiteral("preferred")).toString();
        return words.join(QStringLiteral(", ")).toStdString();
    };
    const auto dismissAfter = [this] {
        return QJsonDocument::fromJson(readFile(settingsFile()))
            .object()
            .value(QStringLiteral("statusAutoDismissSeconds"))
            .toInt();
    };
    enum class Then { finished, finishedWithTheWindowClosed, neverFinished, quit };
    const struct {
        const char *name;
        Then then;
        QString word;
        int dismissAfter; // what the other program writes
        const char *stored;
        int storedDismissAfter;
    } cases[] = {
        { "finished 0.5 s later", Then::finished, QStringLiteral("Kiwi"), 8, "Papaya, Theirs, Kiwi", 8 },
        // The other program's file has no Kiwi: it removed it.
        { "finished once the window closed", Then::finishedWithTheWindowClosed, QStringLiteral("Mango"), 9,
            "Papaya, Theirs, Mango", 9 },
        // Set aside: the word goes onto the settings last read, the second case's.
        { "never finished", Then::neverFinished, QStringLiteral("Lime"), 10, "Papaya, Theirs, Mango, Lime", 9 },
        // Last: nothing runs after the quit.
        { "the app quits before it is finished", Then::quit, QStringLiteral("Guava"), 11, "Papaya, Theirs, Guava", 11 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(3s);
        if (!delegate->windows.dictionary->isWindowVisible())
            delegate->openDictionaryEditor();
        const QByteArray finished = theirs(c.dismissAfter);
        const QByteArray half = finished.left(finished.size() / 2);
        ASSERT_TRUE(writeSettingsHalfWay(finished));

        addWord(c.word, c.word.toLower());
        EXPECT_FALSE(editor().sheetVisible());
        EXPECT_EQ(editor().entries().last().preferred.toStdString(), c.word.toStdString());
        EXPECT_EQ(editor().bannerTitle().toStdString(), "Dictionary not saved yet");
        EXPECT_TRUE(editor().bannerDetail().endsWith(QStringLiteral("then saves your change onto it.")))
            << editor().bannerDetail().toStdString();
        EXPECT_EQ(readFile(settingsFile()), half);

        switch (c.then) {
        case Then::finishedWithTheWindowClosed:
            delegate->windows.dictionary->closeWindow();
            [[fallthrough]];
        case Then::finished:
            ASSERT_TRUE(finishSettingsAfterAPause(finished));
            clock.advance(3s);
            break;
        case Then::neverFinished:
            clock.advance(3s);
            EXPECT_EQ(readFile(configFolder() + QStringLiteral("/invalid.settings.json")), half);
            break;
        case Then::quit:
            quitWhileSettingsAreFinishedAtPause(finished, 2);
            EXPECT_EQ(pausesAtQuit, QList<std::chrono::milliseconds>(2, ConfigLoader::invalidSettingsSettle));
            break;
        }
        EXPECT_EQ(words(), c.stored);
        EXPECT_EQ(dismissAfter(), c.storedDismissAfter);
        if (c.then == Then::quit)
            continue;
        EXPECT_EQ(editor().entries(), delegate->shell.config.dictionary.entries);
        EXPECT_FALSE(editor().bannerVisible()) << editor().bannerTitle().toStdString();
        EXPECT_EQ(beeps(), 0);
    }
}

// While another program is half way through writing settings.json (a word of its own in what it
// writes), the person adds a word, which waits, and then changes their mind about it before the
// file reads: deletes it, respells it, or adds another beside it. Once the file reads it holds what
// the window showed then, the other program's word beside it.
TEST_F(DictionaryEditorRoutingTest, AChangeMadeWhileAWordWaitsForTheSettingsFileIsMadeOnTopOfIt)
{
    const auto words = [](const QList<DictionaryEntry> &entries) {
        QStringList words;
        for (const DictionaryEntry &entry : entries)
            words << entry.preferred;
        return words.join(QStringLiteral(", ")).toStdString();
    };
    const auto stored
        = [this, &words] { return words(AppConfig::fromJsonData(readFile(settingsFile())).dictionary.entries); };
    const auto idOf = [this](const QString &word) {
        for (const DictionaryEntry &entry : editor().entries()) {
            if (entry.preferred == word)
                return entry.id.toString(QUuid::WithoutBraces);
        }
        return QString();
    };
    const struct {
        const char *name;
        QString word; // added first
        std::function<void()> thenChange;
        const char *stored; // once the file reads, as the window then shows it
    } cases[] = {
        { "deleted again", QStringLiteral("Reo1"),
            [&] {
                editor().armDelete(idOf(QStringLiteral("Reo1")));
                editor().deleteEntry(idOf(QStringLiteral("Reo1")));
            },
            "Papaya, Theirs1" },
        { "respelled", QStringLiteral("Reo2"),
            [&] {
                editor().presentEditSheet(idOf(QStringLiteral("Reo2")));
                editor().setDraftPreferredText(QStringLiteral("Reo2x"));
                editor().submitSheet();
            },
            "Papaya, Theirs1, Theirs2, Reo2x" },
        { "another word beside it", QStringLiteral("Reo3"),
            [&] { addWord(QStringLiteral("Reo4"), QStringLiteral("ray oh four")); },
            "Papaya, Theirs1, Theirs2, Reo2x, Theirs3, Reo3, Reo4" },
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(3s);
        QJsonObject theirs = QJsonDocument::fromJson(readFile(settingsFile())).object();
        QJsonArray entries = storedEntries();
        entries.append(QJsonObject { { QStringLiteral("preferred"), QStringLiteral("Theirs%1").arg(++round) } });
        theirs.insert(QStringLiteral("dictionary"), QJsonObject { { QStringLiteral("entries"), entries } });
        const QByteArray finished = QJsonDocument(theirs).toJson();
        ASSERT_TRUE(writeSettingsHalfWay(finished));

        addWord(c.word, c.word.toLower());
        ASSERT_EQ(editor().bannerTitle().toStdString(), "Dictionary not saved yet");
        c.thenChange();
        EXPECT_EQ(editor().bannerTitle().toStdString(), "Dictionary not saved yet");
        ASSERT_TRUE(finishSettingsAfterAPause(finished));
        clock.advance(3s);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(words(editor().entries()), c.stored);
        EXPECT_FALSE(editor().bannerVisible()) << editor().bannerTitle().toStdString();
    }
}
