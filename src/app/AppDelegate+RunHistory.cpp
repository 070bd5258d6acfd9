// Run-history bookkeeping: the Part-named entry points, forwarded to the run-history service,
// and what the controller does when the history changes (the Activity Log window, the usage
// figures, the menu of recent entries). Also what the Activity Log asks of an entry: a retry of
// an interrupted run, a re-run with another prompt, and the sandbox run both go through.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "app/ControllerWorkflowPorts.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "core/LogText.h"
#include "storage/OutputStore.h"
#include "voice/VoiceRecoveryAudioValidator.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/InterruptedRetryRoutePolicy.h"
#include "workflows/PromptSandbox/PromptSandboxRules.h"
#include "workflows/PromptSandbox/PromptSandboxWorkflow.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>

namespace quillmot {
namespace {

// Pushes the entries only into a window that is on screen. A hidden one is left stale, and
// selectActivityLogEntry refreshes it before selecting. The returned visibility serves the timing
// log.
bool refreshVisibleRunHistoryWindow(AppDelegate &app)
{
    const bool visible = app.windows.runHistory && app.windows.runHistory->isWindowVisible();
    if (visible)
        app.windows.runHistory->update(app.history.entries(), app.makeRunPromptOptions());
    return visible;
}

// The Activity Log's ids are written in lower case.
QString entryLogID(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// The kept recording a retry should transcribe again: the entry's own, when its audio (at the
// entry's path or in the recovery folder) can still be played.
std::optional<QUuid> usableRecoveryRecording(const RunHistoryEntry &entry, const VoiceRecoveryStore &store)
{
    // An empty result does not end the retry; it sends it on to the prompt and Ask routes.
    if (!entry.recoveryEntryID)
        return std::nullopt;
    QStringList candidates;
    if (entry.audioFilePath)
        candidates << entry.audioFilePath->trimmed();
    candidates << store.audioFilePath(*entry.recoveryEntryID);
    for (const QString &path : std::as_const(candidates)) {
        // The entry's own path is tried before the recovery folder, but either file yields the
        // same id. The caller learns which recording to retry, not which of the two files passed.
        if (!path.isEmpty() && VoiceRecoveryAudioValidator::isUsableAudioFile(path))
            return entry.recoveryEntryID;
    }
    return std::nullopt;
}

// The Activity Log, when it was ever opened, on the entry (the newest when none is named),
// brought up to date first when hidden, since only a visible window follows the history.
void selectActivityLogEntry(AppDelegate &app, std::optional<QUuid> id = std::nullopt)
{
    // Selecting never creates the window; if it was not opened before, there is nothing to do.
    if (!app.windows.runHistory)
        return;
    if (!app.windows.runHistory->isWindowVisible())
        app.windows.runHistory->update(app.history.entries(), app.makeRunPromptOptions());
    // The list is read as newest first. With an empty history the id stays unset and is passed on
    // that way.
    if (!id && !app.history.entries().isEmpty())
        id = app.history.entries().first().id;
    app.windows.runHistory->selectEntry(id);
}

// The status panel as the sandbox runs use it.
class ControllerPromptSandboxStatus final : public PromptSandboxStatus {
public:
    // Holds a plain reference, which suits it because the controller owns this object through
    // m_promptSandboxStatus.
    explicit ControllerPromptSandboxStatus(AppDelegate &app)
        : m_app(app)
    {
    }
    void running(const QString &title, const QString &detail, const QString &helperName) override
    {
        m_app.setActiveStatus(StatusPanelPhase::applying, title, detail, helperName);
    }
    void completed(const QString &title, const QString &detail) override
    {
        m_app.setSuccessStatus(title, detail, std::nullopt, true);
    }
    void failed(const QString &title, const QString &detail) override
    {
        // Offers the Activity Log as the action on a failure, whereas a refusal below only beeps
        // and leaves the status panel as it was.
        m_app.setErrorStatus(title, detail, StatusPanelTerminalAction::openActivityLog(), true);
    }
    void cancelled(const RunHistoryEntry &entry) override { m_app.showCancelledRunStatus(entry); }
    void refused() override { m_app.beep(); }

private:
    AppDelegate &m_app;
};

} // namespace

void AppDelegate::configureRunHistory()
{
    std::weak_ptr<char> alive = m_alive;
    RunHistoryService::Environment environment;
    // These are functions rather than values so that the service reads the folder, retention and
    // runs in progress at the moment it asks. A changed setting then counts without configuring
    // the service again.
    environment.folder = [this] { return shell.logsDirectoryURL; };
    environment.retentionDays = [this] { return shell.config.logHistory.retentionDays; };
    environment.now = [this] { return clock().now(); };
    environment.inFlightEntryIDs = [this] { return inFlightRunHistoryEntryIDs(); };
    environment.inFlightRecordingIDs = [this] { return inFlightVoiceRecoveryIDs(); };
    RunHistoryService::Callbacks callbacks;
    callbacks.changed = [this](const RunHistoryEntry *entry, bool rebuildMenuNow) {
        QElapsedTimer stage;
        stage.start();
        const bool visible = refreshVisibleRunHistoryWindow(*this);
        // Without an entry there is no single run to add to the figures, so the usage window is
        // refreshed only if visible and the menu rebuild is put off.
        if (!entry) {
            refreshUsageStatisticsWindowIfVisible();
            scheduleDeferredStatusMenuRebuild();
            return;
        }
        DebugLogger::log(QStringLiteral("perf: run history append activity-window-update durationMs=%1 visible=%2")
                             .arg(ms(stage), visible ? QStringLiteral("true") : QStringLiteral("false")));
        // Restarted so that the second figure leaves out the window update. It does include the
        // usage refresh, and it is logged only when the menu is rebuilt at once.
        stage.restart();
        refreshUsageStatisticsAfterSuccess(*entry);
        if (rebuildMenuNow) {
            rebuildStatusItemMenu();
            DebugLogger::log(QStringLiteral("perf: run history append menu-rebuild durationMs=") + ms(stage));
        } else {
            scheduleDeferredStatusMenuRebuild();
        }
    };
    callbacks.saveFailed = [this, alive](const QString &reason) {
        if (alive.lock())
            reportRunHistorySaveFailure(reason);
    };
    history.configure(std::move(environment), std::move(callbacks));
}

// ---- Persistence ----

void AppDelegate::reportRunHistorySaveFailure(const QString &reason)
{
    if (shell.isTerminatingApplication)
        return; // nothing is shown any more; the quit logs what stays unsaved
    // The wait repeats itself: each call during a run schedules the next check 500 ms later. If a
    // save fails as a run begins and the run lasts 1.8 s, the checks at 500, 1000 and 1500 ms find
    // it active, and the one at 2000 ms shows the warning. The chain ends early once a check finds
    // nothing unsaved. The reason shown is the one from the original failure.
    if (isWorkflowActive()) {
        // The run's own statuses come first; the warning follows once it has ended, unless a later
        // write got everything onto the disk meanwhile.
        std::weak_ptr<char> alive = m_alive;
        clock().schedule(std::chrono::milliseconds(500), [this, alive, reason] {
            if (alive.lock() && history.hasUnsavedChanges())
                reportRunHistorySaveFailure(reason);
        });
        return;
    }
    TerminalStatus warning;
    warning.phase = StatusPanelPhase::warning;
    warning.title = QStringLiteral("Activity Log not saved");
    warning.detail = QStringLiteral("The Activity Log could not be saved: ") + reason;
    // Nothing else on this path reports the failure to the user, so the warning is not left to
    // dismiss itself.
    warning.autoDismiss = false;
    startTerminalStatus(warning);
}

void AppDelegate::flushRunHistoryWrites()
{
    history.flush();
}

QList<RunHistoryEntry> AppDelegate::withUnsavedRunHistoryChanges(QList<RunHistoryEntry> loaded)
{
    return history.withUnsavedChanges(std::move(loaded));
}

// ---- The operations ----

void AppDelegate::appendRunHistoryEntry(const RunHistoryEntry &entry, bool rebuildMenu)
{
    history.append(entry, rebuildMenu);
}

void AppDelegate::clearOpenAIConfigurationErrorsFromHistory()
{
    // Ids are gathered first and removed in one call afterwards, because removing inside the loop
    // would change the list being walked.
    QSet<QUuid> stale;
    for (const RunHistoryEntry &entry : history.entries()) {
        // Both conditions matter: an ordinary answer that happens to repeat one of these messages
        // is kept, as is an error with any other text. Whitespace around the stored text does not
        // prevent a match.
        if (entry.kind == RunHistoryEntry::EntryKind::error
            && openAIConfigurationErrorMessages().contains(entry.outputText.trimmed()))
            stale.insert(entry.id);
    }
    DebugLogger::log(
        QStringLiteral("run history: configuration errors cleared count=") + QString::number(stale.size()));
    if (!stale.isEmpty())
        history.remove(stale);
}

RunHistoryEntry AppDelegate::upsertRunHistoryEntry(const RunHistoryEntry &entry)
{
    return history.upsert(entry);
}

RunHistoryEntry AppDelegate::recordWorkflowHistoryEntry(
    const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record)
{
    return history.recordWorkflow(existingID, record);
}

RunHistoryEntry AppDelegate::recordCancelledRun(const CancelledRunRecord &record)
{
    return history.recordCancelled(record);
}

void AppDelegate::updateRunHistoryPipeline(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update)
{
    history.updatePipeline(id, update);
}

std::optional<QUuid> AppDelegate::ensureActiveVoiceHistoryEntry(const std::optional<Helper> &helper,
    const std::optional<QUuid> &recoveryEntryID, const std::optional<double> &recordingDuration)
{
    return voiceRuns().ensureHistoryEntry(helper, recoveryEntryID, recordingDuration);
}

void AppDelegate::removeRunHistoryEntries(const QSet<QUuid> &ids)
{
    history.remove(ids);
}

// An empty result means there is nothing to report: the edit was saved or there was nothing to
// save. A string is the reason it was not saved. The entry is worked on as a copy, and the history
// changes only at the upsert near the end.
std::optional<QString> AppDelegate::saveEditedHistoryResult(const QUuid &entryID, const QString &text)
{
    const QString idText = entryID.toString(QUuid::WithoutBraces).toUpper();
    std::optional<RunHistoryEntry> entry = history.entry(entryID);
    if (!entry)
        return QStringLiteral("The entry is no longer in the Activity Log.");
    // The result is shown trimmed, and the sentence that stands for no result is not one.
    const QString edited = text.trimmed();
    // Both sides are compared trimmed, so a stored "Hello" with a trailing line break and an edit
    // of " Hello " count as equal, and neither the file nor the entry is touched.
    if (edited == entry->outputText.trimmed() || edited == QStringLiteral("No result available yet."))
        return std::nullopt;
    const std::optional<QString> file = outputFilePath(*entry);
    // The file first: when it cannot be written, the entry keeps matching it.
    if (file) {
        try {
            // A throw here returns before the copy is altered or stored, so the history still
            // holds the old text that belongs to the file. An entry without a file skips this step
            // and changes only in the history.
            history.outputStore().rewriteText(file->trimmed(), edited);
        } catch (const std::exception &error) {
            DebugLogger::log(error, QStringLiteral("activity log: result edit not saved id=") + idText);
            return QString::fromUtf8(error.what());
        }
    }
    // An older entry that named its file in the output text keeps finding it.
    if (file && !entry->outputFilePath)
        entry->outputFilePath = file->trimmed();
    entry->outputText = edited;
    // Stores the changed copy under the same id; until this call the edit exists only in this
    // function.
    history.upsert(*entry);
    DebugLogger::log(QStringLiteral("activity log: result edit saved id=%1 characters=%2 file=%3")
                         .arg(idText)
                         .arg(edited.size())
                         .arg(file ? file->trimmed() : QStringLiteral("none")));
    return std::nullopt;
}

std::optional<QString> AppDelegate::saveOpenAIOutput(const QString &markdown, OutputSource source,
    const std::optional<QString> &helperName, const std::optional<QString> &sourceQuestion,
    const std::optional<QString> &sourceContext, const std::optional<double> &audioDurationSeconds)
{
    // The model recorded is the one configured at the time of saving, since no model is passed in
    // with the answer.
    OutputRecord record;
    record.markdown = markdown;
    record.source = source;
    record.helperName = helperName;
    record.model = shell.config.openAI.model;
    record.sourceQuestion = sourceQuestion;
    record.sourceContext = sourceContext;
    record.audioDurationSeconds = audioDurationSeconds;
    record.createdAt = clock().now();
    try {
        const QString path = history.outputStore().save(record);
        DebugLogger::log(QStringLiteral("OpenAI output saved: source=%1, path=%2").arg(rawValue(source), path));
        return path;
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("Failed to save OpenAI output"));
        // A failed save is logged and reported only as a missing path, so a caller can keep the
        // answer and go on without a file.
        return std::nullopt;
    }
}

std::optional<QString> AppDelegate::sourceImageSizeText(const ClipboardImage &image)
{
    // The image is decoded just to measure it. Data that Qt cannot read gives no text rather than
    // a size of zero.
    QImage decoded;
    if (!decoded.loadFromData(image.data))
        return std::nullopt;
    return RunHistoryBookkeeping::imageSizeText(decoded);
}

void AppDelegate::syncUsageStatisticsIndex(
    const QList<RunHistoryEntry> &entries, const std::optional<RunHistoryEntry> &changedEntry)
{
    history.syncUsageIndex(entries, changedEntry);
}

// ---- Retry, re-run and the sandbox run ----

void AppDelegate::configurePromptSandboxRuns()
{
    // Made before the environment because the workflow gets a raw pointer to it. The coordinator
    // and the history port are handed over the same way, so m_workflows and m_ports must already
    // be set and must stay in place as long as the workflow may use them.
    m_promptSandboxStatus = std::make_unique<ControllerPromptSandboxStatus>(*this);
    PromptSandboxWorkflow::Environment environment;
    environment.clock = m_clock;
    environment.coordinator = m_workflows.get();
    environment.status = m_promptSandboxStatus.get();
    environment.history = m_ports.get();
    // Looked up on each call, so a client replaced after this setup is the one handed out.
    environment.client = [this] { return openAI.client; };
    m_promptSandboxRuns = std::make_unique<PromptSandboxWorkflow>(std::move(environment));
}

QCoro::Task<QString> AppDelegate::runPromptSandbox(QString sourceText, QString prompt)
{
    // Relies on configurePromptSandboxRuns having run, as the pointer is used without a test. The
    // texts are moved along because neither is needed here again.
    return m_promptSandboxRuns->run(std::move(sourceText), std::move(prompt));
}

OutputSource AppDelegate::outputSource(const RunHistoryEntry &entry)
{
    return PromptSandboxRules::outputSource(entry);
}

std::optional<RunHistoryEntry> AppDelegate::historyEntry(const QUuid &id) const
{
    // Returns a copy, so the caller may keep or alter it without affecting the history. An unknown
    // id gives an empty result.
    for (const RunHistoryEntry &entry : history.entries()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// Chooses among three ways, in this order: transcribe a kept recording again, replay a prompt
// through the sandbox, or reopen the Ask panel. A usable recording wins even if the entry also has
// text that could be replayed. Only the last way waits for the user, since it opens a panel
// instead of starting a run.
void AppDelegate::retryInterruptedHistoryEntry(const RunHistoryEntry &entry)
{
    const QString entryID = entryLogID(entry.id);
    if (const std::optional<QUuid> recording = usableRecoveryRecording(entry, voiceRuns().recoveryStore())) {
        DebugLogger::log(QStringLiteral("activity-log retry interrupted voice recovery entryID=%1 recoveryID=%2")
                             .arg(entryID, entryLogID(*recording)));
        retryRecoveredVoiceEntry(*recording, entry.id);
        return;
    }
    // The policy receives just the id, name and prompt of each helper, in the order of the
    // configured list, and matches the entry against those and the Ask settings.
    QList<InterruptedRetryRouteHelperDescriptor> descriptors;
    for (const Helper &helper : std::as_const(shell.helpers))
        descriptors << InterruptedRetryRouteHelperDescriptor { helper.id, helper.name, helper.prompt };
    const AskWindowActionSettings &ask = shell.config.windowActions.ask;
    const std::optional<InterruptedRetryRoutePolicy::Route> route
        = InterruptedRetryRoutePolicy::route(entry, descriptors, ask.name, ask.baselinePrompt);
    // No route means the entry has no input to work with. The user hears a beep, and neither a
    // status nor a new history entry is produced.
    if (!route) {
        DebugLogger::log(QStringLiteral("activity-log retry interrupted refused: blank input entryID=") + entryID);
        beep();
        return;
    }
    if (const auto *replay = std::get_if<InterruptedRetryRoutePolicy::ReplayPrompt>(&*route)) {
        DebugLogger::log(QStringLiteral("activity-log retry interrupted prompt replay entryID=%1 helperName=%2")
                             .arg(entryID, replay->helperName));
        // The sandbox run shows its own statuses and records its own entry; nothing is left to do
        // here with its answer or its failure.
        [](AppDelegate *self, QString source, QString prompt) -> QCoro::Task<void> {
            // Catching here keeps a failed replay from disappearing inside a task nobody awaits;
            // the log line is what remains of it at this level.
            try {
                co_await self->runPromptSandbox(std::move(source), std::move(prompt));
            } catch (const std::exception &error) {
                DebugLogger::log(error, QStringLiteral("activity-log retry interrupted prompt replay ended"));
            }
        }(this, replay->sourceText, replay->prompt);
        return;
    }
    // The Ask opens again on the selection it was given, not on whatever is selected now.
    const QString frozenSelection = PromptSandboxRules::frozenAskSelection(entry);
    std::optional<Helper> askHelper;
    QString instruction;
    if (const auto *asked = std::get_if<InterruptedRetryRoutePolicy::AskHelper>(&*route)) {
        instruction = asked->instruction;
        // The helper may have been deleted since the run. The lookup then comes back empty, which
        // the log marks as "missing", and the panel still opens with the instruction but without a
        // helper.
        askHelper = helperWithID(asked->helperID);
        DebugLogger::log(
            QStringLiteral("activity-log retry interrupted Ask helper%1 entryID=%2 helperID=%3")
                .arg(askHelper ? QString() : QStringLiteral(" missing"), entryID, entryLogID(asked->helperID)));
    } else {
        // Whatever is neither a replay nor a helper Ask must be the default Ask. If another kind
        // of route is added to the variant, it needs its own branch above, or std::get throws
        // here.
        instruction = std::get<InterruptedRetryRoutePolicy::AskDefault>(*route).instruction;
        DebugLogger::log(QStringLiteral("activity-log retry interrupted Ask default entryID=") + entryID);
    }
    DebugLogger::log(QStringLiteral("activity-log retry interrupted Ask instructionChars=%1 frozenSelectionChars=%2")
                         .arg(instruction.size())
                         .arg(frozenSelection.size()));
    // It was read long ago: no window of ours takes its answer.
    openAskPanel(instruction, askHelper, AutoPasteService::InvocationSelection { frozenSelection, std::nullopt });
}

// Runs the chosen prompt on the entry's stored input, not on its result. The original entry is
// left alone; the outcome appears as another entry, which is then selected in the Activity Log if
// that window exists.
void AppDelegate::runPromptFromHistory(const RunHistoryEntry &entry, const RunPromptOption &option)
{
    const QString source = entry.inputText.trimmed();
    const QString title = option.title.trimmed();
    const QString entryID = entryLogID(entry.id);
    DebugLogger::log(QStringLiteral("activity-log run-helper selected entryID=%1 optionID=%2 optionTitle=%3")
                         .arg(entryID, option.id, title));
    // Tested on the trimmed text, so an input of spaces alone counts as empty. The failure is
    // recorded here because the sandbox, which records its own runs, is never reached.
    if (source.isEmpty()) {
        DebugLogger::log(QStringLiteral("activity-log run-helper failed reason=empty-source optionID=") + option.id);
        setErrorStatus(QStringLiteral("Could not run helper"), PromptSandboxRules::emptySourceDetail(),
            StatusPanelTerminalAction::openActivityLog(), true);
        const RunHistoryEntry failed
            = PromptSandboxRules::emptySourceEntry(title, option.prompt, QUuid::createUuid(), clock().now());
        // Must come before the selection below, which looks for this entry by its id. Passing true
        // asks for the menu to be rebuilt at once.
        appendRunHistoryEntry(failed, true);
        // Named, not taken from the top: entries of the same millisecond keep the order they were
        // recorded in, which leaves the status's own error entry above this one.
        selectActivityLogEntry(*this, failed.id);
        return;
    }
    DebugLogger::log(QStringLiteral("activity-log run-helper start entryID=%1 optionID=%2 inputChars=%3")
                         .arg(entryID, option.id, QString::number(source.size())));
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine's own frame, while captures would live in the temporary lambda, which is gone
    // by the time the sandbox answers.
    [](AppDelegate *self, std::weak_ptr<char> alive, QString entryID, QString optionID, QString source,
        QString prompt) -> QCoro::Task<void> {
        try {
            const QString output = co_await self->runPromptSandbox(std::move(source), std::move(prompt));
            // From here on the controller may no longer exist, so the token is tested before self
            // is used again.
            if (!alive.lock())
                co_return;
            // No id is named because the run returns only its text; the newest entry is taken to
            // be the one it just recorded.
            selectActivityLogEntry(*self);
            DebugLogger::log(QStringLiteral("activity-log run-helper success entryID=%1 optionID=%2 outputChars=%3")
                                 .arg(entryID, optionID, QString::number(output.size())));
        } catch (const std::exception &error) {
            if (!alive.lock())
                co_return;
            // The sandbox run showed what went wrong once it had sent anything.
            DebugLogger::log(QStringLiteral("activity-log run-helper failure entryID=%1 optionID=%2 error=%3")
                                 .arg(entryID, optionID, QString::fromUtf8(error.what())));
        }
    }(this, m_alive, entryID, option.id, source, option.prompt);
}

} // namespace quillmot
