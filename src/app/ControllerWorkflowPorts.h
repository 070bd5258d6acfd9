/*
 * Declares one adapter that gives a run its ports: a single object that can be passed as any of
 * eight interfaces. Calls made through different interfaces therefore meet in the same controller,
 * whether they report status, write history, deliver results or read settings. The adapter's only
 * state is the reference to that controller, so it holds no copy of settings or history that could
 * go stale.
 */
#pragma once

// The controller as the runs' ports: statuses go to the status panel and the tray icon, entries
// to the live Activity Log, answers to the delivery by output mode; the voice runs' statuses,
// targets, settings and hold shortcut state come from the controller's parts too.

#include "workflows/VoiceRun/VoiceRunPorts.h"
#include "workflows/WorkflowPorts.h"

namespace quillmot {

// A forward declaration is enough while the header only stores a reference; the method bodies that
// reach into the controller need its full definition.
class AppDelegate;

class ControllerWorkflowPorts final : public StatusSink,
                                      public HistorySink,
                                      public ResultSink,
                                      public VoiceRunHistorySink,
                                      public VoiceRunActivityLog,
                                      public VoiceRunStatusPanel,
                                      public VoiceRunResultSink,
                                      public VoiceRunHost {
public:
    // Binds the reference and calls nothing on it, so it can run while the controller itself is
    // still being constructed.
    explicit ControllerWorkflowPorts(AppDelegate &app)
        : m_app(app)
    {
    }

    // StatusSink
    void progress(const QString &title, const QString &detail, const QString &helperName) override;
    // Shares its name with the overload further down that takes a VoiceRunWarning; the arguments
    // choose between them.
    void warning(const QString &title, const QString &detail) override;
    void error(const QString &title, const QString &detail, ErrorAction action, bool logToHistory) override;
    void cancelled(const RunHistoryEntry &entry) override;
    void clear(const QString &reason) override;

    // HistorySink, VoiceRunHistorySink and VoiceRunActivityLog
    void append(const RunHistoryEntry &entry) override;
    void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) override;
    std::optional<RunHistoryEntry> entry(const QUuid &id) const override;
    // The returned entry has the type that cancelled() takes, so a caller can record first and
    // then report that very entry.
    RunHistoryEntry recordCancelled(const CancelledRunRecord &record) override;
    void appendQuietly(const RunHistoryEntry &entry) override;
    QList<RunHistoryEntry> entries() const override;
    RunHistoryEntry recordCompleted(
        const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record) override;
    void remove(const QSet<QUuid> &ids) override;
    void cleanupRecordingEntries(const std::optional<QUuid> &keepingRecoveryEntryID) override;
    RunHistoryEntry ensureRecordingEntry(const RecoverableRecording &recording) override;
    void select(const QUuid &id) override;
    bool retriesRecordings() const override;

    // ResultSink
    QCoro::Task<void> deliver(OpenAIPromptResult result, Helper helper, OutputSource source, QString inputText,
        QString prompt, std::optional<QUuid> historyEntryID, std::optional<quint64> selectionWindow) override;

    // VoiceRunStatusPanel
    void recording(double elapsedSeconds) override;
    void transcribing(const QString &title, const QString &detail, const QString &helperName) override;
    void applyingPrompt(const QString &helperName) override;
    void processing() override;
    void failed(const QString &title, const QString &detail, const VoiceRunStatusAction &action) override;
    void blocked(const QString &detail) override;
    void inserted(const QString &detail) override;
    void deliveredWithWarning(const QString &detail) override;
    void warning(const VoiceRunWarning &warning) override;
    void keptRecordingOffer(const QUuid &recoveryEntryID, const QUuid &historyEntryID) override;
    void cancelCountdown() override;
    void takeOver(const QString &reason) override;
    quint64 generation() const override;
    bool isIdle() const override;
    void beep() override;

    // VoiceRunResultSink
    QCoro::Task<void> deliverResult(OpenAIPromptResult result, Helper helper, OutputSource source, QString inputText,
        QString prompt, std::optional<double> audioDurationSeconds, std::optional<QUuid> historyEntryID) override;
    // The coroutines here take their parameters by value: the coroutine frame keeps its own copies
    // across a suspension, while a reference could dangle once the caller's argument is gone.
    QCoro::Task<void> deliverText(
        QString text, Helper helper, std::function<std::optional<QString>()> writeRecords) override;
    std::optional<QString> saveOutput(
        const QString &text, OutputSource source, const Helper &helper, const std::optional<double> &duration) override;
    bool copy(const QString &text) override;
    bool insertIntoGeneratePrompt(const QString &text) override;

    // VoiceRunHost
    VoiceSettings voiceSettings() const override;
    // Lists are returned by value, so a run works on the list as it was when it asked; Qt's
    // implicit sharing keeps the copy cheap.
    QList<DictionaryEntry> dictionary() const override;
    QList<Helper> helpers() const override;
    // Shared ownership: a run that keeps the pointer keeps this client alive, even if the
    // controller lets go of its own.
    std::shared_ptr<OpenAIClient> client() const override;
    // Returned by reference, unlike the lists above, so the services have to outlive the use a run
    // makes of them.
    const VoiceAudioServices &audio() override;
    std::optional<VoicePasteTargetSnapshot> captureExternalTarget() override;
    PresentableWindow *generatePromptWindow() const override;
    std::shared_ptr<EditableTextView> focusedTextView() const override;
    void pinGeneratePrompt() override;
    bool otherRecordingActive() const override;
    bool holdReleased() const override;
    void abandonHold(bool heldTrigger) override;
    void clearHold(const Helper &helper) override;
    void forgetToggleRelease() override;
    void refreshPanels(bool rebuildMenu) override;
    void runEnded() override;
    void startLevelUpdates() override;

private:
    // Not owned: the controller must outlive this object. The reference also rules out assigning
    // one adapter to another.
    AppDelegate &m_app;
};

} // namespace quillmot
