// The transcription task of a voice run: the upload, the dictionary's corrections, the checks
// for empty and noise transcripts, the helper's prompt or a spoken instruction, the delivery to
// the target fixed at the start, and what a failure or a cancel leaves for a retry.
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"
#include "workflows/WorkflowCoordinator.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "model/TranscriptionDictionaryNormalizer.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "panels/StatusPanelController.h"
#include "panels/StatusPresenter.h"
#include "voice/VoiceRecoveryStore.h"
#include "windows/WindowControllers.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"

#include <algorithm>

namespace quillmot {
namespace {

// Takes one voice recording from its audio file to delivered text, as a coroutine in the workflow
// coordinator's processing slot. transcribeVoiceEntry copies its arguments into a shared
// VoiceTranscriptionRun and starts voiceTranscriptionTask, which uploads the audio, corrects the
// text, applies a prompt where there is one and passes the result to deliverVoiceText. An
// exception goes to handleVoiceTranscriptionFailure, and finishVoiceTranscription then frees the
// slot and the voice fields. A cancel can let go of the slot while the coroutine is still ending,
// so both of these ask ownsVoiceRunState before they touch what a newer run may hold. After a
// suspension the alive token is checked before the controller is used again.
const QString notConfigured = QStringLiteral("OpenAI client is not configured");
const QString waitingForTranscription = QStringLiteral("Audio recorded. Waiting for transcription.");
const QString promptIsProcessing = QStringLiteral("Prompt is processing.");
const QString anotherRunActive
    = QStringLiteral("Another workflow is still running. Wait for completion and try again.");

} // namespace

// What one run of the task holds from its start to its end.
struct AppDelegate::VoiceTranscriptionRun {
    // The run's own copy: manifest rewrites go by its id and do not change the fields here.
    VoiceRecoveryEntry entry;
    Helper helper;
    // Held by the run, so it keeps its client even if the controller's is replaced while the run
    // is suspended.
    std::shared_ptr<OpenAIClient> client;
    std::optional<QUuid> historyEntryID;
    bool isRecoveryRetry = false;
    // The slot's id for this run, 0 if the slot had none. Clearing by id leaves a newer run in the
    // slot alone.
    quint64 runId = 0;
    // In seconds. A recording that ends 2500 ms after its start gives 2.5; a retry takes the
    // length of its audio instead.
    double duration = 0; // end minus start, 0 when negative
    // The failure handler reads an empty value as "stopped before the transcript" and then keeps
    // the recording for a retry.
    QString transcript; // corrected; set once known not to be empty
};

Helper AppDelegate::recoveredVoiceHelper(const VoiceRecoveryEntry &entry, const QList<Helper> &existingHelpers)
{
    return VoiceRecordingRules::recoveredVoiceHelper(entry, existingHelpers);
}

void AppDelegate::rewriteVoiceManifest(const QUuid &id, const std::function<void(VoiceRecoveryEntry &)> &change)
{
    voiceRuns().rewriteManifest(id, change);
}

void AppDelegate::resetVoiceRunState()
{
    voiceRuns().endRun();
}

// Compares the entry ids the workflow holds now with this run's. Ids that are not set are passed
// over, so a workflow with no recording and no ids still counts as this run's. If entry B is being
// transcribed, the ending run of entry A gets false and must leave the status and the fields
// alone.
bool AppDelegate::ownsVoiceRunState(const VoiceTranscriptionRun &state) const
{
    // A newer run that took the voice fields over (after a cancel let go of this one) keeps them.
    if (voiceRuns().recording())
        return false;
    for (const std::optional<QUuid> &id : { voiceRuns().transcribingEntryID(), voiceRuns().recoveredRetryID() }) {
        if (id && *id != state.entry.id)
            return false;
    }
    return true;
}

// Either hands the run to the processing slot or ends it on the spot. It ends here when no client
// is set up or when startProcessing returns no task; both cases go through endUnstarted, because
// the coroutine that would clean up does not run.
void AppDelegate::transcribeVoiceEntry(const VoiceRecoveryEntry &entryArgument, const Helper &helperArgument,
    bool isRecoveryRetry, const std::optional<QUuid> &historyEntryIDArgument)
{
    // Copies: the arguments may be the controller's own fields, which this run resets.
    const VoiceRecoveryEntry entry = entryArgument;
    const Helper helper = helperArgument;
    const std::optional<QUuid> historyEntryID = historyEntryIDArgument;
    // No task will end a run that never started: it ends here, its entry failed, its recording
    // kept for a retry; `show` puts up the status, given where a retry is offered.
    const auto endUnstarted = [&](const QString &reason,
                                  const std::function<void(const StatusPanelTerminalAction &)> &show) {
        const QDateTime now = clock().now();
        // The pending status goes into the manifest before anything is shown, so the retry that a
        // status may offer already has its record.
        rewriteVoiceManifest(entry.id, [&](VoiceRecoveryEntry &manifest) {
            manifest.status = VoiceRecoveryStatus::pendingRetry;
            manifest.lastError = reason;
            manifest.lastAttemptAt = now;
        });
        StatusPanelTerminalAction action = StatusPanelTerminalAction::openActivityLog();
        // A retry that could not start offers the retry again; a first attempt points to the
        // Activity Log.
        if (isRecoveryRetry) {
            // The retry's id and helper are let go before show runs, so code behind the status no
            // longer finds them set.
            if (std::optional<VoiceRunWorkflow::Run> &voice = voiceRuns().run()) {
                voice->recoveredRetryID.reset();
                voice->helper.reset();
            }
            action = StatusPanelTerminalAction::retryVoiceRecovery(entry.id);
        }
        show(action);
        RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
        failed.outputText = reason;
        updateRunHistoryPipeline(historyEntryID, failed);
        // A stand-alone run with only entry and helper filled in is enough here, as
        // ownsVoiceRunState looks at nothing but the entry's id.
        VoiceTranscriptionRun state { entry, helper };
        // A refused run may have met another voice run that is still transcribing; the fields are
        // that run's then and stay.
        if (ownsVoiceRunState(state))
            resetVoiceRunState();
        refreshPanels(true);
    };
    // Checked before the quiet period is ended or the slot is asked for, so a missing client
    // leaves both as they were.
    if (!openAI.client) {
        endUnstarted(notConfigured, [this](const StatusPanelTerminalAction &action) {
            setErrorStatus(voiceWorkflowFailedTitle(), notConfigured, action, true);
        });
        return;
    }
    // During the quiet period after a cancel the failure handler treats an error as part of that
    // cancel. Without this line a real failure of the new run could pass unreported.
    m_workflows->endQuietPeriod();
    // Shared, because the coroutine goes on after this method has returned and its locals are
    // gone.
    auto state = std::make_shared<VoiceTranscriptionRun>();
    state->entry = entry;
    state->helper = helper;
    state->client = openAI.client;
    state->historyEntryID = historyEntryID;
    state->isRecoveryRetry = isRecoveryRetry;
    // A kept recording is measured by its audio: after a resume its manifest times only the last
    // segment, and after a crash its end is the last checkpoint.
    state->duration = isRecoveryRetry
        ? voiceRuns().recoveryStore().recordedAudioSeconds(entry)
        : VoiceRecordingRules::clampedDuration(double(entry.createdAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
    // Weak, so a suspended run does not keep the token alive. Once lock() fails the controller is
    // gone, and nothing may be reached through this.
    std::weak_ptr<char> alive = m_alive;
    const std::shared_ptr<CancellableTask> task = m_workflows->startProcessing(
        voiceRuns().workflowName(), [this, alive, state](CancellationToken token) -> QCoro::Task<void> {
            if (!alive.lock())
                co_return;
            // The slot holds this run from before its first step.
            state->runId = m_workflows->processingTask().currentRunId().value_or(0);
            co_await voiceTranscriptionTask(state, token);
        });
    // The blocked status is given only its text, so the action passed to the lambda goes unused;
    // the retry is still recorded in the manifest.
    if (!task) {
        // Another run holds the task: this one is refused, not left looking as if it transcribed.
        endUnstarted(anotherRunActive,
            [this](const StatusPanelTerminalAction &) { presentStatus(StatusPresenter::blocked(anotherRunActive)); });
    }
}

// Each step that can fail throws, and a single catch collects the exception. The transcript is
// stored in the run as soon as it is known, because the failure handler decides by it whether the
// recording still has to be transcribed.
QCoro::Task<void> AppDelegate::voiceTranscriptionTask(
    std::shared_ptr<VoiceTranscriptionRun> state, CancellationToken token)
{
    std::weak_ptr<char> alive = m_alive;
    // Stays valid across suspensions because the coroutine holds the shared pointer as its own
    // parameter.
    VoiceTranscriptionRun &r = *state;
    DebugLogger::log(QStringLiteral("Voice transcription started: helper=") + r.helper.name);
    // The store's choice of audio comes first; the path in the entry is used only when the store
    // has none.
    const QString audioFile
        = voiceRuns().recoveryStore().bestRecoveryAudioURL(r.entry).value_or(r.entry.audioFilePath());
    // Stored and not handled inside the catch, so that the alive check comes before the handler
    // and the clean-up follows success and failure alike.
    std::exception_ptr failure;
    try {
        const QString serviceText = co_await r.client->transcribeAudio(audioFile, token);
        if (!alive.lock())
            co_return;
        // A cancel that arrived along with the reply counts here. The run's transcript is still
        // empty at this point, so the recording is kept for a retry.
        token.throwIfCancelled();
        // The dictionary is read after the upload, so an entry changed while the audio was being
        // transcribed already applies.
        const QString transcript
            = TranscriptionDictionaryNormalizer::normalize(serviceText.trimmed(), shell.config.dictionary.entries);
        // Tested after trimming and correcting, so a reply of blanks, or one that the corrections
        // leave empty, fails like no reply.
        if (transcript.isEmpty())
            throw OpenAIClientError::emptyOutput();
        r.transcript = transcript;

        RunHistoryPipelineUpdate transcribed { RunHistoryEntry::EntryKind::workflow,
            RunHistoryEntry::PipelineState::transcribed, transcript };
        transcribed.outputText = QStringLiteral("Transcription completed. Waiting for prompt processing.");
        transcribed.transcript = FieldUpdate<QString>::set(transcript);
        transcribed.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
        // Written before any prompt is sent, so the log holds the transcript while the next
        // request is still running.
        updateRunHistoryPipeline(r.historyEntryID, transcribed);

        // The level statistics describe the last live recording, not a recording kept from an
        // earlier launch: a retry is not judged by them, or a short real answer would be lost.
        if (r.isRecoveryRetry)
            DebugLogger::log(
                QStringLiteral("Voice transcription noise check skipped for recovery retry: helper=") + r.helper.name);
        // Noise ends the run without a delivery, and its recording is deleted instead of kept.
        if (!r.isRecoveryRetry && isLikelySpuriousTranscript(transcript, r.duration)) {
            DebugLogger::log(QStringLiteral("Voice transcription ignored as likely noise: helper=%1, duration=%2s, "
                                            "transcriptChars=%3")
                                 .arg(r.helper.name, QString::asprintf("%.3f", r.duration))
                                 .arg(transcript.size()));
            // Has its own catch: an error in removing the files would otherwise reach the outer
            // one and turn an ignored recording into a failed run with a retry. The manifest is
            // loaded afresh, so the deletion goes by what is stored now and not by the run's copy.
            try {
                voiceRuns().recoveryStore().deleteEntryFiles(voiceRuns().recoveryStore().loadEntry(r.entry.id));
            } catch (const std::exception &error) {
                // An unreadable manifest keeps its files until they expire.
                DebugLogger::log(error, QStringLiteral("Recording files could not be removed"));
            }
            // The audio is gone: the entry must not offer it again.
            RunHistoryPipelineUpdate ignored { RunHistoryEntry::EntryKind::cancelled,
                RunHistoryEntry::PipelineState::cancelled };
            ignored.outputText = QStringLiteral("Transcript ignored as likely noise.");
            updateRunHistoryPipeline(r.historyEntryID, ignored);
            // The panel closes although this task is still finishing.
            m_workflows->processingTask().clearIfCurrent(r.runId);
            dismissStatusPanel(QStringLiteral("transcribeVoiceEntry(_:helper:isRecoveryRetry:historyEntryID:)"));
            stopStatusAnimation();
            applyIdleStatus();
        } else {
            // The context saved with the recording goes before one derived from the helper.
            // Without a context the corrected transcript is delivered as it is. With
            // promptTransformsTranscript the transcript is the material and the context's prompt
            // the instruction; otherwise the transcript itself is the instruction for the
            // context's text or picture.
            const std::optional<VoicePromptContext> context
                = r.entry.promptContext ? r.entry.promptContext : VoiceRecordingRules::dictatePromptContext(r.helper);
            if (!context) {
                // No request is made here: the helper's prompt goes along as a value to pass on,
                // not as something to apply. The service's uncorrected text goes in as the
                // transcript.
                co_await deliverVoiceText(
                    r, transcript, serviceText, r.helper.prompt, OutputSource::voicePromptProcessing, true);
            } else if (context->mode == VoicePromptMode::promptTransformsTranscript) {
                setActiveStatus(StatusPanelPhase::postProcessing, QStringLiteral("Applying prompt"),
                    QStringLiteral("Applying prompt"), context->helperName);
                RunHistoryPipelineUpdate processing;
                processing.pipelineState = RunHistoryEntry::PipelineState::processing;
                processing.inputText = transcript;
                processing.prompt = context->prompt;
                processing.outputText = promptIsProcessing;
                processing.transcript = FieldUpdate<QString>::set(transcript);
                processing.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
                updateRunHistoryPipeline(r.historyEntryID, processing);
                // A named variable because it is an argument of a coroutine call; deliverVoiceText
                // gives the reason.
                const std::optional<ClipboardImage> noImage;
                const OpenAIPromptResult result = co_await r.client->transformResult(
                    transcript, context->prompt, noImage, OpenAIClient::SourceTextHandling::delimited, token);
                if (!alive.lock())
                    co_return;
                // get_if gives null when the answer holds something other than text. The routes
                // below take only text, so that is a failure, and the recording stays for a retry.
                const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value);
                if (!text)
                    throw OpenAIClientError::unexpectedImageOutput();
                co_await deliverVoiceText(
                    r, text->text, serviceText, context->prompt, OutputSource::voicePromptProcessing, false);
            } else {
                // A missing source and a blank one both become empty here. With the source "Hello
                // all" and the spoken words "make it formal", the request gets "Hello all" as its
                // text and "make it formal" as its prompt.
                const QString sourceText = context->sourceText.value_or(QString()).trimmed();
                const std::optional<ClipboardImage> image = context->sourceImage();
                setActiveStatus(StatusPanelPhase::postProcessing, QStringLiteral("Applying prompt"),
                    QStringLiteral("Applying prompt"), context->helperName);
                RunHistoryPipelineUpdate processing;
                processing.pipelineState = RunHistoryEntry::PipelineState::processing;
                // With no source text the entry shows the spoken words as its input, so the field
                // is not left blank.
                processing.inputText = sourceText.isEmpty() ? transcript : sourceText;
                processing.prompt = transcript;
                processing.outputText = promptIsProcessing;
                processing.transcript = FieldUpdate<QString>::set(transcript);
                processing.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
                updateRunHistoryPipeline(r.historyEntryID, processing);
                // The picture is tested first: when there is one, the request carries no source
                // text, only the picture and the spoken instruction.
                if (image) {
                    // The spoken instruction works on the picture; whatever comes back is delivered
                    // by the helper's output mode, wherever the recording was made for.
                    const QString noText;
                    const OpenAIPromptResult result = co_await r.client->transformResult(
                        noText, transcript, image, OpenAIClient::SourceTextHandling::plain, token);
                    if (!alive.lock())
                        co_return;
                    // A picture cannot stand in a text field of the history, so a label takes its
                    // place, followed by the instruction.
                    const QString inputText = QStringLiteral("[Clipboard image]\n\nPrompt: ") + transcript;
                    const std::optional<double> noDuration;
                    co_await finishHelperResult(result, r.helper, OutputSource::voiceInstructionProcessing, inputText,
                        transcript, noDuration, r.historyEntryID);
                    if (!alive.lock())
                        co_return;
                } else {
                    const std::optional<ClipboardImage> noImage;
                    const OpenAIPromptResult result = co_await r.client->transformResult(
                        sourceText, transcript, noImage, OpenAIClient::SourceTextHandling::delimited, token);
                    if (!alive.lock())
                        co_return;
                    const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value);
                    if (!text)
                        throw OpenAIClientError::unexpectedImageOutput();
                    // The third argument is kept as the input behind the answer: the source text,
                    // or the service's own words when there was none.
                    co_await deliverVoiceText(r, text->text, sourceText.isEmpty() ? serviceText : sourceText,
                        transcript, OutputSource::voiceInstructionProcessing, false);
                }
            }
            if (!alive.lock())
                co_return;
            // Reached only after the delivery returned without throwing, so until then the files
            // are there for a retry. The inner catch keeps a clean-up error from being reported as
            // a failed run once the text is out.
            try {
                voiceRuns().recoveryStore().completeSuccess(r.entry.id);
            } catch (const std::exception &error) {
                // Delivered all the same; leftovers go when they expire.
                DebugLogger::log(error, QStringLiteral("Delivered recording's files could not be removed"));
            }
            DebugLogger::log(QStringLiteral("Voice workflow completed: helper=%1, transcriptChars=%2")
                                 .arg(r.helper.name)
                                 .arg(serviceText.size()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock())
        co_return;
    // The handler has to run before the clean-up, while the workflow's fields still name this run;
    // after the reset it could not tell its own status from a newer run's.
    if (failure)
        handleVoiceTranscriptionFailure(failure, r);
    finishVoiceTranscription(r);
}

// Sends the text where the recording was made for. The strings are taken by value because a
// coroutine may outlive its caller's temporaries; r is a reference and has to stay alive until the
// coroutine ends, which the awaiting task ensures. With plain set no prompt was run, and the text
// is the corrected transcript itself.
QCoro::Task<void> AppDelegate::deliverVoiceText(
    VoiceTranscriptionRun &r, QString text, QString transcript, QString prompt, OutputSource source, bool plain)
{
    // The prompt paths have already written their own processing update; the plain path has not,
    // so it does so here.
    if (plain) {
        RunHistoryPipelineUpdate delivering;
        delivering.pipelineState = RunHistoryEntry::PipelineState::processing;
        delivering.inputText = text;
        delivering.prompt = prompt;
        delivering.outputText = QStringLiteral("Transcript is being delivered.");
        delivering.transcript = FieldUpdate<QString>::set(text);
        delivering.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
        updateRunHistoryPipeline(r.historyEntryID, delivering);
    }
    // Read now: the route was fixed at the start and is what the text is for.
    switch (voiceRuns().target().route) {
    // This route and the next are ordinary calls, not awaited. They are given the history id and
    // the duration, and no record is written here for them.
    case VoiceInsertionRoute::generatePromptPopup:
        deliverVoiceTextToGeneratePrompt(text, r.helper, transcript, prompt, r.duration, r.historyEntryID);
        co_return;
    case VoiceInsertionRoute::quillmotTextField:
        deliverVoiceTextToFocusedInput(text, r.helper, transcript, prompt, r.duration, r.historyEntryID);
        co_return;
    case VoiceInsertionRoute::externalTarget:
        break;
    }
    // An answer for an outside target is wrapped as a prompt result and takes the same way as
    // other helper results.
    if (!plain) {
        // Arguments of coroutine calls are named: GCC 12 destroys temporary ones twice.
        const OpenAIPromptResult answer { OpenAIPromptResult::Text { text } };
        const std::optional<double> duration = r.duration;
        co_await finishHelperResult(answer, r.helper, source, transcript, prompt, duration, r.historyEntryID);
        co_return;
    }
    // Written once the paste is sent: "completed" means the text went out.
    const Helper helper = r.helper;
    // Copied, like the helper and the duration, so that the callback holds its own values and does
    // not depend on r.
    const std::optional<QUuid> historyEntryID = r.historyEntryID;
    const double duration = r.duration;
    // Handed on uncalled and run by the delivery. It saves the output, records the run with the
    // resulting path and returns that path, which is empty when no file was saved.
    const std::function<std::optional<QString>()> writeRecords
        = [this, text, source, helper, historyEntryID, duration]() -> std::optional<QString> {
        const std::optional<QString> outputFile
            = saveOpenAIOutput(text, source, helper.name, helper.prompt, std::nullopt, duration);
        WorkflowHistoryRecord record;
        record.helperName = helper.name;
        record.sourceLabel = helper.sourceHistoryLabel();
        // Input, output and transcript are the same text, since no prompt changed it on the way.
        record.inputText = text;
        record.prompt = helper.prompt;
        record.outputText = text;
        record.outputFilePath = outputFile;
        record.transcript = text;
        record.audioDurationSeconds = duration;
        recordWorkflowHistoryEntry(historyEntryID, record);
        return outputFile;
    };
    // There is no file at this point: the path only comes into being when writeRecords runs.
    const std::optional<QString> noFile;
    co_await deliverTextResult(text, r.helper, noFile, writeRecords);
}

// Sorts the failure into an outcome and lets that and the stored transcript decide what is left
// behind. A real failure is marked for a retry and shown as an error. A cancel before the
// transcript keeps the recording for a retry; a cancel after it is recorded as cancelled, with the
// transcript.
void AppDelegate::handleVoiceTranscriptionFailure(const std::exception_ptr &failure, VoiceTranscriptionRun &r)
{
    enum class Outcome { cancelled, quietlyCancelled, failed };
    Outcome outcome = Outcome::failed;
    const QString description = errorDescription(failure);
    // The order matters: a true cancellation is recognised first, then the quiet period turns
    // whatever else was thrown into a quiet cancel, and only then is the error itself examined.
    // What matches none of these stays a failure.
    if (isCancellation(failure)) {
        DebugLogger::log(QStringLiteral("Voice transcription cancelled: helper=") + r.helper.name);
        outcome = Outcome::cancelled;
    } else if (m_workflows->isQuietAfterCancel()) {
        outcome = Outcome::quietlyCancelled;
    } else if (isUserCancellationLikeError(failure)) {
        DebugLogger::log(QStringLiteral("Voice workflow cancelled without error UI: ") + description);
        outcome = Outcome::quietlyCancelled;
    }
    // A newer run may already show itself (a cancel let go of this one first): its status stays.
    const bool showsStatus = ownsVoiceRunState(r);
    // Only the status is withheld: at each place where this is called, the manifest and history
    // updates for that outcome have already been made.
    const auto statusSkipped = [&] {
        DebugLogger::log(
            QStringLiteral("voice transcription status skipped: a newer run is in progress; helper=") + r.helper.name);
    };

    if (outcome == Outcome::failed) {
        DebugLogger::logError(description, QStringLiteral("Voice transcription failed"));
        const QDateTime now = clock().now();
        // Also done when only the prompt failed. The transcript is not put into the manifest, so a
        // retry transcribes the audio again.
        rewriteVoiceManifest(r.entry.id, [&](VoiceRecoveryEntry &manifest) {
            manifest.status = VoiceRecoveryStatus::pendingRetry;
            manifest.lastError = description;
            manifest.lastAttemptAt = now;
        });
        RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
        // Output that arrived before the error is worth more in the log than the error text; the
        // status below still shows the error.
        failed.outputText = partialOutputOf(failure).value_or(description);
        // An explicit clear, so that after a failed retry the entry does not go on showing a
        // transcript from an earlier attempt.
        failed.transcript = r.transcript.trimmed().isEmpty() ? FieldUpdate<QString>::clear()
                                                             : FieldUpdate<QString>::set(r.transcript);
        failed.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
        updateRunHistoryPipeline(r.historyEntryID, failed);
        if (!showsStatus)
            return statusSkipped();
        setErrorStatus(
            voiceWorkflowFailedTitle(), description, StatusPanelTerminalAction::retryVoiceRecovery(r.entry.id), true);
        return;
    }

    if (r.transcript.trimmed().isEmpty()) {
        // Only the status changes: a cancel is not an error, so lastError and lastAttemptAt keep
        // their values.
        rewriteVoiceManifest(
            r.entry.id, [](VoiceRecoveryEntry &manifest) { manifest.status = VoiceRecoveryStatus::pendingRetry; });
        RunHistoryPipelineUpdate recovery { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::recovery, waitingForTranscription };
        recovery.outputText = QStringLiteral(
            "Cancelled before transcription completed. Retry the recovered voice recording from Activity Log.");
        // The path and the recovery id tie the history entry to the kept audio, which a retry from
        // the log needs.
        recovery.audioFilePath = FieldUpdate<QString>::set(r.entry.audioFilePath());
        recovery.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
        recovery.recoveryEntryID = FieldUpdate<QUuid>::set(r.entry.id);
        updateRunHistoryPipeline(r.historyEntryID, recovery);
        if (!showsStatus)
            return statusSkipped();
        showRecoverableVoiceCancelledStatus(r.helper, r.entry.id, r.historyEntryID);
        return;
    }

    // After the transcript the manifest keeps the status the run found.
    RunHistoryPipelineUpdate cancelled { RunHistoryEntry::EntryKind::cancelled,
        RunHistoryEntry::PipelineState::cancelled, r.transcript };
    cancelled.outputText = QStringLiteral("Cancelled after transcription completed.");
    cancelled.transcript = FieldUpdate<QString>::set(r.transcript);
    cancelled.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
    updateRunHistoryPipeline(r.historyEntryID, cancelled);
    // With no history id the condition is false for each entry, so the search ends without a
    // match.
    const auto found = std::find_if(history.entries().cbegin(), history.entries().cend(),
        [&](const RunHistoryEntry &entry) { return r.historyEntryID && entry.id == *r.historyEntryID; });
    std::optional<RunHistoryEntry> shown;
    if (found != history.entries().cend()) {
        // Copied, so what is shown later does not hang on an iterator into the history's list.
        shown = *found;
    } else if (outcome == Outcome::cancelled) {
        CancelledRunRecord record;
        record.helperName = r.helper.name;
        record.sourceLabel = QStringLiteral("Voice");
        record.inputText = r.transcript;
        record.prompt = r.helper.prompt;
        record.outputText = QStringLiteral("Cancelled before a result was produced.");
        record.transcript = r.transcript;
        record.audioDurationSeconds = r.duration;
        shown = recordCancelledRun(record);
    }
    if (!shown)
        return;
    if (!showsStatus)
        return statusSkipped();
    showCancelledRunStatus(*shown);
}

// Last step of the task after success, noise, failure or cancel. The slot is cleared by id and the
// voice fields only if they are still this run's, so a run started after a cancel loses neither.
void AppDelegate::finishVoiceTranscription(VoiceTranscriptionRun &r)
{
    // Asked first and kept, so the answer describes the state before this method changes anything.
    const bool owned = ownsVoiceRunState(r);
    m_workflows->processingTask().clearIfCurrent(r.runId);
    if (owned)
        resetVoiceRunState();
    else
        DebugLogger::log(
            QStringLiteral("voice transcription clean-up left the newer run's state: helper=") + r.helper.name);
    refreshPanels(true);
    restoreHelpersPanelAfterWorkflowIfNeeded();
}

StatusPanelTerminalAction AppDelegate::voiceRecoveryRetryAction(
    const QUuid &recoveryEntryID, const StatusPanelTerminalAction &logAction)
{
    // Until the Activity Log can retry a recording itself, sending the user there leads nowhere:
    // the status carries the retry.
    return RunHistoryWindowController::offersVoiceRecoveryRetry()
        ? logAction
        : StatusPanelTerminalAction::retryVoiceRecovery(recoveryEntryID);
}

StatusPanelTerminalAction AppDelegate::retryOrOpenLogAction(const std::optional<QUuid> &recoveryEntryID)
{
    // Without a recovery id, or when the store no longer finds the recording retryable at this
    // moment, the log is all that can be offered.
    if (recoveryEntryID && voiceRuns().recoveryStore().isRetryable(*recoveryEntryID, clock().now()))
        return voiceRecoveryRetryAction(*recoveryEntryID, StatusPanelTerminalAction::openActivityLog());
    return StatusPanelTerminalAction::openActivityLog();
}

// Works without a helper and without a history entry: a general name and an empty prompt stand in
// for the first, and a new entry is made for the second, so the status has an entry to open.
void AppDelegate::showRecoverableVoiceCancelledStatus(
    const std::optional<Helper> &helper, const QUuid &entryID, const std::optional<QUuid> &historyEntryID)
{
    const QString name = helper ? helper->name : QStringLiteral("Voice helper");
    const QString prompt = helper ? helper->prompt : QString();
    const QDateTime now = clock().now();
    // Asked once and reused, so the manifest, a new history entry and the offered action agree on
    // whether a retry is possible.
    const bool retryable = voiceRuns().recoveryStore().isRetryable(entryID, now);
    if (!retryable) {
        // Audio that cannot be used is marked unrecoverable with the reason, in place of a pending
        // retry that could not succeed.
        rewriteVoiceManifest(entryID, [&](VoiceRecoveryEntry &manifest) {
            manifest.status = VoiceRecoveryStatus::unrecoverable;
            manifest.lastError = QStringLiteral("Recovered audio is missing or unusable.");
            manifest.lastAttemptAt = now;
        });
    }
    const auto found = std::find_if(history.entries().cbegin(), history.entries().cend(),
        [&](const RunHistoryEntry &entry) { return historyEntryID && entry.id == *historyEntryID; });
    QUuid shownID;
    // An entry that is found is only pointed to, not rewritten; its text was set by whoever
    // updated it before.
    if (found != history.entries().cend()) {
        shownID = found->id;
    } else {
        RunHistoryEntry created;
        created.id = QUuid::createUuid();
        created.createdAt = now;
        created.kind = RunHistoryEntry::EntryKind::cancelled;
        created.pipelineState
            = retryable ? RunHistoryEntry::PipelineState::recovery : RunHistoryEntry::PipelineState::unrecoverable;
        created.helperName = name;
        created.sourceLabel = QStringLiteral("Voice");
        created.inputText = QStringLiteral("Recording cancelled.");
        created.prompt = prompt;
        created.outputText = retryable
            ? QStringLiteral("Cancelled before transcription completed. Retry the recovered voice recording from "
                             "Activity Log.")
            : QStringLiteral("Cancelled before transcription completed, but the recovered audio is missing or "
                             "unusable.");
        created.audioFilePath = voiceRecoveryHistory().recordingFilePath(entryID);
        created.recoveryEntryID = entryID;
        appendRunHistoryEntry(created, true);
        shownID = created.id;
    }
    cleanupVoiceRecoveryHistoryEntries(entryID);
    stopStatusAnimation();
    cleanupCompletionEffect();
    applyIndicatorSymbol(QStringLiteral("exclamationmark.triangle"));
    TerminalStatus terminal;
    terminal.phase = StatusPanelPhase::warning;
    terminal.title = QStringLiteral("Cancelled");
    terminal.detail = QStringLiteral("Open Log to retry.");
    // A retryable recording opens its log entry or carries the retry itself, as
    // voiceRecoveryRetryAction decides; one that is not retryable can only open its entry.
    terminal.action = retryable
        ? voiceRecoveryRetryAction(entryID, StatusPanelTerminalAction::openActivityLogEntry(shownID))
        : StatusPanelTerminalAction::openActivityLogEntry(shownID);
    terminal.secondaryAction = StatusPanelTerminalAction::dismiss();
    startTerminalStatus(terminal);
}

} // namespace quillmot
