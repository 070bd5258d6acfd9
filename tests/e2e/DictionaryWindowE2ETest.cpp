// The dictionary window of the real binary on the test desktop: Settings' "Edit dictionary"
// opens it at its fixed size; a misspelling added there with the keyboard alone is in
// settings.json at once and corrects the next dictation pasted into a GTK field; a row's delete
// takes two clicks; a word is deleted with the keyboard alone, as a screen reader follows it; the
// words another program adds or deletes meanwhile are merged with the window's. Run inside the
// test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "e2e/support/WriterPausingHalfWay.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

using namespace quillmot;
using namespace quillmot::test;

namespace {

constexpr unsigned int dictionaryE2ERightControl = 105;

QString dictionaryE2EWindow(const QString &pattern)
{
    return xdotoolOutput(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern })
        .section(QLatin1Char('\n'), 0, 0);
}

QSize dictionaryE2EWindowSize(const QString &window)
{
    const auto match = QRegularExpression(QStringLiteral(R"(Geometry: (\d+)x(\d+))"))
                           .match(xdotoolOutput({ QStringLiteral("getwindowgeometry"), window }));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// Where things are, in the windows' own coordinates (measured on the test desktop's fonts): the
// Settings sidebar's Dictionary row and, with its section at the top of the page, the section's
// "Edit dictionary" button; in the dictionary window, the first row's delete button.
const QPoint settingsDictionaryRow(60, 12 + 34 * 2 + 14);
const QPoint editDictionaryButton(740, 112);
const QPoint firstRowDelete(552, 222);

class DictionaryWindowE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop() || qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
    }
    void TearDown() override
    {
        microphone.stop();
        fakeKeycode(dictionaryE2ERightControl, false);
        if (HasFailure() && app)
            printLogTail(app->log(), 60);
        app.reset();
    }

    // The app with three dictionary words and a dictation helper on right Ctrl (no countdown).
    void launch()
    {
        app = std::make_unique<ApplicationUnderTest>(home.documents());
        writeFile(app->configFolder() + QStringLiteral("/settings.json"),
            R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0},
                "dictionary": {"entries": [
                    {"preferred": "Quillmot", "recognized": "quill mot"},
                    {"preferred": "Papaya"},
                    {"preferred": "OpenAI", "recognized": "open a i"}]}})");
        writeFile(app->configFolder() + QStringLiteral("/helpers/voice.md"),
            "---\nname: Dictate\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
            "holdKey: right_control\norder: 1\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
        app->start(server.url());
        ASSERT_TRUE(app->waitUntilReady());
        ASSERT_TRUE(waitUntil([&] { return app->log().contains(QStringLiteral("status dismiss reset")); }, 10000));
    }

    // Launched, with the dictionary window opened from Settings in front; its id in `window`.
    void launchWithTheDictionaryInFront(QString &window)
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        window = openDictionaryFromSettings();
        ASSERT_FALSE(window.isEmpty()) << "\"Edit dictionary\" did not open the dictionary window";
        keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    }

    // Settings from the tray menu's "Settings" row, then its Dictionary section's button; the
    // dictionary window's id, empty when it did not show.
    QString openDictionaryFromSettings()
    {
        std::optional<QRect> icon;
        if (!waitUntil(
                [&] {
                    icon = dockedIconGeometry();
                    return icon && icon->x() >= 0 && icon->y() >= 0;
                },
                15000))
            return {};
        const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
        const qsizetype before = app->log().count(rebuilt);
        keys({ QStringLiteral("mousemove"), QString::number(icon->center().x()), QString::number(icon->center().y()),
            QStringLiteral("click"), QStringLiteral("3") });
        if (!waitUntil([&] { return app->log().count(rebuilt) > before; }, 5000))
            return {};
        QTest::qWait(300);
        // "Settings" is the row above the separator over "Quit Quillmot".
        keys({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return") });
        QString settings;
        if (!waitUntil(
                [&] {
                    settings = dictionaryE2EWindow(QStringLiteral("^Quillmot Settings$"));
                    return !settings.isEmpty();
                },
                10000))
            return {};
        keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), settings });
        clickInWindow(settings, settingsDictionaryRow);
        QTest::qWait(500);
        clickInWindow(settings, editDictionaryButton);
        QString dictionary;
        waitUntil(
            [&] {
                dictionary = dictionaryE2EWindow(QStringLiteral("^Dictionary$"));
                return !dictionary.isEmpty();
            },
            10000);
        return dictionary;
    }

    // The dictionary as settings.json holds it now: "recognized → preferred" (or the word alone).
    // The dictionary's entries in settings.json as it is on the disk.
    QJsonArray storedEntries() const
    {
        const QJsonObject document
            = QJsonDocument::fromJson(readFile(app->configFolder() + QStringLiteral("/settings.json"))).object();
        return document.value(QStringLiteral("dictionary")).toObject().value(QStringLiteral("entries")).toArray();
    }

    QStringList storedWords() const
    {
        QStringList words;
        for (const QJsonValue &value : storedEntries()) {
            const QJsonObject entry = value.toObject();
            const QString recognized = entry.value(QStringLiteral("recognized")).toString();
            const QString preferred = entry.value(QStringLiteral("preferred")).toString();
            words << (recognized.isEmpty() ? preferred : recognized + QStringLiteral(" → ") + preferred);
        }
        return words;
    }

    // Until the bus names `name` focused in the dictionary window; `focused` keeps what it named
    // last, for the message.
    bool focusReaches(const QString &name)
    {
        return waitUntil(
            [&] {
                focused = accessibleFocusedName(app->process().processId(), QStringLiteral("Dictionary"));
                return focused == name;
            },
            5000);
    }

    // From the word's row, Tab twice to its Delete button and Return: the button then asks for the
    // second press, which deletes.
    void armDeleteFromTheRowOf(const QString &word)
    {
        const qint64 pid = app->process().processId();
        ASSERT_TRUE(waitUntil([&] { return accessibleFocus(pid, QStringLiteral("Dictionary"), word); }, 2000))
            << "the window does not list " << word.toStdString();
        keys({ QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab") });
        ASSERT_TRUE(focusReaches(QStringLiteral("Delete word")))
            << focused.value_or(QStringLiteral("(none)")).toStdString();
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        ASSERT_TRUE(focusReaches(QStringLiteral("Click again to delete")))
            << focused.value_or(QStringLiteral("(none)")).toStdString();
    }

    // Another program's change of the dictionary's words in settings.json, written beside the file
    // and renamed over it, as editors save.
    void changeWordsElsewhere(const std::function<void(QJsonArray &entries)> &change)
    {
        const QString settings = app->configFolder() + QStringLiteral("/settings.json");
        QJsonObject theirs = QJsonDocument::fromJson(readFile(settings)).object();
        QJsonObject dictionary = theirs.value(QStringLiteral("dictionary")).toObject();
        QJsonArray entries = dictionary.value(QStringLiteral("entries")).toArray();
        change(entries);
        dictionary.insert(QStringLiteral("entries"), entries);
        theirs.insert(QStringLiteral("dictionary"), dictionary);
        QSaveFile edit(settings);
        ASSERT_TRUE(edit.open(QIODevice::WriteOnly));
        edit.write(QJsonDocument(theirs).toJson());
        ASSERT_TRUE(edit.commit());
    }

    void picture(const QString &window, const char *name)
    {
        QProcess::execute(QStringLiteral("import"),
            { QStringLiteral("-window"), window, testBuildPath(QLatin1String(name) + QStringLiteral(".png")) });
    }

    FakeOpenAIServer server;
    SpeakingMicrophone microphone { home.path() };
    std::unique_ptr<ApplicationUnderTest> app;
    std::optional<QString> focused;
};

} // namespace

TEST_F(DictionaryWindowE2ETest, AWordAddedWithTheKeyboardCorrectsTheNextDictationAndADeleteTakesTwoClicks)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    QString window = openDictionaryFromSettings();
    ASSERT_FALSE(window.isEmpty()) << "\"Edit dictionary\" did not open the dictionary window";
    EXPECT_EQ(dictionaryE2EWindowSize(window), QSize(600, 400));

    // The keyboard alone: Space on "Add word" (where the window starts), Shift+Tab to the
    // "Misspelling" switch and Space, which moves the caret to "From"; Tab to "To"; Return.
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    QTest::qWait(300);
    keys({ QStringLiteral("key"), QStringLiteral("space") });
    QTest::qWait(400);
    keys({ QStringLiteral("key"), QStringLiteral("shift+Tab"), QStringLiteral("space") });
    QTest::qWait(300);
    keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("cooper netties") });
    keys({ QStringLiteral("key"), QStringLiteral("Tab") });
    keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Kubernetes") });
    picture(window, "dictionary-sheet");
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    const QStringList added { QStringLiteral("quill mot → Quillmot"), QStringLiteral("Papaya"),
        QStringLiteral("open a i → OpenAI"), QStringLiteral("cooper netties → Kubernetes") };
    ASSERT_TRUE(waitUntil([&] { return storedWords() == added; }, 5000)) << storedWords().join(", ").toStdString();
    picture(window, "dictionary-list");

    // Escape closes the window; the next dictation, in another program, uses the new word.
    keys({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return dictionaryE2EWindow(QStringLiteral("^Dictionary$")).isEmpty(); }, 5000));
    TargetApplication field({ QString(), -1, 0, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("Please deploy the new build to cooper netties.")));
    // The speech ends before the key is let go: what the microphone says after the recording
    // would wait in its pipe and be heard by the next test's recording.
    microphone.start(3.0);
    pump(300);
    fakeKeycode(dictionaryE2ERightControl, true);
    pump(3000);
    fakeKeycode(dictionaryE2ERightControl, false);
    EXPECT_TRUE(field.waitForText(QStringLiteral("Please deploy the new build to Kubernetes."), 20000))
        << field.text().toStdString();

    // Opened again: the first click on a row's delete only arms it, the second deletes.
    window = openDictionaryFromSettings();
    ASSERT_FALSE(window.isEmpty()) << "the dictionary window did not open again";
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    // The row's controls show once the pointer is over it.
    keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(firstRowDelete.x()),
        QString::number(firstRowDelete.y()) });
    QTest::qWait(300);
    clickInWindow(window, firstRowDelete);
    QTest::qWait(500);
    picture(window, "dictionary-armed");
    EXPECT_EQ(storedWords(), added) << "one click deleted the word";
    clickInWindow(window, firstRowDelete);
    const QStringList remaining = added.mid(1);
    EXPECT_TRUE(waitUntil([&] { return storedWords() == remaining; }, 5000)) << storedWords().join(", ").toStdString();
    picture(window, "dictionary-deleted");
}

// Without the mouse: Tab from "Add word" past Import… and Export… into the list, Down to the second
// word, Tab to its "Delete word" and Return twice (the first only arms it). The focus the reader
// follows is on the bus at each step, and each word's row can be focused and pressed there.
TEST_F(DictionaryWindowE2ETest, AWordIsDeletedWithTheKeyboardAlone)
{
    QString window;
    ASSERT_NO_FATAL_FAILURE(launchWithTheDictionaryInFront(window));
    const qint64 pid = app->process().processId();
    ASSERT_TRUE(focusReaches(QStringLiteral("Add word"))) << focused.value_or(QStringLiteral("(none)")).toStdString();

    keys({ QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab") });
    ASSERT_TRUE(focusReaches(QStringLiteral("quill mot to Quillmot")))
        << focused.value_or(QStringLiteral("(none)")).toStdString();
    // A word's row is on the bus as what the keyboard makes it: something to focus and to press.
    int rows = 0;
    for (const AccessibleElement &element : accessibleElements(pid, QStringLiteral("Dictionary"))) {
        if (element.role != QStringLiteral("list item"))
            continue;
        ++rows;
        EXPECT_TRUE(element.focusable) << element.name.toStdString();
        EXPECT_TRUE(element.actions.contains(QStringLiteral("Press"), Qt::CaseInsensitive))
            << element.name.toStdString() << ": " << element.actions.join(u' ').toStdString();
    }
    EXPECT_EQ(rows, 3);
    keys({ QStringLiteral("key"), QStringLiteral("Down") });
    ASSERT_TRUE(focusReaches(QStringLiteral("Papaya"))) << focused.value_or(QStringLiteral("(none)")).toStdString();
    keys({ QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab") });
    ASSERT_TRUE(focusReaches(QStringLiteral("Delete word")))
        << focused.value_or(QStringLiteral("(none)")).toStdString();
    picture(window, "dictionary-keyboard-delete");

    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(focusReaches(QStringLiteral("Click again to delete")))
        << focused.value_or(QStringLiteral("(none)")).toStdString();
    const QStringList words { QStringLiteral("quill mot → Quillmot"), QStringLiteral("Papaya"),
        QStringLiteral("open a i → OpenAI") };
    EXPECT_EQ(storedWords(), words) << "the first Return deleted the word";
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    const QStringList remaining { words[0], words[2] };
    EXPECT_TRUE(waitUntil([&] { return storedWords() == remaining; }, 5000)) << storedWords().join(", ").toStdString();
    // The keyboard stays in the list, on the word that took the deleted one's place.
    EXPECT_TRUE(focusReaches(QStringLiteral("open a i to OpenAI")))
        << focused.value_or(QStringLiteral("(none)")).toStdString();

    // A screen reader's press on a word edits it, as Return does.
    ASSERT_TRUE(accessiblePress(pid, QStringLiteral("Dictionary"), QStringLiteral("open a i to OpenAI")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return accessibleTexts(pid, QStringLiteral("Dictionary")).contains(QStringLiteral("Edit dictionary word"));
        },
        5000))
        << accessibleTexts(pid, QStringLiteral("Dictionary")).join(QStringLiteral(" | ")).toStdString();
}

// Another program adds a word to settings.json (written beside and renamed over it, as editors
// save) a moment after the window saved one, just before the window's next change: a word typed
// in the sheet and Return, then a word deleted. Each time the window's change goes onto the file
// as the other program left it: its word stays, the window's word is added, the deleted one stays
// deleted, and the window shows the list as stored.
TEST_F(DictionaryWindowE2ETest, AWordAddedElsewhereStaysBesideTheWordsTheWindowAddsAndDeletes)
{
    QString window;
    ASSERT_NO_FATAL_FAILURE(launchWithTheDictionaryInFront(window));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Dictionary");
    const auto addElsewhere = [&](const QString &word) {
        changeWordsElsewhere([&](QJsonArray &entries) {
            entries.append(QJsonObject { { QStringLiteral("preferred"), word } });
        });
    };
    const auto typeInSheet = [&](const QString &word) {
        ASSERT_TRUE(accessiblePress(pid, title, QStringLiteral("Add word")));
        ASSERT_TRUE(focusReaches(QStringLiteral("Desired word")))
            << focused.value_or(QStringLiteral("(none)")).toStdString();
        keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), word });
    };
    const auto windowShows = [&](const QString &text) {
        return waitUntil([&] { return accessibleTexts(pid, title).contains(text); }, 5000);
    };
    QStringList words { QStringLiteral("quill mot → Quillmot"), QStringLiteral("Papaya"),
        QStringLiteral("open a i → OpenAI") };

    typeInSheet(QStringLiteral("Alpha"));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    words << QStringLiteral("Alpha");
    ASSERT_TRUE(waitUntil([&] { return storedWords() == words; }, 5000)) << storedWords().join(", ").toStdString();

    typeInSheet(QStringLiteral("Beta"));
    ASSERT_NO_FATAL_FAILURE(addElsewhere(QStringLiteral("Outsideword")));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    words << QStringLiteral("Outsideword") << QStringLiteral("Beta");
    EXPECT_TRUE(waitUntil([&] { return storedWords() == words; }, 5000)) << storedWords().join(", ").toStdString();
    EXPECT_TRUE(windowShows(QStringLiteral("6 of 30 words")))
        << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();

    ASSERT_NO_FATAL_FAILURE(armDeleteFromTheRowOf(QStringLiteral("Alpha")));
    ASSERT_NO_FATAL_FAILURE(addElsewhere(QStringLiteral("Secondword")));
    keys({ QStringLiteral("key"), QStringLiteral("Return") });
    words.removeAll(QStringLiteral("Alpha"));
    words << QStringLiteral("Secondword");
    EXPECT_TRUE(waitUntil([&] { return storedWords() == words; }, 5000)) << storedWords().join(", ").toStdString();
    EXPECT_TRUE(windowShows(QStringLiteral("6 of 30 words")))
        << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(accessibleTexts(pid, title).contains(QStringLiteral("Secondword")));
}

// Another program removes a word from settings.json (written beside and renamed over it) while the
// word's sheet is open with the person's change, and the person presses Return: at once, before
// the app has read the removal, or a second and a half later, when it has. Either way the word is
// in settings.json with the person's text, and the window lists it.
TEST_F(DictionaryWindowE2ETest, AWordEditedWhileAnotherProgramDeletesItIsStoredWithThePersonsText)
{
    QString window;
    ASSERT_NO_FATAL_FAILURE(launchWithTheDictionaryInFront(window));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Dictionary");
    const auto removeElsewhere = [&](const QString &word) {
        changeWordsElsewhere([&](QJsonArray &entries) {
            QJsonArray kept;
            for (const QJsonValue &entry : entries) {
                if (entry.toObject().value(QStringLiteral("preferred")).toString() != word)
                    kept.append(entry);
            }
            entries = kept;
        });
    };
    const struct {
        const char *name;
        QString word;
        QString typed;
        int returnAfterMs;
        QStringList stored;
    } cases[] = {
        { "Return at once", QStringLiteral("Papaya"), QStringLiteral("Pawpaw"), 0,
            { QStringLiteral("quill mot → Quillmot"), QStringLiteral("Pawpaw"), QStringLiteral("open a i → OpenAI") } },
        { "Return once the removal is read", QStringLiteral("Pawpaw"), QStringLiteral("Papaw"), 1500,
            { QStringLiteral("quill mot → Quillmot"), QStringLiteral("open a i → OpenAI"), QStringLiteral("Papaw") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pump(1500); // whatever an earlier save made the app read is read
        ASSERT_TRUE(accessiblePress(pid, title, c.word));
        ASSERT_TRUE(focusReaches(QStringLiteral("Desired word")))
            << focused.value_or(QStringLiteral("(none)")).toStdString();
        keys({ QStringLiteral("key"), QStringLiteral("ctrl+a") });
        keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), c.typed });
        ASSERT_NO_FATAL_FAILURE(removeElsewhere(c.word));
        if (c.returnAfterMs > 0)
            pump(c.returnAfterMs);
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        EXPECT_TRUE(waitUntil([&] { return storedWords() == c.stored; }, 5000))
            << storedWords().join(", ").toStdString();
        EXPECT_TRUE(waitUntil([&] { return accessibleTexts(pid, title).contains(c.typed); }, 5000))
            << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
    }
}

// Another program copies a word, id and all, respells the copy and puts it above the word in
// settings.json (written beside and renamed over it), while the person has the word's sheet open
// with a new spelling, or its delete armed. The person presses Return at once, before the app has
// read the copy, or a second and a half later, when the list shows it (the word's delete still the
// armed one). Either way the copy stays, under an id of its own, and the person's change goes to the
// word they chose.
TEST_F(DictionaryWindowE2ETest, ACopyAnotherProgramPutsAboveAWordStaysWhenTheWordIsEditedOrDeleted)
{
    QString window;
    ASSERT_NO_FATAL_FAILURE(launchWithTheDictionaryInFront(window));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Dictionary");
    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    const QJsonObject quillmot { { QStringLiteral("id"), QStringLiteral("00000000-0000-0000-0000-000000000011") },
        { QStringLiteral("preferred"), QStringLiteral("Quillmot") },
        { QStringLiteral("recognized"), QStringLiteral("quill mot") } };
    const QJsonObject papaya { { QStringLiteral("id"), QStringLiteral("6f1c7c1e-0d7b-4f55-9a51-2f0c6a9d1e01") },
        { QStringLiteral("preferred"), QStringLiteral("Papaya") } };
    const QJsonObject openAI { { QStringLiteral("id"), QStringLiteral("0b7c2a9e-5d41-4f3a-8e6b-1c2d3e4f5a6b") },
        { QStringLiteral("preferred"), QStringLiteral("OpenAI") },
        { QStringLiteral("recognized"), QStringLiteral("open a i") } };
    QJsonObject copy = papaya;
    copy.insert(QStringLiteral("preferred"), QStringLiteral("PapayaCopy"));
    const auto distinctIDs = [&] {
        QSet<QString> ids;
        const QJsonArray entries = storedEntries();
        for (const QJsonValue &entry : entries)
            ids.insert(entry.toObject().value(QStringLiteral("id")).toString());
        return ids.size() == entries.size();
    };
    const struct {
        const char *name;
        bool deleted;
        int returnAfterMs;
        QStringList stored;
    } cases[] = {
        { "respelled, Return at once", false, 0,
            { QStringLiteral("quill mot → Quillmot"), QStringLiteral("PapayaCopy"), QStringLiteral("Pawpaw"),
                QStringLiteral("open a i → OpenAI") } },
        { "respelled, Return once the copy is read", false, 1500,
            { QStringLiteral("quill mot → Quillmot"), QStringLiteral("PapayaCopy"), QStringLiteral("Pawpaw"),
                QStringLiteral("open a i → OpenAI") } },
        { "deleted, Return at once", true, 0,
            { QStringLiteral("quill mot → Quillmot"), QStringLiteral("PapayaCopy"),
                QStringLiteral("open a i → OpenAI") } },
        { "deleted, Return once the copy is read", true, 1500,
            { QStringLiteral("quill mot → Quillmot"), QStringLiteral("PapayaCopy"),
                QStringLiteral("open a i → OpenAI") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the three words, as another program saves them, ids and all.
        ASSERT_NO_FATAL_FAILURE(changeWordsElsewhere([&](QJsonArray &entries) {
            entries = QJsonArray { quillmot, papaya, openAI };
        }));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList shown = accessibleTexts(pid, title);
                return shown.contains(QStringLiteral("3 of 30 words")) && shown.contains(QStringLiteral("Papaya"))
                    && !shown.contains(QStringLiteral("PapayaCopy"));
            },
            8000))
            << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
        pump(1500); // whatever the app read is read, and the quiet time after its saves is over
        if (c.deleted) {
            ASSERT_NO_FATAL_FAILURE(armDeleteFromTheRowOf(QStringLiteral("Papaya")));
        } else {
            ASSERT_TRUE(accessiblePress(pid, title, QStringLiteral("Papaya")));
            ASSERT_TRUE(focusReaches(QStringLiteral("Desired word")))
                << focused.value_or(QStringLiteral("(none)")).toStdString();
            keys({ QStringLiteral("key"), QStringLiteral("ctrl+a") });
            keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Pawpaw") });
        }
        ASSERT_NO_FATAL_FAILURE(changeWordsElsewhere([&](QJsonArray &entries) {
            entries = QJsonArray { quillmot, copy, papaya, openAI };
        }));
        if (c.returnAfterMs > 0) {
            pump(c.returnAfterMs);
            ASSERT_TRUE(accessibleTexts(pid, title).contains(QStringLiteral("4 of 30 words")))
                << "the copy was not read: " << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
        }
        if (c.deleted && c.returnAfterMs > 0) {
            // The list was laid out anew with the copy, the keyboard with it: back to the word's
            // delete, which is still the armed one.
            ASSERT_TRUE(accessibleFocus(pid, title, QStringLiteral("Papaya")));
            keys({ QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab") });
            EXPECT_TRUE(focusReaches(QStringLiteral("Click again to delete")))
                << focused.value_or(QStringLiteral("(none)")).toStdString();
        }
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        EXPECT_TRUE(waitUntil([&] { return storedWords() == c.stored; }, 5000))
            << storedWords().join(", ").toStdString();
        EXPECT_TRUE(distinctIDs()) << readFile(settings).toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return accessibleTexts(pid, title).contains(QStringLiteral("%1 of 30 words").arg(c.stored.size())); },
            5000))
            << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
    }
}

// Another program writes settings.json in place and pauses 0.9 s half way through, the three words
// of the launch, one of its own and the status's time in what it writes; meanwhile the person adds
// a word in the window and presses Return, and may change their mind while it waits: delete it
// again, or respell it. Once the other program has finished, settings.json holds its write and the
// person's word as the window shows it, whether the app runs on or is ended (SIGTERM, as at a
// log-out) half a second into the pause.
TEST_F(DictionaryWindowE2ETest, AWordAddedWhileAnotherProgramPausesHalfWayThroughTheSettingsFileIsInItOnceFinished)
{
    QString window;
    ASSERT_NO_FATAL_FAILURE(launchWithTheDictionaryInFront(window));
    const qint64 pid = app->process().processId();
    const QString title = QStringLiteral("Dictionary");
    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    const QString saveBegins = QStringLiteral("] settings: app save begin ");
    const QString waits = QStringLiteral(" waits for the settings file to be read (");
    enum class Then { nothing, deleted, respelled };
    const struct {
        const char *name;
        bool sigterm;
        Then then; // done with the word while it waits
        QString word;
        QString theirs;
        int dismissAfter;
    } cases[] = {
        // First: a word the window lists below its fifth is not on the bus until scrolled to.
        { "deleted again while it waits", false, Then::deleted, QStringLiteral("Reo1"), QStringLiteral("Third"), 10 },
        { "respelled while it waits", false, Then::respelled, QStringLiteral("Reo2"), QStringLiteral("Fourth"), 11 },
        { "the app runs on", false, Then::nothing, QStringLiteral("Kiwi"), QStringLiteral("Theirs"), 8 },
        // Last: the app is gone after it.
        { "SIGTERM during the pause", true, Then::nothing, QStringLiteral("Mango"), QStringLiteral("Others"), 9 },
    };
    const QJsonArray launched = storedEntries();
    const QStringList launchedWords = storedWords();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pump(2500); // the quiet time after the last save is over
        ASSERT_TRUE(accessiblePress(pid, title, QStringLiteral("Add word")));
        ASSERT_TRUE(focusReaches(QStringLiteral("Desired word")))
            << focused.value_or(QStringLiteral("(none)")).toStdString();
        keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), c.word });

        const QByteArray theirs = settingsWithTheirStatusTime(settings, c.dismissAfter, [&](QJsonObject &file) {
            QJsonObject dictionary = file.value(QStringLiteral("dictionary")).toObject();
            QJsonArray entries = launched;
            entries.append(QJsonObject { { QStringLiteral("preferred"), c.theirs } });
            dictionary.insert(QStringLiteral("entries"), entries);
            file.insert(QStringLiteral("dictionary"), dictionary);
        });
        const QString shown = c.then == Then::respelled ? c.word + QStringLiteral("x") : c.word;
        QStringList expected = launchedWords;
        expected << c.theirs;
        if (c.then != Then::deleted)
            expected << shown;

        WriterPausingHalfWay writer(settings, theirs, std::chrono::milliseconds(900));
        const qsizetype saves = app->logSinceStart().count(saveBegins);
        const qsizetype waited = app->logSinceStart().count(waits);
        ASSERT_TRUE(writer.start());
        QElapsedTimer sinceHalf;
        sinceHalf.start();
        keys({ QStringLiteral("key"), QStringLiteral("Return") });
        ASSERT_TRUE(waitUntil([&] { return app->logSinceStart().count(saveBegins) > saves; }, 5000))
            << "Return saved nothing";
        if (c.then == Then::deleted) {
            ASSERT_NO_FATAL_FAILURE(armDeleteFromTheRowOf(c.word));
            keys({ QStringLiteral("key"), QStringLiteral("Return") });
        } else if (c.then == Then::respelled) {
            ASSERT_TRUE(accessiblePress(pid, title, c.word));
            ASSERT_TRUE(focusReaches(QStringLiteral("Desired word")))
                << focused.value_or(QStringLiteral("(none)")).toStdString();
            keys({ QStringLiteral("key"), QStringLiteral("End") });
            keys({ QStringLiteral("type"), QStringLiteral("x") });
            keys({ QStringLiteral("key"), QStringLiteral("Return") });
        }
        if (c.then != Then::nothing) {
            ASSERT_TRUE(waitUntil([&] { return app->logSinceStart().count(waits) == waited + 2; }, 2000))
                << "the change did not wait behind the word's: " << sinceHalf.elapsed() << " ms into the pause";
            std::printf("[measure] %s: the change made %lld ms into the pause\n", c.name,
                static_cast<long long>(sinceHalf.elapsed()));
        }
        if (c.sigterm)
            ASSERT_TRUE(endedIntoThePause(app->process(), sinceHalf, std::chrono::milliseconds(500)));
        ASSERT_TRUE(writer.waitUntilFinished());
        // A word deleted again leaves the words as the other program wrote them: they are looked at
        // once the app has saved onto its write.
        EXPECT_TRUE(waitUntil([&] { return readFile(settings) != theirs; }, 5000))
            << "nothing was saved onto the other program's write";
        EXPECT_TRUE(waitUntil([&] { return storedWords() == expected; }, 5000))
            << storedWords().join(", ").toStdString();
        EXPECT_TRUE(theirWriteStayed(settings, c.dismissAfter));
        std::printf("[measure] %s: the word in settings.json %lld ms after the other program's first half\n", c.name,
            static_cast<long long>(sinceHalf.elapsed()));
        if (!c.sigterm)
            EXPECT_TRUE(waitUntil(
                [&] {
                    const QStringList texts = accessibleTexts(pid, title);
                    return texts.contains(QStringLiteral("%1 of 30 words").arg(expected.size()))
                        && texts.contains(shown) == (c.then != Then::deleted);
                },
                5000))
                << accessibleTexts(pid, title).join(QStringLiteral(" | ")).toStdString();
    }
}
