#pragma once

// A controller on fakes of the desktop, a virtual clock and a temporary home, for the tests of
// launch, reload, save, shortcuts, updates and shutdown.

#include "app/AppDelegate.h"
#include "app/FakeStatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/SetAsideFiles.h"
#include "model/Helper.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/UserDefaults.h"
#include "support/FakeAppWindow.h"
#include "support/FakeOpenAIServer.h"
#include "support/FakePanelWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAccessibilityClient.h"
#include "support/platform/FakeAudio.h"
#include "support/platform/FakeAudioFilePlayer.h"
#include "support/platform/FakeHotKeyCenter.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "support/platform/FakeKeyboardSynthesizer.h"
#include "support/platform/FakePasteboard.h"
#include "support/platform/FakeSoundPlayer.h"
#include "support/platform/FakeWorkspace.h"
#include "system/HotKeyManager.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/HelperRun/HelperRunWorkflow.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

namespace quillmot::test {

// Key codes and helpers several controller tests share.
inline constexpr quint16 keyCodeV = 9;
inline constexpr quint16 rightControl = 62;
inline constexpr quint32 superShift = CarbonModifier::command | CarbonModifier::shift;
inline constexpr quint32 altCtrl = CarbonModifier::option | CarbonModifier::control;

// A voice helper on the hold shortcut `key`.
inline Helper holdHelper(const QString &name, const QString &key)
{
    return Helper(
        { .name = name, .source = Helper::Source::voice, .hotkeyMode = Helper::HotkeyMode::hold, .holdKey = key });
}

// A voice helper; held on right Control when `mode` is hold.
inline Helper voiceHelper(
    const QString &name, const QString &prompt = QString(), Helper::HotkeyMode mode = Helper::HotkeyMode::press)
{
    return Helper({ .name = name,
        .source = Helper::Source::voice,
        .prompt = prompt,
        .hotkeyMode = mode,
        .holdKey = mode == Helper::HotkeyMode::hold ? std::optional(QStringLiteral("right_control")) : std::nullopt });
}

// The API key held in memory; a test can make reading it fail.
class MemoryKeyStore final : public OpenAIAPIKeyStoring {
public:
    std::optional<QString> key;
    bool failReading = false;
    std::optional<QString> loadAPIKey() override
    {
        if (failReading)
            throw OpenAIAPIKeyStoreError::decryptionFailed();
        return key;
    }
    void saveAPIKey(const std::optional<QString> &apiKey) override { key = apiKey; }
};

// An update feed served over HTTP on 127.0.0.1.
inline QByteArray feedDocument(const QList<std::pair<QString, QString>> &displayAndBuild)
{
    QByteArray xml
        = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:quillmot=\"https://quillmot.org/xml/updates\">"
          "<channel><title>Quillmot</title>";
    for (const auto &[display, build] : displayAndBuild) {
        xml += "<item><title>Quillmot " + display.toUtf8() + "</title><link>https://quillmot.org/download/"
            + build.toUtf8() + "</link><quillmot:displayVersion>" + display.toUtf8()
            + "</quillmot:displayVersion><quillmot:buildVersion>" + build.toUtf8() + "</quillmot:buildVersion></item>";
    }
    return xml + "</channel></rss>\n";
}

class ControllerFixture : public TempHomeTest {
protected:
    ControllerFixture()
        : defaults(home.file(QStringLiteral("defaults.conf")))
        , savedFeedVariable(qgetenv("QUILLMOT_UPDATE_FEED_URL"))
        , hadFeedVariable(qEnvironmentVariableIsSet("QUILLMOT_UPDATE_FEED_URL"))
    {
        // The launch checks for updates: against a feed of our own, never the real host.
        serveFeed({});
        qputenv("QUILLMOT_UPDATE_FEED_URL", (feedServer.url().toString() + QStringLiteral("/feed.xml")).toUtf8());
        // A file an earlier test set aside is no news to this one, whether its notice was still to
        // come or on the screen: taking the untold ones puts them with those a notice shows, and a
        // record kept now would keep those too.
        SetAsideFiles::takeUntold();
        SetAsideFiles::keepRecordIn(QString());
    }

    ~ControllerFixture() override
    {
        if (delegate && !delegate->shell.isTerminatingApplication)
            delegate->applicationWillTerminate();
        delegate.reset();
        // Cancelled waits resume on the next turn and refer to this test's clock: let them end now.
        QCoreApplication::processEvents();
        if (hadFeedVariable)
            qputenv("QUILLMOT_UPDATE_FEED_URL", savedFeedVariable);
        else
            qunsetenv("QUILLMOT_UPDATE_FEED_URL");
    }

    void serveFeed(const QList<std::pair<QString, QString>> &items)
    {
        feedServer.setDefaultReply(
            QStringLiteral("/feed.xml"), FakeReply::raw(200, feedDocument(items), "application/rss+xml"));
    }

    AppDelegate &make()
    {
        AppDelegate::Services services;
        services.statusItem = &tray;
        services.activation = &activation;
        services.clock = &clock;
        services.defaults = &defaults;
        services.isAccessibilityTrusted = [this] { return trusted; };
        services.openURL = [this](const QUrl &url) {
            openedURLs << url;
            return browserAvailable;
        };
        services.terminate = [this] { ++terminateRequests; };
        services.showResultFile = [this](const QString &path) { shownResultFiles << path; };
        services.keyEventMonitor = &keys;
        services.workspace = &workspace;
        services.hotKeyCenter = &hotKeys;
        services.accessibility = &accessibility;
        services.pasteboard = &pasteboard;
        services.keyboard = &keyboard;
        services.apiKeyStore = keyStore;
        services.makeSoundPlayer = [events = sounds, made = std::make_shared<int>(0)] {
            return std::make_unique<FakeSoundPlayer>(events, ++*made);
        };
        services.voiceAudio = VoiceAudioServices { microphones, FakeAudioRecorder::factory(recorder), &clock };
        services.outputVolume = outputVolume;
        services.pauseAtQuit = [this](std::chrono::milliseconds pause) {
            pausesAtQuit << pause;
            if (whilePausingAtQuit)
                whilePausingAtQuit();
        };
        delegate = std::make_unique<AppDelegate>(services);
        delegate->panels.makeStatusPanelWindow = [this] { return std::make_unique<FakePanelWindow>(statusWindow); };
        delegate->panels.makeHelpersPanelWindow
            = [this] { return std::make_unique<FakePanelWindow>(helpersWindow, FakePanelWindow::Kind::keyCapable); };
        delegate->panels.makeAskPanelWindow
            = [this] { return std::make_unique<FakePanelWindow>(askWindow, FakePanelWindow::Kind::keyCapable); };
        delegate->windows.makeSettingsWindow
            = [this](SettingsModel &) { return std::make_unique<FakeAppWindow>(clock, settingsWindow); };
        delegate->windows.makeDictionaryWindow
            = [this](DictionaryEditorModel &) { return std::make_unique<FakeAppWindow>(clock, dictionaryWindow); };
        delegate->windows.makeActivityLogWindow = [this](ActivityLogModel &, ActivityLogDetailModel &) {
            return std::make_unique<FakeAppWindow>(clock, activityLogWindow);
        };
        delegate->windows.makeActivityLogAudioPlayer = FakeAudioFilePlayer::factory(activityLogPlayer);
        delegate->windows.makeOnboardingWindow = [this](OnboardingModel &, OnboardingViewContext &) {
            return std::make_unique<FakeAppWindow>(clock, onboardingWindow);
        };
        delegate->generatePrompt.makeWindow = [this](GeneratePromptFlowModel &) {
            return std::make_unique<FakeAppWindow>(clock, generatePromptWindow);
        };
        return *delegate;
    }

    // The launch, and the history it reads off the main thread merged, as the event loop would
    // deliver it.
    AppDelegate &launch()
    {
        if (!delegate)
            make();
        delegate->applicationDidFinishLaunching();
        delegate->history.waitForLoad();
        return *delegate;
    }

    QString configFolder() const
    {
        return home.documents() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    }
    QString settingsFile() const { return configFolder() + QStringLiteral("/settings.json"); }
    QString helpersFolder() const { return configFolder() + QStringLiteral("/helpers"); }

    // Everything logged so far in this test's log file.
    QString log() const
    {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(configFolder() + QStringLiteral("/logs/quillmot.log")));
    }
    int logCount(const QString &text) const { return int(log().count(text)); }

    // A settings file with no helpers of its own (so no default helper is copied in).
    void writeSettings(const QByteArray &json)
    {
        writeFile(settingsFile(), json);
        QDir().mkpath(helpersFolder());
    }

    // Waits (in real time) until the file monitor has seen a change and scheduled its report.
    ::testing::AssertionResult waitForFileEvent(int before)
    {
        if (waitUntil([&] { return clock.pendingTimers() > before; }, 4000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no file event seen";
    }

    // What another program writes to settings.json: the migration done and a status time of its own.
    static QByteArray theirSettings(int dismissAfterSeconds)
    {
        return QStringLiteral(R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": %1})")
            .arg(dismissAfterSeconds)
            .toUtf8();
    }
    // Another program writing settings.json in place, stopped half way through `finished`; the
    // app has seen the half-written file.
    ::testing::AssertionResult writeSettingsHalfWay(const QByteArray &finished)
    {
        const int before = clock.pendingTimers();
        writeFile(settingsFile(), finished.left(finished.size() / 2));
        return waitForFileEvent(before);
    }
    // The same program finishing the file half a second later.
    ::testing::AssertionResult finishSettingsAfterAPause(const QByteArray &finished)
    {
        clock.advance(std::chrono::milliseconds(500));
        const int before = clock.pendingTimers();
        writeFile(settingsFile(), finished);
        return waitForFileEvent(before);
    }
    // The app quits while that program is half way; it finishes the file during the quit's pause
    // number `atPause` (never, without one).
    void quitWhileSettingsAreFinishedAtPause(const QByteArray &finished, std::optional<qsizetype> atPause)
    {
        whilePausingAtQuit = [&] {
            if (atPause && pausesAtQuit.size() == *atPause)
                writeFile(settingsFile(), finished);
        };
        delegate->applicationWillTerminate();
        whilePausingAtQuit = nullptr;
    }

    // An outside edit, saved atomically as most editors do (a new file renamed over the old).
    void editOutside(const QString &path, const QByteArray &contents)
    {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        ASSERT_TRUE(file.commit());
    }

    void processEvents() { QCoreApplication::processEvents(); }

    // A recording in progress, on a fake microphone: what makes a voice workflow active.
    std::shared_ptr<VoiceRecordingSession> makeRecording()
    {
        VoiceAudioServices services;
        services.devices = std::make_shared<FakeAudioDevices>();
        services.makeRecorder = FakeAudioRecorder::factory(std::make_shared<FakeRecorderScript>());
        services.clock = &clock;
        return std::make_shared<VoiceRecordingSession>(
            voiceRuns().recoveryStore(), std::nullopt, std::nullopt, true, true, services);
    }

    VoiceRunWorkflow &voiceRuns() const { return delegate->voiceRuns(); }
    // The voice run in flight, begun empty when there is none: a test sets what it needs.
    VoiceRunWorkflow::Run &voiceRun()
    {
        if (!voiceRuns().run())
            voiceRuns().beginRun();
        return *voiceRuns().run();
    }

    FakeOpenAIServer feedServer;
    FakeStatusItem tray;
    FakeActivation activation;
    VirtualClock clock;
    UserDefaults defaults;
    FakeKeyEventMonitor keys;
    FakeWorkspace workspace;
    FakeHotKeyCenter hotKeys;
    FakeAccessibilityClient accessibility;
    FakePasteboard pasteboard;
    FakeKeyboardSynthesizer keyboard;
    std::shared_ptr<MemoryKeyStore> keyStore = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<QStringList> sounds = std::make_shared<QStringList>(); // what the sound channels were asked
    // The voice runs' audio: no microphone until a test adds one, a recorder that writes a tone
    // when it stops, and an output volume in memory.
    std::shared_ptr<FakeAudioDevices> microphones = std::make_shared<FakeAudioDevices>();
    std::shared_ptr<FakeRecorderScript> recorder = std::make_shared<FakeRecorderScript>();
    std::shared_ptr<FakeOutputVolume> outputVolume = std::make_shared<FakeOutputVolume>();
    bool trusted = true;
    bool browserAvailable = true;
    QList<QUrl> openedURLs;
    QStringList shownResultFiles;
    int terminateRequests = 0;
    // The quit's pauses while a change waits for a settings file another program is writing, and
    // what that program does during each (the test's own time stands still).
    QList<std::chrono::milliseconds> pausesAtQuit;
    std::function<void()> whilePausingAtQuit;
    // Where the status panel's window was put and whether it shows.
    std::shared_ptr<FakePanelWindow::Record> statusWindow = std::make_shared<FakePanelWindow::Record>();
    std::shared_ptr<FakePanelWindow::Record> helpersWindow = std::make_shared<FakePanelWindow::Record>();
    std::shared_ptr<FakePanelWindow::Record> askWindow = std::make_shared<FakePanelWindow::Record>();
    std::shared_ptr<FakeAppWindow::Record> settingsWindow = std::make_shared<FakeAppWindow::Record>();
    std::shared_ptr<FakeAppWindow::Record> dictionaryWindow = std::make_shared<FakeAppWindow::Record>();
    std::shared_ptr<FakeAppWindow::Record> activityLogWindow = std::make_shared<FakeAppWindow::Record>();
    std::shared_ptr<FakeAudioFilePlayerScript> activityLogPlayer = std::make_shared<FakeAudioFilePlayerScript>();
    // The setup wizard's window, one record for every wizard made.
    std::shared_ptr<FakeAppWindow::Record> onboardingWindow = std::make_shared<FakeAppWindow::Record>();
    // The Generate Prompt window, one record for every opening.
    std::shared_ptr<FakeAppWindow::Record> generatePromptWindow = std::make_shared<FakeAppWindow::Record>();
    std::unique_ptr<AppDelegate> delegate;

private:
    QByteArray savedFeedVariable;
    bool hadFeedVariable;
};

} // namespace quillmot::test
