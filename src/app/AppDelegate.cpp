#include "app/AppDelegate.h"
#include "system/AutoPasteService.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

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
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "platform/UserDefaults.h"
#include "storage/LogHistoryWriter.h"
#include "storage/OutputStore.h"
#include "system/GlobalKeyMonitor.h"
#include "system/HotKeyManager.h"
#include "voice/OutputVolumeDucker.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QThread>

namespace quillmot {

QString buildChannelLogText(BuildChannel channel)
{
    return channel == BuildChannel::development ? QStringLiteral("Build Channel: Developer")
                                                : QStringLiteral("Build Channel: Production");
}

// The voice runs' ports, answered by the controller until the history service and the status
// presenter stand on their own.
class AppDelegate::VoiceRunSinks final : public VoiceRunHistorySink, public VoiceRunStatusSink {
public:
    explicit VoiceRunSinks(AppDelegate &app)
        : m_app(app)
    {
    }
    void append(const RunHistoryEntry &entry) override { m_app.appendRunHistoryEntry(entry, true); }
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override
    {
        m_app.updateRunHistoryPipeline(id, update);
    }
    void showResumeOffer(const PendingVoiceResumeContext &context) override
    {
        m_app.showInterruptedVoiceResumeStatus(context);
    }
    void showKeptRecording(const std::optional<Helper> &helper, const QUuid &recoveryEntryID,
        const std::optional<QUuid> &historyEntryID) override
    {
        m_app.showRecoverableVoiceCancelledStatus(helper, recoveryEntryID, historyEntryID);
    }

private:
    AppDelegate &m_app;
};

AppDelegate::AppDelegate(Services services, QObject *parent)
    : QObject(parent)
    , buildChannel(AppRuntimeMetadata::isDevelopmentBuild() ? BuildChannel::development : BuildChannel::production)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? m_services.clock : &Clock::system())
    , m_defaults(m_services.defaults ? m_services.defaults : &UserDefaults::standard())
    , m_activation(m_services.activation)
{
    shell.statusItem = m_services.statusItem;
    history.outputStore = std::make_unique<OutputStore>();
    m_voiceRunSinks = std::make_unique<VoiceRunSinks>(*this);
    m_voiceRuns = std::make_unique<VoiceRunWorkflow>(std::make_unique<VoiceRecoveryStore>(),
        m_services.outputVolume ? std::make_unique<OutputVolumeDucker>(m_services.outputVolume, m_defaults)
                                : std::make_unique<OutputVolumeDucker>(m_defaults),
        VoiceRunWorkflow::Ports { m_voiceRunSinks.get(), m_voiceRunSinks.get(), m_clock });
    if (m_services.accessibility && m_services.pasteboard && m_services.keyboard && m_services.workspace)
        run.autoPaste = std::make_unique<AutoPasteService>(
            *m_services.accessibility, *m_services.pasteboard, *m_services.keyboard, *m_services.workspace, *m_clock);
    Q_ASSERT(shell.statusItem && m_activation);
    shell.fileSystemMonitor = std::make_unique<FileSystemMonitor>(*m_clock);
    shell.configLoader
        = std::make_shared<ConfigLoader>(m_services.configDirectoryOverride, m_services.defaultHelpersDirectory);
    shell.networkSession = m_services.network ? m_services.network : makeOpenAINetworkSession();
    // The store touches nothing until it is asked for the key.
    const QString configFolder = m_services.configDirectoryOverride
        ? QDir::cleanPath(QDir(*m_services.configDirectoryOverride).absolutePath())
        : AppRuntimeMetadata::documentsDirectory() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
    openAI.apiKeyStore = m_services.apiKeyStore ? m_services.apiKeyStore : OpenAIAPIKeyStores::production(configFolder);
    openAI.apiKeyValidator = std::make_shared<OpenAIAPIKeyValidator>(shell.networkSession);
    // Nothing is read or installed here: that waits for the launch.
    connect(shell.statusItem, &StatusItem::menuAboutToShow, this, &AppDelegate::menuWillOpen);
    connect(shell.statusItem, &StatusItem::actionTriggered, this, &AppDelegate::onStatusItemAction);
    connect(shell.statusItem, &StatusItem::indicatorInkChanged, this, &AppDelegate::redrawStatusIndicator);
    connect(shell.statusItem, &StatusItem::iconGeometryChanged, this, [this] {
        if (panels.statusPanelController)
            panels.statusPanelController->reposition();
    });
}

AppDelegate::~AppDelegate()
{
    m_alive.reset(); // also when the quit never ran (tests)
    // Sound outputs and windows go first, while everything they or a callback run from their
    // closing might read still exists: closing a PulseAudio output spins the event loop.
    triggers.completionSoundOutput.reset();
    triggers.alertSoundOutput.reset();
    panels.floatingPanelManager.reset();
    panels.helpersPanelController.reset();
    panels.statusPanelController.reset();
    windows = WindowState();
}

bool AppDelegate::isAccessibilityTrusted() const
{
    return m_services.isAccessibilityTrusted ? m_services.isAccessibilityTrusted() : false;
}

const QSet<QString> &AppDelegate::openAIConfigurationErrorMessages()
{
    static const QSet<QString> messages
        = { QStringLiteral("OpenAI client is not configured"), QStringLiteral("Add an API key in settings.json") };
    return messages;
}

QString AppDelegate::hotkeyDebugDescription(const QString &key, const QList<HotkeyModifier> &modifiers)
{
    QStringList tokens;
    for (HotkeyModifier modifier : modifiers)
        tokens << displayLabel(modifier);
    const QString k = key.trimmed().toUpper();
    return tokens.isEmpty() ? k : tokens.join(QLatin1Char('+')) + QLatin1Char('+') + k;
}

} // namespace quillmot
