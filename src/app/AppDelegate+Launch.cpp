// Bringing the system up once the event loop runs.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "app/InAppKeyBindings.h"
#include "app/StatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "model/ConfigFileOperations.h"
#include "model/ConfigLoader.h"
#include "panels/StatusPanelController.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "storage/OutputFolderMigration.h"
#include "storage/OutputStore.h"
#include "triggers/KeyMapper.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace quillmot {
namespace {

// Sees every top-level window of the application being closed.
class WindowCloseFilter final : public QObject {
public:
    explicit WindowCloseFilter(std::function<void()> onClose)
        : m_onClose(std::move(onClose))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            const auto *widget = qobject_cast<QWidget *>(watched);
            const auto *window = qobject_cast<QWindow *>(watched);
            if ((widget && widget->isWindow()) || (window && !window->parent()))
                m_onClose();
        }
        return false;
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

void AppDelegate::applicationDidFinishLaunching()
{
    // Without a folder the log keeps its lines in memory until the reload names one.
    try {
        DebugLogger::configure(shell.configLoader->resolveConfigDirectory());
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("Log folder not known yet"));
    }
    DebugLogger::log(QStringLiteral("applicationDidFinishLaunching"));
    DebugLogger::log(QStringLiteral("Build info: ") + AppRuntimeMetadata::logSummary());
    DebugLogger::log(AppRuntimeMetadata::launchIdentitySummary());

    // Every launch ends on a status (welcome, setup, a failure), so the status panel is used
    // now: its QML loads on the engine's own thread while the rest of the launch runs.
    ensurePanels();
    panels.statusPanelController->window().prepareContent();

    configureUpdateController();
    startUpdateController();
    configureMainMenu();
    configureInAppKeys();
    // The tray scales its icon itself; there is no button layer to prepare.
    applyIdleStatus();
    rebuildStatusItemMenu();
    configureEscapeCancellationMonitor();
    configureExternalActivationPanelBehavior();
    configureWindowLifecycleTracking();

    try {
        voiceRuns().recoveryStore().cleanupExpiredEntries(clock().now());
    } catch (const std::exception &error) {
        // Old recordings that cannot be tidied away must not keep helpers and shortcuts from
        // starting: the next launch tries again.
        DebugLogger::log(error, QStringLiteral("Voice recovery cleanup failed at launch"));
    }
    // A crash during a recording leaves the output as low as it was ducked.
    voiceRuns().volumeDucker().restoreUnfinishedDuck();
    moveLegacyOutputs();
    try {
        reloadConfiguration();
    } catch (const std::exception &error) {
        reportLaunchFailure(error);
        // The reminder to move the application into an applications folder has no Linux
        // counterpart: where the binary lies matters neither for autostart nor for AT-SPI.
        return;
    }

    if (!isOnboardingSetupComplete()) {
        setSetupRequiredState();
        showLaunchSetupRequiredStatus();
    } else if (hasUnpresentedRecoverableVoiceOnLaunch()) {
        showRecoverableVoiceStatusIfNeeded();
    } else {
        stopStatusAnimation();
        applyIdleStatus();
        showLaunchWelcomeStatus();
        // A helper file that was not read, or a data file set aside, matters more than the
        // greeting, which it replaces.
        if (!showSkippedHelperFilesIfAny())
            showSetAsideFilesIfAny();
    }
    presentOnboardingIfNeeded(QStringLiteral("launch"));
    openSettingsOnLaunchIfRequested();
}

void AppDelegate::moveLegacyOutputs()
{
    // Before the configuration is loaded, so the Activity Log is read with the paths of today.
    const QString legacy = OutputFolderMigration::legacyRootDirectory();
    if (legacy.isEmpty())
        return;
    QString historyFolder;
    try {
        historyFolder = shell.configLoader->resolveConfigDirectory();
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("Output folder move skipped: no configuration folder"));
        return;
    }
    OutputFolderMigration::run(legacy, history.outputStore().rootDirectory(), historyFolder);
}

void AppDelegate::reportLaunchFailure(const std::exception &error)
{
    const QString description = QString::fromUtf8(error.what());
    DebugLogger::log(QStringLiteral("Startup failed: ") + description);
    DebugLogger::log(QStringLiteral("Startup failed details errorType=") + configfiles::errorTypeName(error)
        + QStringLiteral(" error=") + description);
    setErrorStatus(QStringLiteral("Failed to start"), description, StatusPanelTerminalAction::openActivityLog(), true);
}

void AppDelegate::configureMainMenu()
{
    shell.mainMenuUpdateItem
        = ShellState::MainMenuItem { shell.appUpdateState.isNone() ? QStringLiteral("Check for Updates...")
                                                                   : QStringLiteral("Install Update") };
}

void AppDelegate::configureInAppKeys()
{
    std::weak_ptr<char> alive = m_alive;
    shell.inAppKeys = std::make_unique<InAppKeyBindings>(QList<InAppKeyBindings::Binding> {
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Comma),
            [this, alive] {
                if (alive.lock())
                    openSettings();
            } },
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Q),
            [this, alive] {
                if (alive.lock())
                    quitApp();
            } },
    });
}

void AppDelegate::configureEscapeCancellationMonitor()
{
    KeyEventMonitor *monitor = m_services.keyEventMonitor;
    if (!monitor)
        return;
    if (shell.globalEscapeMonitor) {
        monitor->removeMonitor(shell.globalEscapeMonitor);
        shell.globalEscapeMonitor = 0;
    }
    if (shell.localEscapeMonitor) {
        monitor->removeMonitor(shell.localEscapeMonitor);
        shell.localEscapeMonitor = 0;
    }
    std::weak_ptr<char> alive = m_alive;
    shell.globalEscapeMonitor = monitor->addGlobalMonitor([this, alive](const KeyEvent &event) {
        if (event.type != KeyEvent::Type::keyDown || event.keyCode != escapeKeyCode || !alive.lock())
            return;
        if (m_services.keyEventMonitor && shell.localEscapeMonitor && isEscapeForOwnWindows())
            return;
        handleEscapeForHoldWorkflow(event.keyCode);
    });
    shell.localEscapeMonitor = monitor->addLocalMonitor([this, alive](const KeyEvent &event) {
        if (event.type != KeyEvent::Type::keyDown || !alive.lock())
            return false;
        // "Add Image" is modal: a key pressed in our windows meanwhile is its own, and its Escape
        // cancels it, not the Ask panel under it.
        if (panels.closeAskImagePicker)
            return false;
        return handleEscapeForHoldWorkflow(event.keyCode);
    });
    if (!shell.globalEscapeMonitor)
        DebugLogger::log(QStringLiteral("Escape monitor: keys pressed in other applications cannot be watched"));
}

void AppDelegate::configureExternalActivationPanelBehavior()
{
    if (!m_services.workspace)
        return;
    if (const auto front = m_services.workspace->frontmostApplication())
        shell.lastObservedActiveWindow = std::pair(front->processIdentifier, front->windowNumber.value_or(0));
    std::weak_ptr<char> alive = m_alive;
    shell.observingActiveWindow = m_services.workspace->observeActiveWindow([this, alive] {
        if (alive.lock() && shell.observingActiveWindow)
            activeWindowDidChange();
    });
    if (!shell.observingActiveWindow)
        DebugLogger::log(QStringLiteral(
            "Activation watch: the window manager does not announce the active window; other applications' "
            "activation is not followed"));
}

void AppDelegate::activeWindowDidChange()
{
    const auto front = m_services.workspace->frontmostApplication();
    const std::optional<std::pair<qint32, quint32>> current
        = front ? std::optional(std::pair(front->processIdentifier, front->windowNumber.value_or(0))) : std::nullopt;
    if (current == shell.lastObservedActiveWindow)
        return;
    // A window without _NET_WM_PID (pid 0) cannot be matched to its application: count each
    // such activation as a change of application.
    const bool applicationChanged = !shell.lastObservedActiveWindow || !current
        || shell.lastObservedActiveWindow->first != current->first || current->first == 0;
    shell.lastObservedActiveWindow = current;
    if (!front || !applicationChanged)
        return;
    if (front->processIdentifier == m_services.workspace->currentProcessIdentifier()
        || isResultViewerProcess(front->processIdentifier))
        return;
    const QString name = front->localizedName.value_or(front->bundleIdentifier.value_or(QString()));
    DebugLogger::log(QStringLiteral("activation: app=%1, pid=%2").arg(name).arg(front->processIdentifier));
    handleExternalApplicationActivated(front->processIdentifier, name, front->isRegular);
}

void AppDelegate::configureWindowLifecycleTracking()
{
    if (!qApp)
        return;
    std::weak_ptr<char> alive = m_alive;
    auto filter = std::make_unique<WindowCloseFilter>([this, alive] {
        if (alive.lock())
            handleWindowWillClose();
    });
    qApp->installEventFilter(filter.get());
    shell.windowWillCloseObserver = std::move(filter);
}

void AppDelegate::setSetupRequiredState()
{
    stopStatusAnimation();
    applyIndicatorSymbol(QStringLiteral("checkmark.circle"));
    if (shell.statusItem && shell.statusItem->hasButton())
        shell.statusItem->setToolTip(shell.appUpdateState.tooltipText());
}

void AppDelegate::showLaunchSetupRequiredStatus()
{
    TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::success;
    terminal.title = QStringLiteral("Setup required");
    terminal.detail = QStringLiteral("Please finish setup to start using Quillmot.");
    terminal.successGlyph = StatusPanelSuccessGlyph::mascot;
    startTerminalStatus(terminal);
}

void AppDelegate::showLaunchWelcomeStatus()
{
    TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::success;
    terminal.title = QStringLiteral("Ready to Help");
    terminal.detail = QStringLiteral("Quillmot is active");
    terminal.successGlyph = StatusPanelSuccessGlyph::mascot;
    startTerminalStatus(terminal);
}

bool AppDelegate::hasUnpresentedRecoverableVoiceOnLaunch()
{
    if (m_workflows->processingTask().isActive() || voiceRuns().recording() || m_askCaptureRuns->instructionRecording())
        return false;
    try {
        return !launchOfferedVoiceItems(clock().now()).isEmpty();
    } catch (const std::exception &) {
        return false; // an unreadable store counts as no recording waiting
    }
}

void AppDelegate::openSettingsOnLaunchIfRequested()
{
    if (windows.onboarding)
        return; // the key stays for a launch without the wizard
    const QString key = QStringLiteral("Quillmot.OpenSettingsOnLaunch");
    if (!defaults().boolean(key).value_or(false))
        return;
    defaults().remove(key);
    DebugLogger::log(QStringLiteral("Opening Settings from launch preference"));
    openSettingsWindow(SettingsOpenTarget::openAI());
}

} // namespace quillmot
