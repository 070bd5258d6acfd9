// Reload on outside edits, and the system's own saves that must not cause one.
#include "app/ControllerFixture.h"

#include "model/ConfigLoader.h"
#include "model/ConfigValidation.h"
#include "model/HelperFileChangedError.h"
#include "panels/StatusPanelController.h"
#include "system/LaunchAtLoginService.h"
#include "windows/Settings/SettingsWindowController.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// A settings file as the user edits it (past the one-time Ask migration, which would rewrite it).
QByteArray dismissAfter(int seconds)
{
    return QStringLiteral(R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": %1})")
        .arg(seconds)
        .toUtf8();
}

class ReloadTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        writeSettings(dismissAfter(3));
        launch();
        reloadsAtLaunch = reloads();
    }

    int reloads() const { return logCount(QStringLiteral("] reloadConfiguration: settingsURL=")); }
    int reloadsSinceLaunch() const { return reloads() - reloadsAtLaunch; }

    // An outside edit of the settings file, seen by the monitor.
    void outsideEdit(int seconds)
    {
        const int before = clock.pendingTimers();
        writeFile(settingsFile(), dismissAfter(seconds));
        ASSERT_TRUE(waitForFileEvent(before));
    }

    Helper helper(const QString &name, qint64 order)
    {
        return Helper({ .name = name, .prompt = QStringLiteral("Do it."), .order = order });
    }

    int reloadsAtLaunch = 0;
};

} // namespace

TEST_F(ReloadTest, AnOutsideEditReloadsHalfASecondLater)
{
    outsideEdit(7);
    clock.advance(499ms);
    EXPECT_EQ(reloadsSinceLaunch(), 0);
    clock.advance(1ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 7);
    EXPECT_TRUE(log().contains(QStringLiteral("configureFileMonitoring unchanged")));
}

TEST_F(ReloadTest, TwoEditsAQuarterSecondApartReloadOnce)
{
    outsideEdit(7);
    clock.advance(250ms); // the first request now waits its 0.3 s
    outsideEdit(8);
    clock.advance(499ms);
    EXPECT_EQ(reloadsSinceLaunch(), 0);
    clock.advance(1ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 8);
    clock.advance(2s);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
}

TEST_F(ReloadTest, OwnSavesNeverReloadAndAnEditInTheQuietTimeIsReadWhenItEnds)
{
    AppConfig changed = delegate->shell.config;
    changed.statusAutoDismissSeconds = 5;
    const int before = clock.pendingTimers();
    delegate->saveConfiguration(changed);
    EXPECT_TRUE(delegate->shell.suppressAutoReload);
    EXPECT_EQ(AppConfig::fromJsonData(readFile(settingsFile())).statusAutoDismissSeconds, 5);
    ASSERT_TRUE(waitForFileEvent(before));
    clock.advance(700ms);
    EXPECT_FALSE(delegate->shell.suppressAutoReload);
    EXPECT_TRUE(log().contains(QStringLiteral("settings: auto reload suppression released generation=1")));

    clock.advance(800ms); // 1.5 s after the save
    outsideEdit(9);
    clock.advance(799ms); // set aside until the quiet time's end at 2 s, then the reload's 0.3 s
    EXPECT_TRUE(log().contains(QStringLiteral("auto reload ignored reason=recentSave")));
    EXPECT_EQ(reloadsSinceLaunch(), 0);
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 5);
    clock.advance(1ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 9);

    // Nothing waits any more: the app sleeps until the next change.
    clock.advance(10s);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    outsideEdit(10);
    clock.advance(500ms);
    EXPECT_EQ(reloadsSinceLaunch(), 2);
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 10);
}

// Settings saves while another program writes settings.json in the same moment, before the
// save's own write: the save reads that version first and puts only the window's change onto it.
// Nothing is lost, and the app holds the merged settings at once, Settings showing them too.
TEST_F(ReloadTest, AnOutsideEditLandingJustBeforeASaveIsKeptUnderTheSavesChange)
{
    delegate->openSettings();
    SettingsModel &settings = delegate->windows.settings->model();
    const auto words = [](const AppConfig &config) {
        QStringList preferred;
        for (const DictionaryEntry &entry : config.dictionary.entries)
            preferred << entry.preferred;
        return preferred;
    };
    const struct {
        const char *name;
        double outsideDelay; // what the other program writes as the hold delay
    } cases[] = { { "another setting", 0.5 }, { "the same setting", 0.9 } };
    double delay = 0.5;
    QStringList added;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(3s);
        delay += 0.1;
        added << QStringLiteral("Word%1").arg(added.size() + 1);
        settings.setRecordDelay(delay);
        QJsonObject theirs = QJsonDocument::fromJson(readFile(settingsFile())).object();
        QJsonObject voice = theirs.value(QStringLiteral("voice")).toObject();
        voice.insert(QStringLiteral("holdActivationDelaySeconds"), c.outsideDelay);
        theirs.insert(QStringLiteral("voice"), voice);
        QJsonArray entries;
        for (const QString &word : std::as_const(added))
            entries.append(QJsonObject { { QStringLiteral("preferred"), word } });
        theirs.insert(QStringLiteral("dictionary"), QJsonObject { { QStringLiteral("entries"), entries } });
        writeFile(settingsFile(), QJsonDocument(theirs).toJson());
        clock.advance(SettingsModel::saveDebounce);

        const AppConfig stored = AppConfig::fromJsonData(readFile(settingsFile()));
        EXPECT_DOUBLE_EQ(stored.voice.holdActivationDelaySeconds, delay) << "the window's change";
        EXPECT_EQ(words(stored), added) << readFile(settingsFile()).toStdString();
        EXPECT_DOUBLE_EQ(delegate->shell.config.voice.holdActivationDelaySeconds, delay);
        EXPECT_EQ(words(delegate->shell.config), added);
        EXPECT_EQ(settings.dictionarySummary(), SettingsModel::dictionarySummaryFor(added.size()));
    }
    EXPECT_EQ(logCount(QStringLiteral("settings: app save took in an outside edit of the settings file")), 2);
}

// Another program leaves settings.json half written, or moves the helpers folder in it, just
// before a Settings save: the save is refused and says so, and so is a second one before the file
// is read (closing the window makes one). Once the reload has read the file, the window's change
// goes onto it and is saved: nothing the person changed is left showing but unsaved.
TEST_F(ReloadTest, ASettingsChangeRefusedForAnOutsideWriteIsSavedOntoTheFileOnceItIsRead)
{
    writeFile(configFolder() + QStringLiteral("/moved/moved.md"), "---\nname: Moved\n---\nMoved here.\n");
    outsideEdit(6); // not the default, to tell the settings last read from defaults
    clock.advance(500ms);
    delegate->openSettings();
    SettingsModel &settings = delegate->windows.settings->model();
    const struct {
        const char *name;
        QByteArray theirs;
    } cases[] = {
        { "half written", R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 8, "voi)" },
        { "the helpers folder moved",
            R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 8, "helpersDirectoryPath": "moved"})" },
    };
    double delay = 0.5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(3s);
        delay += 0.1;
        settings.setRecordDelay(delay);
        clock.advance(100ms);
        const int before = clock.pendingTimers();
        writeFile(settingsFile(), c.theirs);
        ASSERT_TRUE(waitForFileEvent(before));
        clock.advance(SettingsModel::saveDebounce - 100ms);
        EXPECT_EQ(readFile(settingsFile()).toStdString(), c.theirs.toStdString());
        EXPECT_EQ(settings.bannerTitle(), QStringLiteral("Settings not saved yet"));
        EXPECT_TRUE(settings.bannerDetail().endsWith(QStringLiteral("then saves your change onto it.")))
            << settings.bannerDetail().toStdString();
        EXPECT_TRUE(settings.isSavePending());

        clock.advance(100ms);
        settings.saveImmediately();
        EXPECT_EQ(readFile(settingsFile()).toStdString(), c.theirs.toStdString())
            << "a second save before the reload wrote over it";

        // A file that stays half written is set aside only after the reload's settle, and the
        // change goes onto the settings last read, not onto defaults; the person is told.
        clock.advance(2s);
        const AppConfig stored = AppConfig::fromJsonData(readFile(settingsFile()));
        EXPECT_DOUBLE_EQ(stored.voice.holdActivationDelaySeconds, delay) << readFile(settingsFile()).toStdString();
        if (c.theirs == cases[0].theirs) {
            EXPECT_EQ(stored.statusAutoDismissSeconds, 6);
            EXPECT_EQ(delegate->panels.statusPanelController->state().title, QStringLiteral("Data file set aside"));
        }
        EXPECT_DOUBLE_EQ(settings.config().voice.holdActivationDelaySeconds, delay);
        EXPECT_FALSE(settings.isSavePending());
    }
    EXPECT_EQ(readFile(configFolder() + QStringLiteral("/invalid.settings.json")).toStdString(),
        cases[0].theirs.toStdString());
    const AppConfig stored = AppConfig::fromJsonData(readFile(settingsFile()));
    EXPECT_EQ(stored.helpersDirectoryPath, QStringLiteral("moved"));
    EXPECT_EQ(stored.statusAutoDismissSeconds, 8);
    ASSERT_EQ(delegate->shell.config.helpers.size(), 1);
    EXPECT_EQ(delegate->shell.config.helpers[0].name, QStringLiteral("Moved"));
    EXPECT_EQ(readFile(configFolder() + QStringLiteral("/moved/moved.md")),
        QByteArray("---\nname: Moved\n---\nMoved here.\n"));
}

// A helper file written by another program just before a save, its event not yet handled: the
// save does not take the file as its own, and it is read once the quiet time after the save ends.
TEST_F(ReloadTest, AHelperFileEditedJustBeforeASaveIsReadWhenTheQuietTimeEnds)
{
    AppConfig withHelper = delegate->shell.config;
    withHelper.helpers = { helper(QStringLiteral("Fix"), 0) };
    delegate->saveConfiguration(withHelper);
    const QString file = helpersFolder() + QLatin1Char('/') + *delegate->shell.config.helpers[0].storageFileName;
    clock.advance(3s);
    ASSERT_EQ(reloadsSinceLaunch(), 0);

    const int before = clock.pendingTimers();
    writeFile(file, "---\nname: Fix\norder: 0\n---\nEdited elsewhere.\n");
    ASSERT_TRUE(waitForFileEvent(before)); // seen, not yet handed on
    AppConfig changed = delegate->shell.config;
    changed.statusAutoDismissSeconds = 6;
    delegate->saveConfiguration(changed);
    clock.advance(2299ms);
    EXPECT_EQ(delegate->shell.config.helpers[0].prompt, QStringLiteral("Do it."));
    clock.advance(1ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    EXPECT_EQ(delegate->shell.config.helpers[0].prompt, QStringLiteral("Edited elsewhere."));
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 6);
}

// The file events of our own save handled seconds late (the main thread was busy), past every
// time they are ignored: the files hold what we wrote, so nothing is reloaded. An outside edit
// after that still is.
TEST_F(ReloadTest, AnOwnSaveSeenLateIsNotTakenForAnOutsideEdit)
{
    AppConfig changed = delegate->shell.config;
    changed.statusAutoDismissSeconds = 5;
    delegate->saveConfiguration(changed);
    const int before = clock.pendingTimers();
    clock.spend(3s);
    ASSERT_TRUE(waitForFileEvent(before));
    clock.advance(1s);
    EXPECT_FALSE(delegate->shell.suppressAutoReload);
    EXPECT_TRUE(log().contains(QStringLiteral("FileSystemMonitor change")));
    EXPECT_TRUE(log().contains(QStringLiteral("auto reload ignored reason=filesUnchanged")));
    EXPECT_EQ(reloadsSinceLaunch(), 0);

    outsideEdit(9);
    clock.advance(500ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 9);
}

TEST_F(ReloadTest, OnlyTheNewestSaveLiftsTheSuppressionAndLaterEditsAreStillSeen)
{
    AppConfig changed = delegate->shell.config;
    for (int i = 1; i <= 3; ++i) {
        changed.statusAutoDismissSeconds = 3 + i;
        delegate->saveConfiguration(changed);
        clock.advance(500ms);
        // The release task of the previous save found a newer generation.
        EXPECT_TRUE(delegate->shell.suppressAutoReload) << "after save " << i;
    }
    clock.advance(200ms);
    EXPECT_FALSE(delegate->shell.suppressAutoReload);
    EXPECT_EQ(logCount(QStringLiteral("settings: auto reload suppression released")), 1);
    EXPECT_EQ(reloadsSinceLaunch(), 0);

    // Every save replaced the file; the watch followed it.
    clock.advance(3s);
    outsideEdit(12);
    clock.advance(500ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 12);
}

TEST_F(ReloadTest, SavingTheDocumentInForceWritesNothing)
{
    const QDateTime written = QFileInfo(settingsFile()).lastModified();
    AppConfig same = delegate->shell.config;
    std::reverse(same.helpers.begin(), same.helpers.end()); // the save puts them back in order first
    delegate->saveConfiguration(same);
    EXPECT_TRUE(log().contains(QStringLiteral("settings: app save skipped reason=unchanged durationMs=")));
    EXPECT_FALSE(delegate->shell.suppressAutoReload);
    EXPECT_EQ(delegate->shell.autoReloadSuppressionGeneration, 0u);
    EXPECT_EQ(QFileInfo(settingsFile()).lastModified(), written);
}

TEST_F(ReloadTest, ASaveThatFailsValidationChangesNothing)
{
    AppConfig clash = delegate->shell.config;
    Helper first = helper(QStringLiteral("First"), 0);
    first.pressKey = QStringLiteral("k");
    first.pressModifiers = { HotkeyModifier::command, HotkeyModifier::shift };
    Helper second = first;
    second.id = QUuid::createUuid();
    second.name = QStringLiteral("Second");
    second.storageFileName = QStringLiteral("second.md");
    clash.helpers = { first, second };
    const QByteArray before = readFile(settingsFile());
    EXPECT_THROW(delegate->saveConfiguration(clash, second.id), HelperValidationError);
    EXPECT_EQ(readFile(settingsFile()), before);
    EXPECT_FALSE(delegate->shell.suppressAutoReload);
    EXPECT_NE(delegate->shell.config, clash);
}

TEST_F(ReloadTest, PromptOnlyChangeIsAppliedWithoutRebuildingPanelsOrShortcuts)
{
    AppConfig withHelper = delegate->shell.config;
    Helper fix = helper(QStringLiteral("Fix"), 0);
    fix.pressKey = QStringLiteral("g");
    fix.pressModifiers = { HotkeyModifier::command, HotkeyModifier::shift };
    withHelper.helpers = { fix };
    delegate->saveConfiguration(withHelper);
    EXPECT_TRUE(log().contains(QStringLiteral("settings: registerHotkeys durationMs=")));
    const int registrations = hotKeys.entries().size();
    const int menuBuilds = tray.menuBuilds;

    clock.advance(3s);
    AppConfig promptOnly = delegate->shell.config;
    promptOnly.helpers[0].prompt = QStringLiteral("Do it better.");
    delegate->saveConfiguration(promptOnly);
    const QString text = log();
    EXPECT_TRUE(
        text.contains(QStringLiteral("settings: apply diff openAIChanged=false pressHotkeysChanged=false "
                                     "holdHotkeysChanged=false helpersChanged=true helpersPresentationChanged=false")));
    EXPECT_TRUE(text.contains(QStringLiteral("settings: refreshPanels skipped reason=contentOnlyHelperChange")));
    EXPECT_EQ(hotKeys.entries().size(), registrations);
    processEvents();
    EXPECT_EQ(tray.menuBuilds, menuBuilds);
    EXPECT_EQ(delegate->shell.helpers.first().prompt, QStringLiteral("Do it better."));
}

TEST_F(ReloadTest, StartOnLoginWritesAndRemovesTheAutostartEntry)
{
    const QString entry = LaunchAtLoginService::autostartFilePath();
    EXPECT_EQ(entry,
        home.path() + QStringLiteral("/.config/autostart/") + AppRuntimeMetadata::bundleIdentifier()
            + QStringLiteral(".desktop"));
    EXPECT_FALSE(QFileInfo::exists(entry));

    // From the file, at the reload…
    const int before = clock.pendingTimers();
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "startOnLogin": true})");
    ASSERT_TRUE(waitForFileEvent(before));
    clock.advance(500ms);
    ASSERT_TRUE(QFileInfo::exists(entry));
    const QString text = QString::fromUtf8(readFile(entry));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=Quillmot\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\"\n")));

    // …and from a save.
    clock.advance(3s);
    AppConfig off = delegate->shell.config;
    off.startOnLogin = false;
    delegate->saveConfiguration(off);
    EXPECT_FALSE(QFileInfo::exists(entry));

    // A folder the entry cannot go into: the choice is saved, and the user is told the desktop
    // will not follow it.
    const QString folder = QFileInfo(entry).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");
    clock.advance(3s);
    AppConfig on = delegate->shell.config;
    on.startOnLogin = true;
    delegate->saveConfiguration(on);
    EXPECT_TRUE(delegate->shell.config.startOnLogin);
    const StatusPanelState &status = delegate->panels.statusPanelController->state();
    EXPECT_EQ(status.phase, StatusPanelPhase::error);
    EXPECT_EQ(status.title, QStringLiteral("Could not turn on Start on login"));
    EXPECT_TRUE(status.detail.contains(folder)) << status.detail.toStdString();
    EXPECT_TRUE(
        log().contains(QStringLiteral("Launch at login update failed: Could not create the autostart folder ")));

    // Turned off and on again from Settings: the open window's banner says it.
    clock.advance(3s);
    delegate->openSettings();
    SettingsModel &settings = delegate->windows.settings->model();
    for (const bool enabled : { false, true }) {
        settings.systemSection()->setStartOnLogin(enabled);
        clock.advance(SettingsModel::saveDebounce);
    }
    ASSERT_TRUE(settings.bannerMessage().has_value());
    EXPECT_EQ(settings.bannerMessage()->title, QStringLiteral("Could not turn on Start on login"));
    EXPECT_TRUE(settings.bannerMessage()->detail.contains(folder)) << settings.bannerMessage()->detail.toStdString();
}

TEST(LaunchAtLoginServiceTest, ExecArgumentIsQuotedAndEscaped)
{
    EXPECT_EQ(LaunchAtLoginService::quotedExecArgument(QStringLiteral("/opt/Quillmot/quillmot")),
        QStringLiteral("\"/opt/Quillmot/quillmot\""));
    EXPECT_EQ(LaunchAtLoginService::quotedExecArgument(QStringLiteral("/home/a b/100%/$x\"y\\z")),
        QStringLiteral("\"/home/a b/100%%/\\\\$x\\\\\"y\\\\\\\\z\""));
}

TEST_F(ReloadTest, AnUnregistrableShortcutShowsTheErrorAndACorrectedFileStillReloads)
{
    delegate->applicationWillTerminate();
    delegate.reset();
    // Another program holds Super+Shift+H.
    hotKeys.refused = std::pair<quint32, quint32>(4, CarbonModifier::command | CarbonModifier::shift);
    launch();
    const StatusPanelState &status = delegate->panels.statusPanelController->state();
    EXPECT_EQ(status.title, QStringLiteral("Failed to start"));
    EXPECT_EQ(status.detail.toStdString(), "Failed to register hotkey Super+Shift+H, X error: 10");
    EXPECT_FALSE(delegate->triggers.hotKeyManager);
    EXPECT_TRUE(delegate->triggers.registeredHotKeyByRegistrationID.isEmpty());
    // The rest of the reload ran: the file is watched.
    EXPECT_FALSE(delegate->shell.monitoredConfigPaths.isEmpty());

    const int before = clock.pendingTimers();
    writeFile(settingsFile(),
        R"({"askHelperMigrationCompleted": true,
                  "windowHotkeys": {"helpersPanel": {"key": "j", "modifiers": ["command", "shift"], "enabled": true}}})");
    ASSERT_TRUE(waitForFileEvent(before));
    clock.advance(500ms);
    EXPECT_TRUE(log().contains(
        QStringLiteral("hotkey registration complete: count=1, registrations=window:helpersPanel=Super+Shift+J")));
    EXPECT_TRUE(delegate->triggers.hotKeyManager);
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible()); // the failure no longer holds
}

// Another program writes settings.json in place and the reload reads it in between: empty (just
// truncated) or half written. Read again after a short settle, a file it finishes meanwhile is
// taken as any edit, and nothing is set aside. Only a file that still does not read after the
// settle is set aside; the settings last read stay in effect and take its place on disk, and the
// person is told where it went.
TEST_F(ReloadTest, ASettingsFileThatDoesNotReadIsReadAgainAndSetAsideOnlyWhenItStaysSo)
{
    const QByteArray finished = dismissAfter(9);
    const struct {
        const char *name;
        QByteArray unread;
        std::optional<std::chrono::milliseconds> finishedAfter; // after the reload first read it
    } cases[] = {
        { "truncated, written again 50 ms later", QByteArray(), 50ms },
        { "written half, finished 0.5 s later", finished.left(finished.size() / 2), 500ms },
        { "left empty", QByteArray(), std::nullopt },
        { "left broken", "{ not json", std::nullopt },
    };
    const QString invalidFile = configFolder() + QStringLiteral("/invalid.settings.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(invalidFile);
        outsideEdit(7);
        clock.advance(3s);
        ASSERT_EQ(delegate->shell.config.statusAutoDismissSeconds, 7);

        int before = clock.pendingTimers();
        writeFile(settingsFile(), c.unread);
        ASSERT_TRUE(waitForFileEvent(before));
        clock.advance(500ms); // read now, and found not to read
        EXPECT_FALSE(QFileInfo::exists(invalidFile)) << "set aside at the first read";
        EXPECT_EQ(readFile(settingsFile()), c.unread);
        EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 7);
        EXPECT_TRUE(log().contains(QStringLiteral("auto reload: the settings file does not read yet")));
        if (c.finishedAfter) {
            clock.advance(*c.finishedAfter);
            before = clock.pendingTimers();
            writeFile(settingsFile(), finished);
            ASSERT_TRUE(waitForFileEvent(before));
        }
        clock.advance(3s);

        if (c.finishedAfter) {
            EXPECT_FALSE(QFileInfo::exists(invalidFile));
            EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 9);
            EXPECT_EQ(readFile(settingsFile()), finished);
            EXPECT_FALSE(delegate->isTerminalWarningStatusVisible());
            continue;
        }
        ASSERT_TRUE(QFileInfo::exists(invalidFile));
        EXPECT_EQ(readFile(invalidFile), c.unread);
        EXPECT_EQ(delegate->shell.config.statusAutoDismissSeconds, 7);
        EXPECT_EQ(AppConfig::fromJsonData(readFile(settingsFile())).statusAutoDismissSeconds, 7);
        const StatusPanelState &shown = delegate->panels.statusPanelController->state();
        EXPECT_EQ(shown.title, QStringLiteral("Data file set aside"));
        EXPECT_TRUE(shown.detail.endsWith(
            QStringLiteral("so the settings last read stay in effect. Moved to ") + invalidFile + QLatin1Char('.')))
            << shown.detail.toStdString();
        clock.advance(8s); // the notice counts down
    }
}

// An editor that writes a helper file in place changes no folder entry: the file itself is
// watched, so the edit reloads like any other, and the saved helper knows its file from the save.
TEST_F(ReloadTest, AHelperFileSavedInPlaceReloadsHalfASecondLater)
{
    AppConfig withHelper = delegate->shell.config;
    withHelper.helpers = { helper(QStringLiteral("Fix"), 0) };
    delegate->saveConfiguration(withHelper);
    ASSERT_EQ(delegate->shell.config.helpers.size(), 1);
    ASSERT_TRUE(delegate->shell.config.helpers[0].storageFileName);
    const QString file
        = ConfigLoader::resolveHelpersDirectoryURL(delegate->shell.config, QFileInfo(settingsFile()).absolutePath())
        + QLatin1Char('/') + *delegate->shell.config.helpers[0].storageFileName;
    ASSERT_TRUE(QFileInfo::exists(file));
    clock.advance(3s); // past the time our own save's events are ours

    // writeFile truncates and writes the same file, as nano and a shell's ">" do.
    const int before = clock.pendingTimers();
    writeFile(file, "---\nname: Fix\norder: 0\n---\nEdited in nano.\n");
    ASSERT_TRUE(waitForFileEvent(before));
    clock.advance(500ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    ASSERT_EQ(delegate->shell.config.helpers.size(), 1);
    EXPECT_EQ(delegate->shell.config.helpers[0].prompt, QStringLiteral("Edited in nano."));
}

// An edit made while our own save's events are still ignored is not seen by the watch; the next
// save of that helper finds it on disk, writes nothing, and reads the file again at once.
TEST_F(ReloadTest, ASaveOverAHelperFileEditedOnDiskFailsAndReadsTheEditInstead)
{
    AppConfig withHelper = delegate->shell.config;
    withHelper.helpers = { helper(QStringLiteral("Fix"), 0) };
    delegate->saveConfiguration(withHelper);
    const QString file
        = ConfigLoader::resolveHelpersDirectoryURL(delegate->shell.config, QFileInfo(settingsFile()).absolutePath())
        + QLatin1Char('/') + *delegate->shell.config.helpers[0].storageFileName;
    const QByteArray usersEdit = "---\nname: Fix\norder: 0\n---\nThe user's words.\n";
    writeFile(file, usersEdit); // within the two seconds after our save: not reloaded
    clock.advance(1s);

    AppConfig stale = delegate->shell.config;
    stale.helpers[0].prompt = QStringLiteral("The panel's words.");
    EXPECT_THROW(delegate->saveConfiguration(stale), HelperFileChangedError);
    EXPECT_EQ(readFile(file), usersEdit);
    clock.advance(500ms);
    EXPECT_EQ(reloadsSinceLaunch(), 1);
    EXPECT_EQ(delegate->shell.config.helpers[0].prompt, QStringLiteral("The user's words."));
}
