/*
 * Drives a SettingsModel through its public calls and checks what reaches the settings file, the
 * key store, the log and the banner. The fixture joins the real loader, key store and key
 * validator to a virtual clock, a local server and fake microphones and key presses. A test
 * prepares files and fakes, calls make() to build the model, then edits and advances the clock to
 * let debounced saves and banner timeouts fall due. Key tests run the real event loop instead,
 * since their replies come over the network. Callbacks count saves, beeps and key changes, and
 * those counters run on when make() is called again.
 */
#include "windows/Settings/SettingsModel.h"

#include "core/DebugLogger.h"
#include "model/ConfigLoader.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "system/HotkeyCaptureShield.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

// The real validator, counting the outcomes it has handed back so a test can wait for a late one.
class CountingTester final : public OpenAIAPIKeyTesting {
public:
    // The base address is the fake server's, so the validator's own request and reply handling
    // runs without reaching the real service.
    explicit CountingTester(const QUrl &base)
        : m_validator({}, base)
    {
    }
    QCoro::Task<OpenAIAPIKeyTestResult> testAPIKey(QString apiKey) override
    {
        // The count rises after the reply has been judged and with no suspension before the
        // co_return, so a raised count means that the outcome is on its way to the model.
        const OpenAIAPIKeyTestResult result = co_await m_validator.testAPIKey(apiKey);
        ++finished;
        co_return result;
    }
    // Raised for accepted and rejected keys alike. A test that waits several times on one tester
    // has to set it back to 0 first.
    int finished = 0;

private:
    OpenAIAPIKeyValidator m_validator;
};

class SettingsModelTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        DebugLogger::configure(home.path());
        // Saves go into this folder. The tests of failing writes remove it again and put a plain
        // file in its place.
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(server.isListening());
        // The answer for requests that have no reply queued: the key is accepted. A test that
        // wants a rejection or a delay queues its own reply first.
        server.setDefaultReply(QStringLiteral("/v1/models"), FakeReply::models());
    }

    // The log's writer must be done before the home goes.
    void TearDown() override { DebugLogger::flush(); }

    void make() { make(AppConfig()); }
    // Builds the model under test, replacing the one before. A test in a loop calls it for each
    // case; files, fakes, clock and counters carry over, so a case that depends on them has to
    // reset them itself.
    void make(const AppConfig &config)
    {
        SettingsModel::Callbacks callbacks;
        callbacks.onSave = [this](const AppConfig &document) {
            // Counted before the write, so `saves` is the number of attempts, failed or refused
            // ones included. Nothing is caught here: an exception from the loader goes on to the
            // model, whose handling of it is under test.
            ++saves;
            loader.saveConfig(document, settingsFile);
        };
        callbacks.onAPIKeyChanged = [this] { ++keyChanges; };
        callbacks.beep = [this] { ++beeps; };
        SettingsModel::Environment environment;
        // The clock and the key monitor are passed as plain pointers to fixture members, while the
        // store, the tester and the microphones are shared.
        environment.clock = &clock;
        environment.apiKeyStore = store;
        environment.apiKeyTester = tester;
        environment.audioDevices = microphones;
        environment.keyEventMonitor = &keys;
        model = std::make_unique<SettingsModel>(config, QStringLiteral("Check for Updates"), callbacks, environment);
    }

    // Text that is not valid JSON gives an empty object, so a lookup in it returns the default
    // handed to the conversion. Checks that expect false therefore pass true as that default.
    QJsonObject savedDocument() const { return QJsonDocument::fromJson(readFile(settingsFile)).object(); }
    bool savedFileExists() const { return QFile::exists(settingsFile); }

    QString log() const
    {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(home.file(QStringLiteral("logs/quillmot.log"))));
    }

    // Runs the event loop until the tester has handed back `count` outcomes.
    void waitForOutcomes(int count)
    {
        // A timeout fails the test but leaves only this function: the checks after the call still
        // run.
        ASSERT_TRUE(waitUntil([&] { return tester->finished >= count; }));
    }

    // The order of these members matters. The paths are built from one another, the loader and the
    // store from the folder, and the tester from the server's address, so each must come after
    // what it uses.
    QString folder = home.path() + QStringLiteral("/config");
    QString settingsFile = folder + QStringLiteral("/settings.json");
    VirtualClock clock;
    ConfigLoader loader { folder };
    FakeOpenAIServer server;
    std::shared_ptr<OpenAIAPIKeyStore> store
        = std::make_shared<OpenAIAPIKeyStore>(folder, home.path() + QStringLiteral("/support"));
    std::shared_ptr<CountingTester> tester = std::make_shared<CountingTester>(server.url());
    std::shared_ptr<FakeAudioDevices> microphones = std::make_shared<FakeAudioDevices>();
    FakeKeyEventMonitor keys;
    // Declared after the clock, the fakes and the key monitor and so destroyed before them: the
    // model holds pointers to some of these.
    std::unique_ptr<SettingsModel> model;
    int saves = 0;
    int beeps = 0;
    int keyChanges = 0;
};

// The name doubles as the prompt, and the order is free to choose so that tests can produce gaps
// and ties.
Helper helper(const QString &name, qint64 order, Helper::Source source = Helper::Source::selectedText)
{
    return Helper({ .name = name, .source = source, .prompt = name, .order = order });
}

// ---- Saving ----

TEST_F(SettingsModelTest, EditsInABurstAreWrittenOnce350msAfterTheLast)
{
    // The second edit at 100 ms starts the wait anew. The first edit alone would have been due at
    // 350 ms; here nothing is written at 449 ms and both edits go out together at 450 ms.
    make();
    model->edit([](AppConfig &config) { config.statusAutoDismissSeconds = 5; });
    clock.advance(100ms);
    model->edit([](AppConfig &config) { config.startOnLogin = true; });
    clock.advance(349ms);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(savedFileExists());

    clock.advance(1ms);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(savedDocument().value(QStringLiteral("statusAutoDismissSeconds")).toDouble(), 5);
    EXPECT_TRUE(savedDocument().value(QStringLiteral("startOnLogin")).toBool());
    // Well past a second debounce, to show that the first edit left no timer of its own behind.
    clock.advance(2s);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(model->isSavePending());
}

TEST_F(SettingsModelTest, SavedHelpersAreOrderedRenumberedAndTheirWorkflowFollowsTheSource)
{
    AppConfig config;
    // The orders are 5, 5 and 2: C comes first, and A and B, which tie, keep their places in the
    // list. After the save the three are numbered 0, 1 and 2.
    config.helpers = { helper(QStringLiteral("A"), 5, Helper::Source::voice), helper(QStringLiteral("B"), 5),
        helper(QStringLiteral("C"), 2) };
    // Both workflows are set to the opposite of what their source calls for, so that the save has
    // something to correct: voice goes with dictate, selected text with transform.
    config.helpers[0].workflow = Helper::Workflow::transform; // as a hand-written file may have it
    config.helpers[1].workflow = Helper::Workflow::dictate;
    make(config);
    model->saveImmediately();

    ASSERT_EQ(saves, 1);
    // Read from the model and not from the file: the tidied list must also become the document the
    // window goes on working with.
    const QList<Helper> &saved = model->config().helpers;
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].name, QStringLiteral("C"));
    EXPECT_EQ(saved[1].name, QStringLiteral("A"));
    EXPECT_EQ(saved[2].name, QStringLiteral("B"));
    for (qsizetype index = 0; index < saved.size(); ++index)
        EXPECT_EQ(saved[index].order, index);
    EXPECT_EQ(saved[1].workflow, Helper::Workflow::dictate);
    EXPECT_EQ(saved[2].workflow, Helper::Workflow::transform);
}

TEST_F(SettingsModelTest, AFailedSaveShowsItsBannerForFiveSecondsBeepsOnceAndKeepsTheEdit)
{
    // The settings folder is a file: the real write fails.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Done before the model exists. With a file where the folder should be, no settings.json can
    // be created beneath it, and the failure is the loader's own.
    writeFile(folder, "not a folder");
    make();
    model->edit([](AppConfig &config) { config.startOnLogin = true; });
    clock.advance(350ms);

    // The attempt counts although it failed, and it must be the only one: a failed write is not to
    // set off a stream of retries and beeps.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(model->bannerMessage());
    EXPECT_EQ(model->bannerTitle(), QStringLiteral("Settings save failed"));
    EXPECT_FALSE(model->bannerDetail().isEmpty());
    EXPECT_TRUE(model->bannerIsError());
    // The edit stays in the model even though the disk does not have it.
    EXPECT_TRUE(model->config().startOnLogin);
    EXPECT_TRUE(log().contains(QStringLiteral("settings: save failed error=") + model->bannerDetail()));

    // The banner appeared at 350 ms, when the save failed, and its five seconds run from there:
    // still visible after 4999 ms, gone one millisecond later.
    clock.advance(4999ms);
    EXPECT_TRUE(model->bannerVisible());
    clock.advance(1ms);
    EXPECT_FALSE(model->bannerVisible());
    EXPECT_EQ(beeps, 1);
}

TEST_F(SettingsModelTest, ANewBannerReplacesTheOldAndLivesFiveSecondsFromItsOwnShow)
{
    make();
    // One is shown at 0 s and Two at 2 s. At 6 s the first banner's time is long over, yet Two
    // must still be there; it goes at 7 s. A timeout left over from One would have taken it away
    // at 5 s.
    model->presentBanner(QStringLiteral("One"), QString(), SettingsBannerSeverity::warning, true);
    clock.advance(2s);
    model->presentBanner(QStringLiteral("Two"), QString(), SettingsBannerSeverity::error, true);
    clock.advance(4s);
    EXPECT_EQ(model->bannerTitle(), QStringLiteral("Two"));
    clock.advance(1s);
    EXPECT_FALSE(model->bannerVisible());
}

TEST_F(SettingsModelTest, ClosingTheWindowWritesAWaitingSaveAtOnce)
{
    make();
    // With no edit waiting, closing writes nothing and only logs that. The same model is then used
    // again, so closing does not end its ability to save.
    model->windowWillClose();
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("settings: windowWillClose pendingSave=false")));

    model->edit([](AppConfig &config) { config.startOnLogin = true; });
    clock.advance(100ms);
    model->windowWillClose();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(savedDocument().value(QStringLiteral("startOnLogin")).toBool());
    // The original debounce would have fired at 350 ms. The save on close must have cancelled it,
    // or the document would be written a second time.
    clock.advance(1s);
    EXPECT_EQ(saves, 1);
}

// The document read again from outside while an edit waits: the window shows the new document
// with its edit on it, and the waiting save writes that; the copy it was given is the new one.
TEST_F(SettingsModelTest, ADocumentChangedElsewhereKeepsTheEditThatWaitsOnIt)
{
    AppConfig given;
    given.helpers = { helper(QStringLiteral("Fix"), 0) };
    // Empty until onSave runs, which tells "not saved yet" from a saved document. It is declared
    // before the model because the callback refers to it.
    std::optional<AppConfig> written;
    SettingsModel::Callbacks callbacks;
    callbacks.onSave = [&](const AppConfig &document) { written = document; };
    // A model of its own, since this test needs the saved document itself and not the fixture's
    // counter. The clock is the one part of the environment it sets.
    SettingsModel model(given, QString(), callbacks, SettingsModel::Environment { &clock });
    model.edit([](AppConfig &config) { config.voice.holdActivationDelaySeconds = 0.7; });

    // The outside version changes a name, adds a helper and turns on startOnLogin, while the
    // waiting edit touches the hold delay alone. The two do not overlap, so the right result holds
    // both in full.
    AppConfig elsewhere = given;
    elsewhere.helpers.first().name = QStringLiteral("Fix Mine");
    elsewhere.helpers.append(helper(QStringLiteral("Made"), 1));
    elsewhere.startOnLogin = true;
    model.replaceConfig(elsewhere);
    // The base is the outside document without the edit, while config() has the edit laid over it.
    // Keeping the two apart is what lets a waiting edit be carried to a new document.
    EXPECT_EQ(model.baseConfig(), elsewhere);
    AppConfig expected = elsewhere;
    expected.voice.holdActivationDelaySeconds = 0.7;
    EXPECT_EQ(model.config(), expected);
    // Taking in the new document writes nothing by itself; the edit goes out with the debounce.
    EXPECT_FALSE(written);

    clock.advance(SettingsModel::saveDebounce);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, SettingsModel::normalizedForSave(expected));
}

// Another program changed settings.json just before a save: the save is refused, the window says
// the change waits and keeps it pending; once the owner has read the file again, the change goes
// onto it. An edit saved together with a window shortcut waits the same way, while the shortcut is
// put back and the person told.
TEST_F(SettingsModelTest, ASaveRefusedForAnOutsideChangeWaitsForTheFileToBeReadAndThenGoesOntoIt)
{
    writeFile(settingsFile, R"({"askHelperMigrationCompleted": true})");
    // Read through the same loader that onSave writes with. The save is refused when the file has
    // changed since that loader last read it, so a config made by hand would not set up this case.
    make(loader.loadWithSource().config);
    // Two roads to a save, the timer and the immediate one. Both must leave the other program's
    // file alone and the edit pending.
    const struct {
        const char *name;
        std::function<void()> save;
    } ways[] = {
        { "the debounced save", [&] { clock.advance(SettingsModel::saveDebounce); } },
        { "a window shortcut's save",
            [&] { EXPECT_TRUE(model->saveWindowHotkeyChange(WindowHotkeyTarget::helpersPanel, WindowHotkey())); } },
    };
    // Raised at the top of each round, giving 0.6 with 5 and then 0.7 with 6. Values that differ
    // from the round before make sure that both the edit and the outside change are real ones.
    double delay = 0.5;
    int theirs = 4;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        saves = 0;
        delay += 0.1;
        ++theirs;
        model->setRecordDelay(delay);
        // Written after the model's edit and before its save, which is the order that makes the
        // save a conflict.
        writeFile(settingsFile,
            QStringLiteral(R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": %1})")
                .arg(theirs)
                .toUtf8());
        way.save();
        // The attempt was made and refused: the file still holds the other program's value.
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(savedDocument().value(QStringLiteral("statusAutoDismissSeconds")).toInt(), theirs);
        EXPECT_TRUE(model->isSavePending());
        EXPECT_DOUBLE_EQ(model->recordDelay(), delay);

        // Stands in for the owner reading the file again. The read makes the loader accept the
        // next save, and replaceConfig lays the waiting delay over the new document.
        model->replaceConfig(loader.loadWithSource().config);
        clock.advance(SettingsModel::saveDebounce);
        EXPECT_EQ(saves, 2);
        const QJsonObject saved = savedDocument();
        EXPECT_EQ(saved.value(QStringLiteral("statusAutoDismissSeconds")).toInt(), theirs);
        // Compared with a small tolerance: 0.1 has no exact binary form, so the sum built up here
        // need not be the very double that rounding to tenths stores.
        EXPECT_DOUBLE_EQ(saved.value(QStringLiteral("voice"))
                             .toObject()
                             .value(QStringLiteral("holdActivationDelaySeconds"))
                             .toDouble(),
            delay);
        EXPECT_FALSE(model->isSavePending());
    }
    // The second round asked for this shortcut to be cleared. As that save was refused, the
    // default is back, and the later save of the delay has not brought the clearing along.
    EXPECT_EQ(model->config().windowHotkeys.helpersPanel, WindowHotkeys::defaultHelpersPanel());
}

TEST_F(SettingsModelTest, HandWrittenValuesNoControlShowsStayInTheFileUntilTheUserChangesThem)
{
    // 0.25 lies between the tenths that setRecordDelay stores, so passing the value through that
    // setter would turn it into 0.3.
    writeFile(settingsFile, R"({"voice": {"holdActivationDelaySeconds": 0.25}, "logHistory": {"retentionDays": 400}})");
    make(loader.loadWithSource().config);
    const auto holdDelay = [this] {
        return savedDocument()
            .value(QStringLiteral("voice"))
            .toObject()
            .value(QStringLiteral("holdActivationDelaySeconds"))
            .toDouble();
    };
    const auto retention = [this] {
        return savedDocument()
            .value(QStringLiteral("logHistory"))
            .toObject()
            .value(QStringLiteral("retentionDays"))
            .toInt();
    };

    // An edit to another field must not round or clamp these two on its way to the file.
    model->edit([](AppConfig &config) { config.startOnLogin = true; });
    clock.advance(350ms);
    ASSERT_EQ(saves, 1);
    EXPECT_TRUE(savedDocument().value(QStringLiteral("startOnLogin")).toBool());
    EXPECT_EQ(holdDelay(), 0.25);
    EXPECT_EQ(retention(), 400);

    // Now the delay is changed on purpose and the new value is stored, while the retention, still
    // untouched, stays at 400.
    model->edit([](AppConfig &config) { config.voice.holdActivationDelaySeconds = 0.4; });
    clock.advance(350ms);
    EXPECT_EQ(holdDelay(), 0.4);
    EXPECT_EQ(retention(), 400);
}

// ---- Voice ----

TEST_F(SettingsModelTest, TheMicrophoneMenuOffersTheDefaultThenTheConnectedDevices)
{
    struct Case {
        const char *name;
        QStringList connected; // unique ids; each device is named after its id
        std::optional<QString> defaultID;
        std::optional<QString> stored;
        QString title;
        QStringList menu;
        int index;
    };
    // Row 0 is the system default, with the device's name in brackets if that device is among the
    // inputs; the connected devices follow. A stored id that matches none of them falls back to
    // row 0, which is how the title and the index come out for "usb-gone".
    const QList<Case> cases {
        { "nothing to record from", {}, std::nullopt, std::nullopt, "System Default", { "System Default" }, 0 },
        { "the default device", { "mic-a", "mic-b" }, "mic-b", std::nullopt, "System Default (Mic mic-b)",
            { "System Default (Mic mic-b)", "Mic mic-a", "Mic mic-b" }, 0 },
        { "a stored device", { "mic-a", "mic-b" }, "mic-b", "mic-a", "Mic mic-a",
            { "System Default (Mic mic-b)", "Mic mic-a", "Mic mic-b" }, 1 },
        { "a stored device that is gone", { "mic-b" }, "mic-b", "usb-gone", "System Default (Mic mic-b)",
            { "System Default (Mic mic-b)", "Mic mic-b" }, 0 },
        // The server's default may be an output's monitor, which is no input to name.
        { "a default that is no input", { "mic-a" }, "speakers.monitor", std::nullopt, "System Default",
            { "System Default", "Mic mic-a" }, 0 },
        // Ids are compared exactly.
        { "a stored id in other letters", { "mic-a" }, std::nullopt, "MIC-A", "System Default",
            { "System Default", "Mic mic-a" }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake is shared by the cases, so the devices of the case before have to go first.
        microphones->inputs.clear();
        for (const QString &id : c.connected)
            microphones->addInput(id, QStringLiteral("Mic ") + id);
        microphones->defaultID = c.defaultID;
        AppConfig config;
        config.voice.selectedMicrophoneID = c.stored;
        make(config);
        EXPECT_EQ(model->selectedMicrophoneTitle(), c.title);
        EXPECT_EQ(model->microphoneTitles(), c.menu);
        EXPECT_EQ(model->microphoneIndex(), c.index);
    }
}

TEST_F(SettingsModelTest, AChosenMicrophoneIsSavedAndTheDefaultRemovesIt)
{
    microphones->addInput(QStringLiteral("usb-mic"), QStringLiteral("USB Mic"));
    microphones->defaultID = QStringLiteral("usb-mic");
    AppConfig config;
    config.voice.selectedMicrophoneID = QStringLiteral("unplugged");
    make(config);
    const auto storedID = [this] {
        return savedDocument().value(QStringLiteral("voice")).toObject().value(QStringLiteral("selectedMicrophoneID"));
    };

    // The stored device is not connected, so it has no row, though its id is still in the
    // document.
    EXPECT_EQ(model->microphoneTitles(), QStringList({ "System Default (USB Mic)", "USB Mic" }));

    // Another edit keeps the id of a device that is not connected now.
    model->setDucksOutputWhileRecording(false);
    clock.advance(350ms);
    ASSERT_EQ(saves, 1);
    EXPECT_EQ(storedID(), QJsonValue(QStringLiteral("unplugged")));

    // A device plugged in since is on the menu: the document changed after the last look.
    microphones->addInput(QStringLiteral("headset"), QStringLiteral("Headset"));
    // The new device comes before the one added earlier: the rows do not follow the order of
    // connection. Row 1 is therefore the headset in the next call.
    EXPECT_EQ(model->microphoneTitles(), QStringList({ "System Default (USB Mic)", "Headset", "USB Mic" }));
    model->chooseMicrophone(1);
    EXPECT_EQ(model->selectedMicrophoneTitle(), QStringLiteral("Headset"));
    // Choosing a row goes through the same debounce as other edits: nothing at 349 ms, written at
    // 350 ms.
    clock.advance(349ms);
    EXPECT_EQ(saves, 1);
    clock.advance(1ms);
    EXPECT_EQ(storedID(), QJsonValue(QStringLiteral("headset")));

    model->chooseMicrophone(0);
    clock.advance(350ms);
    EXPECT_EQ(saves, 3);
    EXPECT_FALSE(model->config().voice.selectedMicrophoneID);
    // Undefined means that the key is absent from the file, which differs from a null or an empty
    // id. Picking the default removes the entry.
    EXPECT_EQ(storedID(), QJsonValue(QJsonValue::Undefined));

    // A row the menu does not have changes nothing.
    model->chooseMicrophone(3);
    // The menu has rows 0 to 2, so 3 is the first one past its end and -1 the first before its
    // start.
    model->chooseMicrophone(-1);
    EXPECT_FALSE(model->isSavePending());
}

TEST_F(SettingsModelTest, TheHoldDelayShowsWithinItsRangeAndStoresTenths)
{
    // The shown value is held between 0 and 5 and written with one decimal: 7.3 appears as "5.0"
    // and -1 as "0.0", while the stored number stays as it was.
    const struct {
        double stored;
        double shown;
        const char *text;
    } shownCases[] = { { 0.5, 0.5, "0.5" }, { 7.3, 5, "5.0" }, { -1, 0, "0.0" }, { 5, 5, "5.0" } };
    for (const auto &c : shownCases) {
        SCOPED_TRACE(c.stored);
        AppConfig config;
        config.voice.holdActivationDelaySeconds = c.stored;
        make(config);
        EXPECT_DOUBLE_EQ(model->recordDelay(), c.shown);
        EXPECT_EQ(model->recordDelayDisplay(), QLatin1String(c.text));
        EXPECT_FALSE(model->isSavePending()) << "showing a value writes nothing";
    }

    // Storing limits to the same range and rounds to tenths, halves upwards: 0.25 becomes 0.3 and
    // 0.05 becomes 0.1, but 0.04 becomes 0. After a NaN the document holds 5, a number that can be
    // written to the file.
    const struct {
        double value;
        double stored;
    } storeCases[] = { { 0.25, 0.3 }, { 4.9, 4.9 }, { 5, 5 }, { 7, 5 }, { std::nan(""), 5 }, { -0.3, 0 }, { 0.04, 0 },
        { 0.05, 0.1 } };
    make();
    for (const auto &c : storeCases) {
        SCOPED_TRACE(c.value);
        model->setRecordDelay(c.value);
        EXPECT_DOUBLE_EQ(model->config().voice.holdActivationDelaySeconds, c.stored);
    }
    // The clock stood still through the loop, so the eight calls form one burst. It ends in a
    // single save holding the value of the last row, 0.1.
    clock.advance(350ms);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(savedDocument()
                  .value(QStringLiteral("voice"))
                  .toObject()
                  .value(QStringLiteral("holdActivationDelaySeconds"))
                  .toDouble(),
        0.1);
}

TEST_F(SettingsModelTest, TheDuckedVolumeStaysBetweenTwoAndSixtyPercentInHundredths)
{
    // The stored volume is a fraction and the label a whole percentage. Both come from the
    // limited, rounded value: 0.183 shows as 0.18 and 18, while 0.01 is lifted to 0.02 and 0.9
    // lowered to 0.6.
    const struct {
        double stored;
        double shown;
        int percent;
    } shownCases[] = { { 0.01, 0.02, 2 }, { 0.02, 0.02, 2 }, { 0.183, 0.18, 18 }, { 0.9, 0.6, 60 } };
    for (const auto &c : shownCases) {
        SCOPED_TRACE(c.stored);
        AppConfig config;
        config.voice.duckedOutputVolume = c.stored;
        make(config);
        EXPECT_DOUBLE_EQ(model->duckedOutputVolume(), c.shown);
        EXPECT_EQ(model->duckedOutputVolumePercent(), c.percent);
    }

    const struct {
        double value;
        double stored;
    } storeCases[] = { { 0.2, 0.2 }, { 0.0, 0.02 }, { 0.61, 0.6 }, { 0.333, 0.33 }, { 0.04, 0.04 } };
    make();
    for (const auto &c : storeCases) {
        SCOPED_TRACE(c.value);
        model->setDuckedOutputVolume(c.value);
        EXPECT_DOUBLE_EQ(model->config().voice.duckedOutputVolume, c.stored);
    }
    // Part of the same burst as the volumes above, so the two settings reach the file in one save,
    // the volume with the last row's 0.04.
    model->setDucksOutputWhileRecording(false);
    clock.advance(350ms);
    EXPECT_EQ(saves, 1);
    const QJsonObject voice = savedDocument().value(QStringLiteral("voice")).toObject();
    EXPECT_EQ(voice.value(QStringLiteral("duckedOutputVolume")).toDouble(), 0.04);
    // The default is true, so a missing key would fail the check: false has to be written out.
    EXPECT_FALSE(voice.value(QStringLiteral("ducksOutputWhileRecording")).toBool(true));
}

// ---- Dictionary ----

TEST_F(SettingsModelTest, TheDictionarySummaryCountsEveryEntryAndTheButtonHandsOver)
{
    // "word" is used for one entry alone, and 31 is reported as it is and not cut to the limit of
    // 30.
    EXPECT_EQ(SettingsModel::dictionarySummaryFor(0), QStringLiteral("0 words \u00B7 up to 30"));
    EXPECT_EQ(SettingsModel::dictionarySummaryFor(1), QStringLiteral("1 word \u00B7 up to 30"));
    EXPECT_EQ(SettingsModel::dictionarySummaryFor(31), QStringLiteral("31 words \u00B7 up to 30"));

    int handOvers = 0;
    SettingsModel::Callbacks callbacks;
    callbacks.onEditDictionary = [&handOvers] { ++handOvers; };
    SettingsModel::Environment environment;
    environment.clock = &clock;
    // The fixture's make() sets no onEditDictionary, so this test builds its own model around that
    // callback.
    SettingsModel withEditor(AppConfig(), QString(), callbacks, environment);
    withEditor.editDictionary();
    EXPECT_EQ(handOvers, 1);
}

// ---- Window shortcuts ----

TEST_F(SettingsModelTest, ARefusedWindowShortcutIsRolledBackShownAndNotSaved)
{
    struct Case {
        const char *name;
        WindowHotkey hotkey;
        QString title;
    };
    // The first case takes the very keys of the Translate helper set up below, and the issue names
    // that helper. The other two have a single modifier and are refused whichever helpers exist.
    const QList<Case> cases {
        { "used by a helper",
            WindowHotkey(QStringLiteral("t"), { HotkeyModifier::command, HotkeyModifier::option }, true),
            QStringLiteral("This shortcut is already used by Translate") },
        { "Super alone", WindowHotkey(QStringLiteral("k"), { HotkeyModifier::command }, true),
            QStringLiteral("This shortcut is restricted") },
        { "Ctrl alone", WindowHotkey(QStringLiteral("k"), { HotkeyModifier::control }, true),
            QStringLiteral("This shortcut is restricted") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config;
        config.helpers = { Helper({ .name = QStringLiteral("Translate"),
            .prompt = QStringLiteral("Translate this."),
            .pressKey = QStringLiteral("t"),
            .pressModifiers = { HotkeyModifier::command, HotkeyModifier::option } }) };
        make(config);
        // The counters belong to the fixture and would otherwise carry the beep of the case before
        // into this one.
        saves = beeps = 0;

        // An issue comes back when the change is refused; an empty result means that it was saved.
        const auto issue = model->saveWindowHotkeyChange(WindowHotkeyTarget::helpersPanel, c.hotkey);
        ASSERT_TRUE(issue);
        EXPECT_EQ(issue->title(), c.title);
        EXPECT_EQ(model->config().windowHotkeys.helpersPanel, WindowHotkeys::defaultHelpersPanel());
        EXPECT_EQ(model->bannerTitle(), c.title);
        EXPECT_EQ(model->bannerDetail(), issue->detail());
        EXPECT_EQ(beeps, 1);
        // Refused before any write is attempted, so no save is counted and no file appears.
        EXPECT_EQ(saves, 0);
        EXPECT_FALSE(savedFileExists());
    }
}

TEST_F(SettingsModelTest, AClearedWindowShortcutIsSavedAtOnceWithTheEditsWaiting)
{
    make();
    // Without a helper to name, the banner falls back to general wording. It also leaves a banner
    // up, which the accepted change below has to take away.
    model->showDuplicateShortcutBlockedBanner(std::nullopt);
    EXPECT_EQ(model->bannerTitle(), QStringLiteral("This shortcut is already used by another helper"));
    model->edit([](AppConfig &config) { config.startOnLogin = true; });
    clock.advance(100ms);

    // The default WindowHotkey is the cleared state, stored as enabled: false. The clock is not
    // advanced: the save happens inside the call and takes the edit from 100 ms ago along.
    EXPECT_FALSE(model->saveWindowHotkeyChange(WindowHotkeyTarget::helpersPanel, WindowHotkey()));
    EXPECT_EQ(saves, 1);
    const QJsonObject saved = savedDocument();
    EXPECT_TRUE(saved.value(QStringLiteral("startOnLogin")).toBool());
    EXPECT_FALSE(saved.value(QStringLiteral("windowHotkeys"))
                     .toObject()
                     .value(QStringLiteral("helpersPanel"))
                     .toObject()
                     .value(QStringLiteral("enabled"))
                     .toBool(true));
    EXPECT_FALSE(model->bannerVisible());
    // The waiting debounce was used up by the immediate save, so no second write follows.
    clock.advance(1s);
    EXPECT_EQ(saves, 1);
}

// The Hotkeys section's rows as the page uses them: keys pressed while a row records go through
// the immediate save, and the banner follows the recording.
TEST_F(SettingsModelTest, TheHotkeysRowsRecordIntoTheFileAndShowWhyAShortcutWasRefused)
{
    // Builds the event a press would deliver; fields other than the code and the modifiers keep
    // their defaults.
    const auto keyDown = [](quint16 code, ModifierFlags modifiers) {
        KeyEvent event;
        event.keyCode = code;
        event.modifiers = modifiers;
        return event;
    };
    constexpr quint16 keyA = 0;
    constexpr quint16 keyH = 4;
    constexpr quint16 escape = 53;
    const ModifierFlags superShift = ModifierFlags(ModifierFlag::command) | ModifierFlag::shift;
    make();
    // The rows belong to the model, so these pointers hold only until make() is called again.
    const QList<WindowHotkeyRecorderField *> rows = model->windowHotkeyFields();
    // An assertion and not an expectation, because the checks below index up to row 3.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(
        rows[0]->keyCaps(), (QStringList { QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("H") }));
    for (WindowHotkeyRecorderField *row : rows.mid(1))
        EXPECT_EQ(row->placeholder(), QStringLiteral("No hotkey"));

    // Prompt Sandbox: Ctrl+Alt+A is saved at once, modifiers in their fixed order.
    rows[1]->beginRecording();
    // The field hears the press through the fake monitor. The save is counted at once, without the
    // clock moving.
    keys.sendLocal(keyDown(keyA, ModifierFlags(ModifierFlag::control) | ModifierFlag::option));
    EXPECT_EQ(saves, 1);
    const QJsonObject sandbox = savedDocument()
                                    .value(QStringLiteral("windowHotkeys"))
                                    .toObject()
                                    .value(QStringLiteral("promptSandbox"))
                                    .toObject();
    EXPECT_EQ(sandbox.value(QStringLiteral("key")).toString(), QStringLiteral("a"));
    // Pressed as control and option, stored as option and control: the order in the file does not
    // depend on how the modifiers were put together.
    EXPECT_EQ(sandbox.value(QStringLiteral("modifiers")).toArray(),
        (QJsonArray { QStringLiteral("option"), QStringLiteral("control") }));
    EXPECT_TRUE(sandbox.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(rows[1]->keyCaps(), (QStringList { QStringLiteral("Alt"), QStringLiteral("Ctrl"), QStringLiteral("A") }));

    // Activity Log: Super alone is refused by the field, which keeps recording under the banner;
    // then the helpers panel's shortcut is refused by the model and stays under the field.
    beeps = 0;
    rows[3]->beginRecording();
    keys.sendLocal(keyDown(keyA, ModifierFlag::command));
    EXPECT_TRUE(rows[3]->isRecording());
    EXPECT_EQ(model->bannerTitle(), QStringLiteral("Super-only shortcuts are not allowed"));
    // The same keys that row 0 shows as Super, Shift, H. The field itself accepts them, so the
    // recording ends and the model then finds the clash with the helpers panel.
    keys.sendLocal(keyDown(keyH, superShift));
    EXPECT_FALSE(rows[3]->isRecording());
    EXPECT_FALSE(model->bannerVisible());
    EXPECT_EQ(rows[3]->issueTitle(), QStringLiteral("This shortcut is already used by Helpers Panel"));
    EXPECT_EQ(rows[3]->placeholder(), QStringLiteral("No hotkey"));
    EXPECT_FALSE(model->config().windowHotkeys.activityLog.enabled);
    // Still the one save from row 1: neither refusal reached the file.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(beeps, 4); // the field and its host for each refusal

    // Escape writes nothing and takes the banner away; closing the window ends a recording.
    rows[2]->beginRecording();
    // A letter without modifiers is refused with a banner, and the recording goes on, so the
    // Escape that follows still reaches the field.
    keys.sendLocal(keyDown(keyA, {}));
    EXPECT_TRUE(model->bannerVisible());
    keys.sendLocal(keyDown(escape, {}));
    EXPECT_FALSE(model->bannerVisible());
    // Left recording on purpose, so that closing the window has something to end.
    rows[0]->beginRecording();
    model->windowWillClose();
    EXPECT_FALSE(rows[0]->isRecording());
    // The shield is one object shared by the whole process. A depth of 0 shows that each recording
    // above, however it ended, gave back what it took; a leftover would reach into later tests.
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    EXPECT_EQ(saves, 1);
}

TEST_F(SettingsModelTest, AWindowShortcutThatCannotBeWrittenIsRolledBack)
{
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");
    make();
    // The shortcut itself is acceptable, with two modifiers and no clash, so the issue that comes
    // back stems from the failed write.
    const auto issue = model->saveWindowHotkeyChange(WindowHotkeyTarget::ask,
        WindowHotkey(QStringLiteral("j"), { HotkeyModifier::control, HotkeyModifier::option }, true));
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->kind(), ShortcutRecordingIssue::Kind::macOSRejected);
    // Nothing was set here before, so rolling back means the empty shortcut again.
    EXPECT_EQ(model->config().windowHotkeys.ask, WindowHotkey());
    EXPECT_EQ(model->bannerTitle(), issue->title());
    EXPECT_EQ(beeps, 1);
}

// ---- API key ----

TEST_F(SettingsModelTest, ATypedKeyIsTestedTrimmedAgainstTheServerAndStored)
{
    make();
    // With no key stored the model starts with the field open, so the test need not begin an edit
    // itself.
    ASSERT_TRUE(model->isEditingAPIKey());
    model->setAPIKeyDraft(QStringLiteral("  sk-x  "));
    model->testAPIKey();
    // Checked before the event loop runs: the state changes within the call, while the reply can
    // only arrive later.
    EXPECT_EQ(model->apiKeyValidationState(), APIKeyValidationState::checking());
    waitForOutcomes(1);

    ASSERT_EQ(server.requests().size(), 1);
    // The spaces around the typed key are gone from the request as well as from the stored key.
    EXPECT_EQ(server.requests().at(0).header("Authorization"), QByteArray("Bearer sk-x"));
    EXPECT_EQ(store->loadAPIKey(), QStringLiteral("sk-x"));
    EXPECT_EQ(model->apiKeyValidationState(), APIKeyValidationState::verified());
    EXPECT_TRUE(model->hasStoredAPIKey());
    EXPECT_FALSE(model->isEditingAPIKey());
    EXPECT_TRUE(model->apiKeyDraft().isEmpty());
    // The owner is told once, for the key that was actually stored.
    EXPECT_EQ(keyChanges, 1);
}

TEST_F(SettingsModelTest, ARejectedKeyIsNotStoredAndStaysInTheField)
{
    // A queued reply goes before the default one, so this one request is turned down.
    server.enqueue(
        QStringLiteral("/v1/models"), FakeReply::apiError(401, QStringLiteral("Incorrect API key provided")));
    make();
    model->setAPIKeyDraft(QStringLiteral("sk-bad"));
    model->testAPIKey();
    waitForOutcomes(1);

    EXPECT_EQ(model->apiKeyValidationState().kind, APIKeyValidationState::Kind::rejected);
    EXPECT_EQ(model->bannerTitle(), QStringLiteral("API key rejected"));
    // The line under the field and the banner carry the same text.
    EXPECT_EQ(model->bannerDetail(), model->apiKeyRejection());
    EXPECT_EQ(store->loadAPIKey(), std::nullopt);
    // The draft is kept so that a typing mistake can be corrected without entering the key again.
    EXPECT_EQ(model->apiKeyDraft(), QStringLiteral("sk-bad"));
    EXPECT_EQ(keyChanges, 0);
    EXPECT_EQ(beeps, 1);
}

// The service accepts the key but a read-only key file keeps it from being stored: the field
// stays open with the key, and the line under it and the banner say why.
TEST_F(SettingsModelTest, AKeyTheServiceAcceptsButThatCannotBeStoredSaysWhyAndStaysInTheField)
{
    const QString secrets = folder + QStringLiteral("/secrets.json");
    // The file has to exist before its permissions are changed. The folder stays writable: it is
    // the file's own read-only mark that must stop the save.
    writeFile(secrets, "{}");
    ASSERT_TRUE(
        QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    make();
    ASSERT_TRUE(model->isEditingAPIKey());
    model->setAPIKeyDraft(QStringLiteral("sk-good"));
    model->testAPIKey();
    waitForOutcomes(1);

    const QString reason
        = QStringLiteral("Could not write \"%1\": it is read-only (make it writable to save changes to it)")
              .arg(secrets);
    // The service said yes, yet the state is a rejection with the storing error as its reason:
    // verified is kept for keys that were also stored.
    EXPECT_EQ(model->apiKeyValidationState(), APIKeyValidationState::rejected(reason));
    EXPECT_EQ(model->apiKeyRejection(), reason);
    EXPECT_EQ(model->bannerTitle(), QStringLiteral("API key save failed"));
    EXPECT_EQ(model->bannerDetail(), reason);
    EXPECT_TRUE(log().contains(QStringLiteral("settings: api key save failed error=") + reason));
    EXPECT_TRUE(model->isEditingAPIKey());
    EXPECT_FALSE(model->hasStoredAPIKey());
    EXPECT_EQ(model->apiKeyDraft(), QStringLiteral("sk-good"));
    EXPECT_EQ(keyChanges, 0);
    EXPECT_EQ(beeps, 1);
    // Made writable again so that no read-only file is left when the temporary home is removed.
    QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(SettingsModelTest, ABlankKeyAsksForOneWithoutARequest)
{
    make();
    // Only white space, so trimming leaves nothing to send.
    model->setAPIKeyDraft(QStringLiteral(" \n\t "));
    model->testAPIKey();

    // Checked without waiting for the tester, because the answer is given within the call.
    EXPECT_EQ(
        model->apiKeyValidationState(), APIKeyValidationState::rejected(QStringLiteral("Enter an API key first")));
    EXPECT_EQ(model->bannerTitle(), QStringLiteral("API key is missing"));
    // A missing key is shown as a warning, unlike a rejected or unsaved one.
    EXPECT_FALSE(model->bannerIsError());
    EXPECT_EQ(beeps, 1);
    // Gives a request some real time to turn up; the virtual clock has no say over the network.
    EXPECT_FALSE(server.waitForRequests(1, 200));
}

TEST_F(SettingsModelTest, AnOutcomeOfAKeyTheUserLeftChangesNothing)
{
    struct Case {
        const char *name;
        std::optional<QString> storedKey;
        std::function<void(SettingsModel &)> afterTestStarted;
        bool editingAfter;
        QString draftAfter;
    };
    // Leaving the edit closes the field where a key is stored and keeps it open where there is
    // none. In the third case a newer draft is already in the field, and the late answer to the
    // old key must not clear or mark it.
    const QList<Case> cases {
        { "cancelled over a stored key", QStringLiteral("sk-old"), [](SettingsModel &m) { m.cancelEditingAPIKey(); },
            false, QString() },
        { "cancelled with no key stored", std::nullopt, [](SettingsModel &m) { m.cancelEditingAPIKey(); }, true,
            QString() },
        { "a new edit begun and typed", std::nullopt,
            [](SettingsModel &m) {
                m.beginEditingAPIKey();
                m.setAPIKeyDraft(QStringLiteral("sk-newer"));
            },
            true, QStringLiteral("sk-newer") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->saveAPIKey(c.storedKey);
        // The delay keeps the answer back until the user has moved on.
        server.enqueue(QStringLiteral("/v1/models"), FakeReply::models().withDelay(150));
        // Without this the wait below would be satisfied at once by the outcome of the case
        // before.
        tester->finished = 0;
        keyChanges = 0;
        make();
        model->beginEditingAPIKey();
        model->setAPIKeyDraft(QStringLiteral("sk-abandoned"));
        model->testAPIKey();
        // Runs right after the test was started, with no turn of the event loop between, so the
        // outcome is bound to come too late.
        c.afterTestStarted(*model);
        // The late outcome has to arrive before the checks, or they would hold merely because
        // nothing had happened yet.
        waitForOutcomes(1);

        // The server accepted "sk-abandoned", so only the model's own check keeps it from
        // replacing the stored key.
        EXPECT_EQ(store->loadAPIKey(), c.storedKey);
        EXPECT_EQ(model->apiKeyValidationState(), APIKeyValidationState::idle());
        EXPECT_EQ(model->isEditingAPIKey(), c.editingAfter);
        EXPECT_EQ(model->apiKeyDraft(), c.draftAfter);
        EXPECT_EQ(keyChanges, 0);
    }
}

TEST_F(SettingsModelTest, TheStoredKeyIsTestedWithoutBeingWrittenAgain)
{
    // Stored before the model is built, so the model starts with the field closed and tests this
    // key instead of a draft.
    store->saveAPIKey(QStringLiteral("sk-stored"));
    make();
    ASSERT_FALSE(model->isEditingAPIKey());
    model->testAPIKey();
    waitForOutcomes(1);
    EXPECT_EQ(server.requests().at(0).header("Authorization"), QByteArray("Bearer sk-stored"));
    EXPECT_EQ(model->apiKeyValidationState(), APIKeyValidationState::verified());
    // A key that is already stored is only checked, so the owner hears of no change.
    EXPECT_EQ(keyChanges, 0);
}

} // namespace
