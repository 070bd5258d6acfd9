// The launch sequence: what the user sees first, and how a failed start is reported.
#include "app/ControllerFixture.h"

#include "core/SetAsideFiles.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "panels/StatusPanelModel.h"
#include "storage/LogHistoryStore.h"
#include "storage/StorageTestSupport.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "windows/WindowControllers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QWidget>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

class LaunchTest : public ControllerFixture {
protected:
    const StatusPanelState &shownStatus() const { return delegate->panels.statusPanelController->state(); }
};

struct LaunchCase {
    const char *name;
    bool completedOnce;
    bool keyStored;
    bool trusted;
    bool ready;
};

} // namespace

TEST_F(LaunchTest, LaunchStatusFollowsOnboardingKeyAndTrust)
{
    const LaunchCase cases[] = {
        { "first launch", false, false, true, false },
        { "key but onboarding never finished", false, true, true, false },
        { "finished but key removed", true, false, true, false },
        { "finished but no X11 keyboard access", true, true, false, false },
        { "everything in place", true, true, true, true },
    };
    for (const LaunchCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome caseHome;
        UserDefaults caseDefaults(caseHome.file(QStringLiteral("defaults.conf")));
        caseDefaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), c.completedOnce);
        keyStore->key = c.keyStored ? std::optional(QStringLiteral("sk-test")) : std::nullopt;
        trusted = c.trusted;
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        services.clock = &clock;
        services.defaults = &caseDefaults;
        services.isAccessibilityTrusted = [this] { return trusted; };
        services.apiKeyStore = keyStore;
        services.hotKeyCenter = &hotKeys;
        services.voiceAudio = VoiceAudioServices { microphones, FakeAudioRecorder::factory(recorder), &clock };
        AppDelegate controller(services);
        controller.windows.makeOnboardingWindow = [this](OnboardingModel &, OnboardingViewContext &) {
            return std::make_unique<FakeAppWindow>(clock, onboardingWindow);
        };
        controller.panels.makeStatusPanelWindow = [] { return std::make_unique<FakePanelWindow>(); };
        controller.panels.makeHelpersPanelWindow = [] {
            return std::make_unique<FakePanelWindow>(
                std::make_shared<FakePanelWindow::Record>(), FakePanelWindow::Kind::keyCapable);
        };
        controller.panels.makeAskPanelWindow = [] {
            return std::make_unique<FakePanelWindow>(
                std::make_shared<FakePanelWindow::Record>(), FakePanelWindow::Kind::keyCapable);
        };
        controller.applicationDidFinishLaunching();

        const StatusPanelState &status = controller.panels.statusPanelController->state();
        EXPECT_EQ(status.phase, StatusPanelPhase::success);
        EXPECT_EQ(status.successGlyph, StatusPanelSuccessGlyph::mascot);
        EXPECT_EQ(status.terminalAction, StatusPanelTerminalAction::dismiss());
        if (c.ready) {
            EXPECT_EQ(status.title, QStringLiteral("Ready to Help"));
            EXPECT_EQ(status.detail, QStringLiteral("Quillmot is active"));
            EXPECT_FALSE(controller.windows.onboarding);
        } else {
            EXPECT_EQ(status.title, QStringLiteral("Setup required"));
            EXPECT_EQ(status.detail, QStringLiteral("Please finish setup to start using Quillmot."));
            EXPECT_TRUE(controller.windows.onboarding);
        }
        // The client exists exactly when a key is stored.
        EXPECT_EQ(bool(controller.openAI.client), c.keyStored);
        controller.applicationWillTerminate();
        processEvents(); // cancelled waits end while their clock still exists
    }
}

TEST_F(LaunchTest, ReadyLaunchLogsTheClientAndDismissesItselfAfterTheConfiguredTime)
{
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    keyStore->key = QStringLiteral("sk-test");
    writeSettings(R"({"statusAutoDismissSeconds": 2})");
    launch();
    EXPECT_EQ(shownStatus().title, QStringLiteral("Ready to Help"));
    EXPECT_TRUE(log().contains(
        QStringLiteral("OpenAI client configured: model=gpt-5.4, transcriptionModel=gpt-4o-transcribe")));
    clock.advance(1900ms);
    EXPECT_TRUE(delegate->panels.statusPanelController->isVisible());
    clock.advance(400ms); // the last tick at 2 s, the dismissal 0.26 s later
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible()) << log().toStdString();
}

TEST_F(LaunchTest, WithoutAKeyTheClientIsNotConfiguredAndTheWizardOpens)
{
    launch();
    EXPECT_FALSE(delegate->openAI.client);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("OpenAI client not configured: missing API key")));
    EXPECT_TRUE(text.contains(QStringLiteral("onboarding: presenting wizard reason=launch")));
    EXPECT_EQ(tray.tip, QStringLiteral("Quillmot"));

    // An unreadable key store counts as no key and says why.
    keyStore->failReading = true;
    delegate->configureOpenAIClient();
    EXPECT_FALSE(delegate->openAI.client);
    EXPECT_TRUE(
        log().contains(QStringLiteral("OpenAI client setup failed: Stored OpenAI API key could not be decrypted")));
}

TEST_F(LaunchTest, SettingsOpenOnceOnReadyLaunchButWaitBehindTheWizard)
{
    const QString key = QStringLiteral("Quillmot.OpenSettingsOnLaunch");
    defaults.setBoolean(key, true);
    launch(); // first launch: the wizard comes first and the request waits
    EXPECT_TRUE(delegate->windows.onboarding);
    EXPECT_FALSE(delegate->windows.settings);
    EXPECT_EQ(defaults.boolean(key), true);
    delegate->applicationWillTerminate();
    delegate.reset();

    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    keyStore->key = QStringLiteral("sk-test");
    launch();
    EXPECT_TRUE(delegate->windows.settings);
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_TRUE(log().contains(QStringLiteral("Opening Settings from launch preference")));
}

// With no settings read yet, a broken file's place is taken by the defaults; the person is told
// where it went, in place of the greeting, and no helper is made that they did not ask for.
TEST_F(LaunchTest, BrokenSettingsFileIsSetAsideAndTheLaunchGoesOn)
{
    writeSettings("{ \"statusAutoDismissSeconds\": ");
    launch();
    const QString invalidFile = configFolder() + QStringLiteral("/invalid.settings.json");
    EXPECT_EQ(readFile(invalidFile), QByteArray("{ \"statusAutoDismissSeconds\": "));
    EXPECT_EQ(shownStatus().title, QStringLiteral("Data file set aside"));
    EXPECT_TRUE(shownStatus().detail.startsWith(QStringLiteral("settings.json: it did not read as settings (")))
        << shownStatus().detail.toStdString();
    EXPECT_TRUE(shownStatus().detail.endsWith(
        QStringLiteral("so the default settings took its place. Moved to ") + invalidFile + QLatin1Char('.')))
        << shownStatus().detail.toStdString();
    EXPECT_EQ(delegate->shell.configURL, settingsFile());
    EXPECT_TRUE(delegate->shell.config.helpers.isEmpty());
    EXPECT_TRUE(QDir(helpersFolder()).isEmpty());
    EXPECT_FALSE(log().contains(QStringLiteral("Startup failed")));
}

// With a disk too full to write the history, the launch keeps the history as the file holds it,
// and the usage index derived from it stays as it was: nothing the user sees is emptied.
TEST_F(LaunchTest, AHistoryThatCannotBeSavedIsKeptAsRead)
{
    writeSettings(R"({"askHelperMigrationCompleted": true})");
    QList<RunHistoryEntry> entries;
    for (int i = 0; i <= 12; ++i) {
        RunHistoryEntry entry = makeEntry(clock.now().addSecs(-3600 * i), QString(300, QLatin1Char('w')));
        if (i == 12)
            entry.createdAt = clock.now().addDays(-40); // pruning would drop it
        entries.append(entry);
    }
    LogHistoryStore(configFolder()).save(entries);
    const UsageStatisticsIndexStore indexStore(configFolder());
    indexStore.save(UsageStatisticsIndexStore::rebuild(entries, QTimeZone::systemTimeZone()));
    const QByteArray history = readFile(configFolder() + QStringLiteral("/log-history.json"));
    const QByteArray index = readFile(indexStore.filePath());
    ASSERT_GT(history.size(), index.size() + 2048);

    {
        const FileSizeLimit diskFull(index.size() + 1024); // the index fits, the history does not
        launch();
    }
    EXPECT_EQ(delegate->history.entries(), entries);
    EXPECT_EQ(delegate->history.usageIndex().entrySnapshots.size(), size_t(entries.size()));
    EXPECT_EQ(readFile(configFolder() + QStringLiteral("/log-history.json")), history);
    EXPECT_EQ(readFile(indexStore.filePath()), index);
}

// The launch does not wait for the history file: it is read off the main thread, and a run
// recorded before it is in is merged, not overwritten. Whatever reads the history sees it once
// it is in: the reconciliation of a run a crash cut off, the usage figures, the menu's recent
// entries, and the file holds all of it.
TEST_F(LaunchTest, TheHistoryIsReadAfterTheLaunchAndEveryReaderSeesItOnceIn)
{
    writeSettings(R"({"askHelperMigrationCompleted": true})");
    const RunHistoryEntry done = makeEntry(clock.now().addSecs(-600), QStringLiteral("finished earlier"));
    RunHistoryEntry cut = makeEntry(clock.now().addSecs(-300), QStringLiteral("cut off by a crash"));
    cut.pipelineState = RunHistoryEntry::PipelineState::processing;
    LogHistoryStore(configFolder()).save({ cut, done });

    make();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->history.isLoading());
    EXPECT_TRUE(delegate->history.entries().isEmpty());
    const RunHistoryEntry meanwhile = makeEntry(clock.now(), QStringLiteral("recorded during the load"));
    delegate->appendRunHistoryEntry(meanwhile, true);

    delegate->history.waitForLoad();
    const QList<RunHistoryEntry> entries = delegate->history.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], meanwhile);
    EXPECT_EQ(entries[1].id, cut.id);
    EXPECT_EQ(entries[1].pipelineState, RunHistoryEntry::PipelineState::interrupted);
    EXPECT_EQ(entries[2], done);
    EXPECT_EQ(delegate->history.usageIndex(), UsageStatisticsIndexStore::rebuild(entries, QTimeZone::systemTimeZone()));
    EXPECT_EQ(tray.menu.recentEntries, 2);
    EXPECT_EQ(tray.menu.logEntryIDByMenuTag.values().size(), 2);
    EXPECT_TRUE(tray.menu.logEntryIDByMenuTag.values().contains(cut.id));
    delegate->flushRunHistoryWrites();
    EXPECT_EQ(LogHistoryStore(configFolder()).load(), entries);
}

// Data files set aside are found only once the history is read, after the launch status: the
// user is told which went where, once, and a warning already on screen is read first.
TEST_F(LaunchTest, DataFilesSetAsideAreToldOnceTheWarningBeforeThemHasGone)
{
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    keyStore->key = QStringLiteral("sk-test");
    writeSettings(R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 2})");
    const QString notes = home.file(QStringLiteral("notes/todo.txt"));
    writeFile(notes, "buy milk\n");
    const QString history = configFolder() + QLatin1Char('/') + LogHistoryStore::fileName();
    const QString index = configFolder() + QLatin1Char('/') + UsageStatisticsIndexStore::fileName();
    for (const QString &link : { helpersFolder() + QStringLiteral("/notes.md"), history, index })
        ASSERT_TRUE(QFile::link(notes, link)) << link.toStdString();

    make();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(shownStatus().title, QStringLiteral("Helper file skipped"));
    delegate->history.waitForLoad();
    EXPECT_EQ(shownStatus().title, QStringLiteral("Helper file skipped"));

    clock.advance(2400ms); // the helper file's warning counts down and goes
    EXPECT_EQ(shownStatus().phase, StatusPanelPhase::warning);
    EXPECT_EQ(shownStatus().kind, StatusKind::warning);
    EXPECT_EQ(shownStatus().title, QStringLiteral("2 data files set aside"));
    const QString reason = QStringLiteral(": it is a symbolic link, and the app reads and writes its own files only.");
    EXPECT_EQ(shownStatus().detail,
        LogHistoryStore::fileName() + reason + QStringLiteral(" Moved to ") + history + QStringLiteral(".set-aside.\n")
            + UsageStatisticsIndexStore::fileName() + reason + QStringLiteral(" Moved to ") + index
            + QStringLiteral(".set-aside."));

    clock.advance(2400ms);
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible());
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible()) << "told once";
    EXPECT_EQ(readFile(notes), "buy milk\n");
}

// The record of data files set aside is what a launch that ends before the user read the notice
// leaves to the next: it keeps the files while their notice shows, and lets them go once the
// notice was dismissed, or for a later notice, once that one counted down.
TEST_F(LaunchTest, TheRecordOfFilesSetAsideKeepsThemUntilTheirNoticeWasRead)
{
    const QString record = home.file(QStringLiteral("support/set-aside-files.json"));
    SetAsideFiles::keepRecordIn(record, { configFolder() });
    const auto recorded = [&] {
        QStringList leftOut;
        return QFileInfo::exists(record) ? SetAsideFiles::decodeRecord(readFile(record), { configFolder() }, leftOut)
                                         : QList<SetAsideFile>();
    };
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    keyStore->key = QStringLiteral("sk-test");
    writeSettings(R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 2})");
    const QString notes = home.file(QStringLiteral("notes/todo.txt"));
    writeFile(notes, "buy milk\n");
    const QString history = configFolder() + QLatin1Char('/') + LogHistoryStore::fileName();
    ASSERT_TRUE(QFile::link(notes, history));

    make();
    delegate->applicationDidFinishLaunching();
    delegate->history.waitForLoad();
    ASSERT_EQ(shownStatus().title, QStringLiteral("Data file set aside"));
    ASSERT_EQ(recorded().size(), 1);
    EXPECT_EQ(recorded().first().path, history);
    clock.advance(1000ms);
    EXPECT_EQ(recorded().size(), 1) << "still on the screen, not yet read";
    delegate->panels.statusPanelController->model().press(0); // Dismiss
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible());
    EXPECT_FALSE(QFileInfo::exists(record)) << "dismissed: read";

    const SetAsideFile index { configFolder() + QLatin1Char('/') + UsageStatisticsIndexStore::fileName(),
        configFolder() + QLatin1Char('/') + UsageStatisticsIndexStore::fileName() + QStringLiteral(".set-aside"),
        QStringLiteral("it is a FIFO, not a regular file") };
    SetAsideFiles::keep(index);
    delegate->reloadConfiguration();
    delegate->history.waitForLoad();
    ASSERT_EQ(shownStatus().title, QStringLiteral("Data file set aside"));
    EXPECT_EQ(recorded(), QList<SetAsideFile>({ index }));
    clock.advance(1000ms);
    EXPECT_EQ(recorded(), QList<SetAsideFile>({ index })) << "counting down, not yet read";
    clock.advance(1400ms);
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible());
    EXPECT_FALSE(QFileInfo::exists(record)) << "counted down: read";
    SetAsideFiles::keepRecordIn(QString());
}

TEST_F(LaunchTest, ConfigurationThatCannotBeLoadedFailsTheStartVisibly)
{
    // The helpers folder the settings name is a file: the loader refuses it.
    const QString blocker = home.file(QStringLiteral("not-a-folder"));
    writeFile(blocker, "x");
    writeSettings(QStringLiteral(R"({"helpersDirectoryPath": "%1"})").arg(blocker).toUtf8());
    launch();

    const StatusPanelState &status = shownStatus();
    EXPECT_EQ(status.phase, StatusPanelPhase::error);
    EXPECT_EQ(status.title, QStringLiteral("Failed to start"));
    const QString description
        = QStringLiteral("Invalid helper markdown file: Helpers path exists but is not a directory: ") + blocker;
    EXPECT_EQ(status.detail.toStdString(), description.toStdString());
    EXPECT_EQ(status.terminalAction, StatusPanelTerminalAction::openActivityLog());
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("] Startup failed: ") + description + QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("] Startup failed details errorType=ConfigError error=") + description))
        << text.toStdString();
    // No launch status and no wizard; the failure is in the Activity Log.
    EXPECT_FALSE(delegate->windows.onboarding);
    ASSERT_FALSE(delegate->history.entries().isEmpty());
    EXPECT_EQ(delegate->history.entries().first().kind, RunHistoryEntry::EntryKind::error);
    // The tray and its menu were set up before and stay usable.
    EXPECT_GE(tray.menuBuilds, 1);
}

TEST_F(LaunchTest, EscapeFromAnyApplicationCancelsTheRunningWorkflow)
{
    launch();
    // The Escape monitor, and the hold monitor for the default Dictation helper's key.
    ASSERT_EQ(keys.globalMonitorCount(), 2);
    ASSERT_EQ(keys.localMonitorCount(), 2);

    delegate->workflows().processingTask().start(
        [&](CancellationToken token) -> QCoro::Task<void> { co_await sleepFor(1h, token, clock); });
    KeyEvent other;
    other.keyCode = 0; // "a"
    keys.sendGlobal(other);
    processEvents();
    EXPECT_TRUE(delegate->workflows().processingTask().isActive());
    EXPECT_FALSE(keys.sendLocal(other));

    KeyEvent escapeUp;
    escapeUp.type = KeyEvent::Type::keyUp;
    escapeUp.keyCode = 53;
    keys.sendGlobal(escapeUp);
    processEvents();
    EXPECT_TRUE(delegate->workflows().processingTask().isActive());

    KeyEvent escape;
    escape.keyCode = 53;
    EXPECT_TRUE(keys.sendLocal(escape)); // our own window: consumed because it acted
    ASSERT_TRUE(waitUntil([&] { return !delegate->workflows().processingTask().isActive(); }));

    // Installing again replaces both monitors.
    delegate->configureEscapeCancellationMonitor();
    EXPECT_EQ(keys.globalMonitorCount(), 2);
    EXPECT_EQ(keys.localMonitorCount(), 2);
}

TEST_F(LaunchTest, AnotherApplicationComingToTheFrontHidesTheHelpersPanel)
{
    workspace.bringToFront(4242, QStringLiteral("quillmot"), 7); // ourselves
    workspace.ownProcessIdentifier = 4242;
    launch();
    delegate->toggleHelpersPanelFromMenu();
    ASSERT_TRUE(delegate->panels.helpersPanelController->isVisible());

    clock.advance(1s); // nothing changed in front
    EXPECT_TRUE(delegate->panels.helpersPanelController->isVisible());

    workspace.bringToFront(1001, QStringLiteral("XTerm"), 99);
    clock.advance(300ms);
    processEvents();
    EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
    EXPECT_TRUE(log().contains(QStringLiteral("helpers panel hide from external activation: app=xterm, pid=1001")));
}

TEST_F(LaunchTest, ClosingAWindowReturnsToTheTrayOnlyPresence)
{
    // Set up before: no wizard stays open to keep the application regular.
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    keyStore->key = QStringLiteral("sk-test");
    launch();
    activation.current = ActivationPolicy::regular;
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->close();
    ASSERT_TRUE(waitUntil([&] { return activation.current == ActivationPolicy::accessory; }));
}
