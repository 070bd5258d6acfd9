/*
 * Builds and tears down the application controller. The constructor stores the platform services,
 * fills in defaults, shares one network session, connects the status item's signals and, as its
 * last step, wires the workflows. Each workflow gets the same coordinator and plain pointers to
 * port objects that call back into the controller, so the ports must exist before the workflows
 * and outlive them. The destructor undoes this by hand in a fixed order, because callbacks may
 * still read controller state while things close. The small queries at the end answer from the
 * coordinator, the services or fixed texts.
 */
#include "app/AppDelegate.h"
#include "system/AutoPasteService.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "app/ControllerAskPorts.h"
#include "app/ControllerCapturePorts.h"
#include "app/ControllerTestDrivePorts.h"
#include "app/ControllerWorkflowPorts.h"

#include "app/StatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/CoalescingWorker.h"
#include "core/DebugLogger.h"
#include "core/FileSystemMonitor.h"
#include "model/ConfigLoader.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "openai/OpenAIAPIKeyValidator.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAINetwork.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/UserDefaults.h"
#include "storage/LogHistoryWriter.h"
#include "storage/OutputStore.h"
#include "system/GlobalKeyMonitor.h"
#include "system/HotKeyManager.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/AskCapture/AskRegionCapture.h"
#include "workflows/AskCapture/AskResultDelivery.h"
#include "workflows/AskCapture/AskRun.h"
#include "workflows/AskCapture/ScreenshotRun.h"
#include "workflows/HelperRun/HelperRunWorkflow.h"
#include "workflows/PromptSandbox/PromptSandboxWorkflow.h"
#include "workflows/TestDrive/TestDriveWorkflow.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowTypes.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QThread>

namespace quillmot {

QString SettingsOpenTarget::logValue() const
{
    // Uppercase without braces. A missing id becomes "none", so a helper target without one logs
    // as "helper:none"; the other kinds ignore this value.
    const QString id = helperID ? helperID->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("none");
    switch (kind) {
    case Kind::helper:
        return QStringLiteral("helper:") + id;
    case Kind::generatedHelper:
        return QStringLiteral("helperGenerated:") + id;
    case Kind::helpers:
        return QStringLiteral("helpers");
    case Kind::apiKey:
        return QStringLiteral("apiKey");
    case Kind::openAI:
        break;
    }
    // The openAI case breaks to here, so the function returns on every path. With no default
    // label, compilers can warn when a new kind is not handled above.
    return QStringLiteral("openAI");
}

QString buildChannelLogText(BuildChannel channel)
{
    return channel == BuildChannel::development ? QStringLiteral("Build Channel: Developer")
                                                : QStringLiteral("Build Channel: Production");
}

// The clock, defaults and activation are read from m_services, not from the parameter, which has
// been moved from by then. This relies on m_services being declared before them in the class,
// since members are initialised in declaration order.
AppDelegate::AppDelegate(Services services, QObject *parent)
    : QObject(parent)
    , buildChannel(AppRuntimeMetadata::isDevelopmentBuild() ? BuildChannel::development : BuildChannel::production)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? m_services.clock : &Clock::system())
    , m_defaults(m_services.defaults ? m_services.defaults : &UserDefaults::standard())
    , m_activation(m_services.activation)
{
    shell.statusItem = m_services.statusItem;
    configureRunHistory();
    // The service takes references, so all four pieces must be present. Otherwise m_autoPaste
    // stays null, and its users have to check for that.
    if (m_services.accessibility && m_services.pasteboard && m_services.keyboard && m_services.workspace)
        m_autoPaste = std::make_unique<AutoPasteService>(
            *m_services.accessibility, *m_services.pasteboard, *m_services.keyboard, *m_services.workspace, *m_clock);
    // Unlike the clock and the defaults, these two have no fallback.
    Q_ASSERT(shell.statusItem && m_activation);
    shell.fileSystemMonitor = std::make_unique<FileSystemMonitor>(*m_clock);
    shell.configLoader
        = std::make_shared<ConfigLoader>(m_services.configDirectoryOverride, m_services.defaultHelpersDirectory);
    // Held in a shared pointer because the key validator below uses the same session.
    shell.networkSession = m_services.network ? m_services.network : makeOpenAINetworkSession();
    // The store touches nothing until it is asked for the key.
    const QString configFolder = m_services.configDirectoryOverride
        ? QDir::cleanPath(QDir(*m_services.configDirectoryOverride).absolutePath())
        : AppRuntimeMetadata::configurationDirectory();
    openAI.apiKeyStore = m_services.apiKeyStore ? m_services.apiKeyStore : OpenAIAPIKeyStores::production(configFolder);
    openAI.apiKeyValidator = std::make_shared<OpenAIAPIKeyValidator>(shell.networkSession);
    // Nothing is read or installed here: that waits for the launch.
    connect(shell.statusItem, &StatusItem::menuAboutToShow, this, &AppDelegate::menuWillOpen);
    connect(shell.statusItem, &StatusItem::actionTriggered, this, &AppDelegate::onStatusItemAction);
    connect(shell.statusItem, &StatusItem::indicatorInkChanged, this, &AppDelegate::redrawStatusIndicator);
    // The status panel is made later than this connection, so a geometry change may arrive while
    // there is none.
    connect(shell.statusItem, &StatusItem::iconGeometryChanged, this, [this] {
        if (panels.statusPanelController)
            panels.statusPanelController->reposition();
    });
    // Comes last because the wiring reads the clock, the defaults and the services set up above.
    // Until it has run m_workflows is null, and isWorkflowActive() must not be called.
    registerWorkflows();
}

void AppDelegate::registerWorkflows()
{
    // The coordinator and the ports come first: the workflows below receive raw pointers to them.
    // They are also declared earlier in the class, so they are destroyed after the workflows.
    m_workflows = std::make_unique<WorkflowCoordinator>(*m_clock);
    m_ports = std::make_unique<ControllerWorkflowPorts>(*this);

    HelperRunWorkflow::Environment environment;
    environment.clock = m_clock;
    environment.coordinator = m_workflows.get();
    environment.status = m_ports.get();
    environment.history = m_ports.get();
    environment.results = m_ports.get();
    // These are functions rather than values so that a run gets the present state: openAI.client
    // is not set in the constructor, and accessibility trust can change while the application
    // runs.
    environment.autoPaste = [this] { return m_autoPaste.get(); };
    environment.client = [this] { return openAI.client; };
    environment.isAccessibilityTrusted = [this] { return isAccessibilityTrusted(); };
    HelperRunWorkflow::Callbacks callbacks;
    callbacks.started = [this](const Helper &helper) {
        prepareResultViewer(helper);
        refreshPanels(true);
    };
    callbacks.ended = [this](const Helper &helper, VoiceTrigger trigger, bool ownsHoldState) {
        // Both conditions are needed: a run that was not started by a hold, or that no longer owns
        // the hold state, must leave that state alone.
        if (trigger == VoiceTrigger::hold && ownsHoldState)
            clearHoldWorkflowState(helper);
        refreshPanels(true);
        restoreHelpersPanelAfterWorkflowIfNeeded();
    };
    // A run that finds no selection turns into a dictation with the same helper and trigger, its
    // prompt context derived from the helper.
    callbacks.noSelection = [this](const Helper &helper, VoiceTrigger trigger) {
        startVoiceRecording(helper, trigger, VoiceRecordingRules::dictatePromptContext(helper));
        scheduleDeferredPanelRefresh();
    };
    // Both structs are moved from here, so further settings must be added above this line.
    m_helperRuns = std::make_unique<HelperRunWorkflow>(std::move(environment), std::move(callbacks));

    m_voiceRuns = std::make_unique<VoiceRunWorkflow>(std::make_unique<VoiceRecoveryStore>(),
        m_services.outputVolume ? std::make_unique<OutputVolumeDucker>(m_services.outputVolume, m_defaults)
                                : std::make_unique<OutputVolumeDucker>(m_defaults),
        VoiceRunWorkflow::Ports { m_ports.get(), nullptr, m_clock, m_ports.get(), m_ports.get(), m_ports.get(),
            m_ports.get(), m_workflows.get() });

    // The Ask and capture runs go first at a quit: their snapshot is kept only when no run has an
    // entry of its own to mark.
    m_askCaptureRuns = std::make_unique<AskCaptureWorkflow>(
        AskCaptureWorkflow::Environment { m_clock, m_workflows.get(), m_ports.get() },
        AskCaptureWorkflow::Callbacks {
            [this] {
                // m_askCaptureRuns is assigned only after its constructor returns, so this
                // callback must not be called during construction. The panel may not exist yet,
                // hence the null check.
                if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel
                    = m_askCaptureRuns->instructionPanel()) {
                    panel->setRecording(false);
                    panel->setRunning(false);
                }
            },
            [this](const QUuid &entryID) {
                try {
                    voiceRuns().recoveryStore().completeSuccess(entryID);
                } catch (const std::exception &error) {
                    // An instruction is never retried; its files expire.
                    DebugLogger::log(error, QStringLiteral("Instruction recording's files could not be removed"));
                }
            },
        });
    // Made before the Ask run, the Screenshot run and the delivery, which all keep using it, and
    // declared before them so that it is destroyed after them.
    m_askPorts = std::make_unique<ControllerAskPorts>(*this);
    m_askRun = std::make_unique<AskRun>(AskRun::Environment {
        m_clock, m_workflows.get(), m_askCaptureRuns.get(), m_ports.get(), m_ports.get(), m_askPorts.get() });
    m_askDelivery = std::make_unique<AskResultDelivery>(*m_askPorts);
    m_screenshotRun = std::make_unique<ScreenshotRun>(ScreenshotRun::Environment {
        m_clock, m_workflows.get(), m_askCaptureRuns.get(), m_ports.get(), m_ports.get(), m_askPorts.get() });
    m_capturePorts = std::make_unique<ControllerCapturePorts>(*this);
    m_regionCapture = std::make_unique<AskRegionCapture>(
        AskRegionCapture::Environment { m_clock, m_workflows.get(), m_askCaptureRuns.get(), m_capturePorts.get() });
    m_testDriveRuns = std::make_unique<TestDriveWorkflow>();
    // These calls set the order that the quit relies on, so keep the Ask and capture runs first.
    // The Ask run, the Screenshot run and the region capture are not registered themselves; they
    // work through m_askCaptureRuns.
    m_workflows->registerWorkflow(*m_askCaptureRuns);
    m_workflows->registerWorkflow(*m_helperRuns);
    m_workflows->registerWorkflow(*m_voiceRuns);
    m_workflows->registerWorkflow(*m_testDriveRuns);
    configurePromptSandboxRuns();
}

AppDelegate::~AppDelegate()
{
    m_alive.reset(); // also when the quit never ran (tests)
    m_voiceRuns->abandonQueuedWork();
    // A helper run's continuation checks its own class: that goes first, before anything it
    // would report to is torn down.
    m_workflows->unregisterWorkflow(*m_helperRuns);
    // Reset only after unregistering, since the coordinator was given a reference to this object
    // and lives on.
    m_helperRuns.reset();
    m_askRun.reset(); // its continuation finds its own class gone
    m_screenshotRun.reset();
    m_regionCapture.reset();
    // Sound outputs and windows go first, while everything they or a callback run from their
    // closing might read still exists: closing a PulseAudio output spins the event loop.
    triggers.completionSoundOutput.reset();
    triggers.alertSoundOutput.reset();
    panels.floatingPanelManager.reset();
    panels.helpersPanelController.reset();
    panels.statusPanelController.reset();
    // Replacing the struct releases its windows now. Left to the automatic destruction they would
    // go after the private members, because members are destroyed in reverse order of declaration
    // and `windows` is declared before those.
    windows = WindowState();
}

bool AppDelegate::isWorkflowActive() const
{
    return m_workflows->isBusy();
}

bool AppDelegate::isAccessibilityTrusted() const
{
    // Without the function the answer is no, which keeps the gated operations off. It is asked
    // anew on each call.
    return m_services.isAccessibilityTrusted ? m_services.isAccessibilityTrusted() : false;
}

AutoPasteService *AppDelegate::trustedAutoPaste() const
{
    // Null either when the service was never made or when trust is absent at this moment. Ask
    // again for each use instead of keeping the pointer, because trust can be withdrawn.
    return m_autoPaste && isAccessibilityTrusted() ? m_autoPaste.get() : nullptr;
}

const QSet<QString> &AppDelegate::openAIConfigurationErrorMessages()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. noAPIKeyDetail() is therefore evaluated only once.
    static const QSet<QString> messages = { QStringLiteral("OpenAI client is not configured"),
        QStringLiteral("Add an API key in settings.json"), noAPIKeyDetail() };
    return messages;
}

QString AppDelegate::hotkeyDebugDescription(const QString &key, const QList<HotkeyModifier> &modifiers)
{
    QStringList tokens;
    for (HotkeyModifier modifier : modifiers)
        tokens << displayLabel(modifier);
    // Only the key is trimmed and uppercased; modifiers keep their labels and the order given. The
    // key " k " with modifiers labelled Ctrl and Shift gives "Ctrl+Shift+K", and with no modifiers
    // just "K". An empty key with modifiers leaves a trailing plus, as in "Ctrl+".
    const QString k = key.trimmed().toUpper();
    return tokens.isEmpty() ? k : tokens.join(QLatin1Char('+')) + QLatin1Char('+') + k;
}

} // namespace quillmot
