// The transcription task of a voice run: the upload, the dictionary's corrections, the checks
// for empty and noise transcripts, the helper's prompt or a spoken instruction, the delivery to
// the target fixed at the start, and what a failure or a cancel leaves for a retry.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/Clock.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "model/TranscriptionDictionaryNormalizer.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/HelperRunRules.h"
#include "workflows/VoiceRecordingRules.h"
#include "workflows/WorkflowCoordinator.h"

namespace quillmot {
namespace {

const QString notConfigured = QStringLiteral("OpenAI client is not configured");
const QString awaitingTranscriptionText = QStringLiteral("Audio recorded. Waiting for transcription.");
const QString promptIsProcessing = QStringLiteral("Prompt is processing.");
const QString anotherRunActive
    = QStringLiteral("Another workflow is still running. Wait for completion and try again.");

} // namespace

// State of one transcription, with its own copies of the recording, helper and client, so the task
// can go on after the run's fields have been reset or taken over by a newer run. It is shared
// between transcribe() and the task.
struct VoiceRunWorkflow::Transcription {
    VoiceRecoveryEntry entry;
    Helper helper;
    std::shared_ptr<OpenAIClient> client;
    std::optional<QUuid> historyEntryID;
    bool isRecoveryRetry = false;
    quint64 runId = 0;
    double duration = 0; // end minus start, 0 when negative
    QString transcript; // corrected; set once known not to be empty
};

// Tells whether the workflow's run may still be changed on behalf of this transcription. A live
// recording rules that out, and so does a transcribing or retry ID that names another recording:
// with A in `state` and B transcribing, the answer is false. When neither ID is set the answer is
// true.
bool VoiceRunWorkflow::ownsRunState(const Transcription &state) const
{
    if (recording())
        return false;
    for (const std::optional<QUuid> &id : { transcribingEntryID(), recoveredRetryID() }) {
        if (id && *id != state.entry.id)
            return false;
    }
    return true;
}

// Starts the processing task for a recording just made or for a retry of a kept one. Without a
// client, or with the processing slot taken, the run ends at once through endUnstarted. Otherwise
// this returns while the task works, and finishTranscription closes the run later.
void VoiceRunWorkflow::transcribe(const VoiceRecoveryEntry &entryArgument, const Helper &helperArgument,
    bool isRecoveryRetry, const std::optional<QUuid> &historyEntryIDArgument)
{
    // Copies: the arguments may be the run's own fields, which this run resets.
    const VoiceRecoveryEntry entry = entryArgument;
    const Helper helper = helperArgument;
    const std::optional<QUuid> historyEntryID = historyEntryIDArgument;
    // No task will end a run that never started: it ends here, its entry failed, its recording
    // kept for a retry; `show` puts up the status, given where a retry is offered.
    const auto endUnstarted = [&](const QString &reason,
                                  const std::function<void(const VoiceRunStatusAction &)> &show) {
        const QDateTime now = m_ports.clock->now();
        // The manifest is marked before the status goes up, so a retry offered there finds the
        // recording already pending.
        rewriteManifest(entry.id, [&](VoiceRecoveryEntry &manifest) {
            manifest.status = VoiceRecoveryStatus::pendingRetry;
            manifest.lastError = reason;
            manifest.lastAttemptAt = now;
        });
        VoiceRunStatusAction action = VoiceRunStatusAction::openActivityLog();
        if (isRecoveryRetry) {
            if (m_run) {
                m_run->recoveredRetryID.reset();
                m_run->helper.reset();
            }
            action = VoiceRunStatusAction::retryRecording(entry.id);
        }
        show(action);
        RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
        failed.outputText = reason;
        m_ports.history->update(historyEntryID, failed);
        // ownsRunState compares only the entry ID, so this short-lived state needs no client or
        // duration. The check keeps a refused start from ending a newer run, for example one that
        // is recording.
        Transcription state { entry, helper };
        if (ownsRunState(state))
            endRun();
        m_ports.host->refreshPanels(true);
    };
    const std::shared_ptr<OpenAIClient> client = m_ports.host->client();
    if (!client) {
        // The kept recording and its entry keep the client's words; the user reads their own, and
        // the button leads to where a key is entered, since retrying without one fails again.
        endUnstarted(notConfigured, [this](const VoiceRunStatusAction &) {
            m_ports.panel->failed(noAPIKeyTitle(), noAPIKeyDetail(), VoiceRunStatusAction::addAPIKey());
        });
        return;
    }
    // While a quiet period lasts, handleTranscriptionFailure treats errors as the echo of an
    // earlier cancel. Ending it here lets a real failure of this run be shown.
    m_ports.coordinator->endQuietPeriod();
    auto state = std::make_shared<Transcription>();
    state->entry = entry;
    state->helper = helper;
    state->client = client;
    state->historyEntryID = historyEntryID;
    state->isRecoveryRetry = isRecoveryRetry;
    // A kept recording is measured by its audio: after a resume its manifest times only the last
    // segment, and after a crash its end is the last checkpoint.
    state->duration = isRecoveryRetry
        ? m_recoveryStore->recordedAudioSeconds(entry)
        : VoiceRecordingRules::clampedDuration(double(entry.createdAt.msecsTo(entry.recordingEndedAt)) / 1000.0);
    // The task captures `this` without owning it, and this weak pointer tells it whether it may
    // still use it. It expires when the workflow is destroyed and also when abandonQueuedWork
    // replaces m_alive.
    std::weak_ptr<char> alive = m_alive;
    const std::shared_ptr<CancellableTask> task = m_ports.coordinator->startProcessing(
        workflowName(), [this, alive, state](CancellationToken token) -> QCoro::Task<void> {
            if (!alive.lock())
                co_return;
            // The slot holds this run from before its first step.
            state->runId = m_ports.coordinator->processingTask().currentRunId().value_or(0);
            co_await transcriptionTask(state, token);
        });
    if (!task) {
        // Another run holds the task: this one is refused, not left looking as if it transcribed.
        endUnstarted(
            anotherRunActive, [this](const VoiceRunStatusAction &) { m_ports.panel->blocked(anotherRunActive); });
    }
}

// Carries one recording through upload, correction, the noise check, an optional prompt step and
// delivery. Any exception on the way ends up in `failure` and is handled after the try block. The
// workflow may go away during a suspension, so each co_await here is followed by a check of
// `alive` before a member is used; a failed check leaves without any clean-up.
QCoro::Task<void> VoiceRunWorkflow::transcriptionTask(std::shared_ptr<Transcription> state, CancellationToken token)
{
    std::weak_ptr<char> alive = m_alive;
    // Stays valid across suspensions because the coroutine keeps its own shared_ptr to the state.
    Transcription &r = *state;
    DebugLogger::log(QStringLiteral("Voice transcription started: helper=") + r.helper.name);
    // The store's choice of audio file comes first; the path in the entry is used only when it has
    // none.
    const QString audioFile = m_recoveryStore->bestRecoveryAudioURL(r.entry).value_or(r.entry.audioFilePath());
    // Carries the exception out of the catch block, so `alive` is checked before the failure
    // handler uses members.
    std::exception_ptr failure;
    try {
        const QString serviceText = co_await r.client->transcribeAudio(audioFile, token);
        if (!alive.lock())
            co_return;
        // Catches a cancel that came in while the service was answering. r.transcript is still
        // empty at this point, so the failure handler keeps the recording for a retry.
        token.throwIfCancelled();
        // Corrections go into a separate string; serviceText keeps the service's wording, which is
        // passed on at delivery beside the corrected text.
        const QString transcript
            = TranscriptionDictionaryNormalizer::normalize(serviceText.trimmed(), m_ports.host->dictionary());
        // Text that is empty after trimming and correction counts as an error, so the recording is
        // kept and not removed as delivered.
        if (transcript.isEmpty())
            throw OpenAIClientError::emptyOutput();
        // This assignment divides the two kinds of cancel: before it a cancelled recording is kept
        // for a retry, after it the entry is closed as cancelled with its transcript.
        r.transcript = transcript;

        // Written before the prompt step, so the transcript is already in the entry if that step
        // fails or is cancelled.
        RunHistoryPipelineUpdate transcribed { RunHistoryEntry::EntryKind::workflow,
            RunHistoryEntry::PipelineState::transcribed, transcript };
        transcribed.outputText = QStringLiteral("Transcription completed. Waiting for prompt processing.");
        transcribed.transcript = FieldUpdate<QString>::set(transcript);
        transcribed.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
        m_ports.history->update(r.historyEntryID, transcribed);

        // The level statistics describe the last live recording, not a recording kept from an
        // earlier launch: a retry is not judged by them, or a short real answer would be lost.
        if (r.isRecoveryRetry)
            DebugLogger::log(
                QStringLiteral("Voice transcription noise check skipped for recovery retry: helper=") + r.helper.name);
        // A transcript judged to be noise is neither delivered nor treated as a failure. Its files
        // are deleted, its entry becomes cancelled, and control goes straight to
        // finishTranscription.
        if (!r.isRecoveryRetry && isLikelySpuriousTranscript(transcript, r.duration)) {
            DebugLogger::log(QStringLiteral("Voice transcription ignored as likely noise: helper=%1, duration=%2s, "
                                            "transcriptChars=%3")
                                 .arg(r.helper.name, QString::asprintf("%.3f", r.duration))
                                 .arg(transcript.size()));
            try {
                // The entry is loaded again so that deletion works from the stored manifest, not
                // from the copy taken when the task began.
                m_recoveryStore->deleteEntryFiles(m_recoveryStore->loadEntry(r.entry.id));
            } catch (const std::exception &error) {
                // An unreadable manifest keeps its files until they expire.
                DebugLogger::log(error, QStringLiteral("Recording files could not be removed"));
            }
            // The audio is gone: the entry must not offer it again.
            RunHistoryPipelineUpdate ignored { RunHistoryEntry::EntryKind::cancelled,
                RunHistoryEntry::PipelineState::cancelled };
            ignored.outputText = QStringLiteral("Transcript ignored as likely noise.");
            m_ports.history->update(r.historyEntryID, ignored);
            // The panel closes although this task is still finishing.
            m_ports.coordinator->processingTask().clearIfCurrent(r.runId);
            m_ports.panel->clear(QStringLiteral("transcribeVoiceEntry(_:helper:isRecoveryRetry:historyEntryID:)"));
        } else {
            // The context saved with the recording wins over one derived from the helper. If both
            // are absent, the corrected transcript is delivered as it is, with no second request
            // to the service.
            const std::optional<VoicePromptContext> context
                = r.entry.promptContext ? r.entry.promptContext : VoiceRecordingRules::dictatePromptContext(r.helper);
            if (!context) {
                co_await deliverText(r.helper, r.historyEntryID, r.duration, transcript, serviceText, r.helper.prompt,
                    OutputSource::voicePromptProcessing, true);
            } else if (context->mode == VoicePromptMode::promptTransformsTranscript) {
                // In this mode the helper's prompt is the instruction and the speech is the
                // material. With the prompt "Translate to French" and the spoken words "good
                // morning", the service gets "good morning" as text and the prompt as instruction.
                m_ports.panel->applyingPrompt(context->helperName);
                RunHistoryPipelineUpdate processing;
                processing.pipelineState = RunHistoryEntry::PipelineState::processing;
                processing.inputText = transcript;
                processing.prompt = context->prompt;
                processing.outputText = promptIsProcessing;
                processing.transcript = FieldUpdate<QString>::set(transcript);
                processing.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
                m_ports.history->update(r.historyEntryID, processing);
                const std::optional<ClipboardImage> noImage;
                const OpenAIPromptResult result = co_await r.client->transformResult(
                    transcript, context->prompt, noImage, OpenAIClient::SourceTextHandling::delimited, token);
                if (!alive.lock())
                    co_return;
                // The result may hold a picture, in which case get_if gives null. This path
                // delivers text only, so a picture becomes an error, and the transcript stays in
                // the entry.
                const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value);
                if (!text)
                    throw OpenAIClientError::unexpectedImageOutput();
                co_await deliverText(r.helper, r.historyEntryID, r.duration, text->text, serviceText, context->prompt,
                    OutputSource::voicePromptProcessing, false);
            } else {
                // Here the roles are swapped: the speech is the instruction and the captured text
                // or picture is the material. With "Dear Sam" captured and "make it formal"
                // spoken, the service gets "Dear Sam" as text and "make it formal" as prompt. A
                // missing source text becomes an empty string.
                const QString sourceText = context->sourceText.value_or(QString()).trimmed();
                const std::optional<ClipboardImage> image = context->sourceImage();
                m_ports.panel->applyingPrompt(context->helperName);
                RunHistoryPipelineUpdate processing;
                processing.pipelineState = RunHistoryEntry::PipelineState::processing;
                // Without source text the entry shows the transcript as its input, so the field is
                // not left empty.
                processing.inputText = sourceText.isEmpty() ? transcript : sourceText;
                processing.prompt = transcript;
                processing.outputText = promptIsProcessing;
                processing.transcript = FieldUpdate<QString>::set(transcript);
                processing.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
                m_ports.history->update(r.historyEntryID, processing);
                // A picture takes precedence: source text captured with it still appears in the
                // entry but is not sent to the service.
                if (image) {
                    // The spoken instruction works on the picture; whatever comes back is delivered
                    // by the helper's output mode, wherever the recording was made for.
                    const QString noText;
                    const OpenAIPromptResult result = co_await r.client->transformResult(
                        noText, transcript, image, OpenAIClient::SourceTextHandling::plain, token);
                    if (!alive.lock())
                        co_return;
                    const QString inputText = QStringLiteral("[Clipboard image]\n\nPrompt: ") + transcript;
                    const std::optional<double> noDuration;
                    co_await m_ports.results->deliverResult(result, r.helper, OutputSource::voiceInstructionProcessing,
                        inputText, transcript, noDuration, r.historyEntryID);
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
                    // The input handed on with the result is the captured text, or the service's
                    // uncorrected words when nothing was captured.
                    co_await deliverText(r.helper, r.historyEntryID, r.duration, text->text,
                        sourceText.isEmpty() ? serviceText : sourceText, transcript,
                        OutputSource::voiceInstructionProcessing, false);
                }
            }
            if (!alive.lock())
                co_return;
            // Runs only after delivery, so an exception in any earlier step leaves the recording's
            // files for a retry. The inner try matters: without it, a failed clean-up would reach
            // the outer catch and report a delivered result as failed.
            try {
                m_recoveryStore->completeSuccess(r.entry.id);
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
    // The failure is handled first because finishTranscription may end the run, and the handler
    // still has to ask ownsRunState whether its status may be shown.
    if (failure)
        handleTranscriptionFailure(failure, r);
    finishTranscription(r);
}

// Sorts an exception into a failure or a cancel and records what remains. A failure keeps the
// recording pending and offers a retry. A cancel before the transcript keeps the recording too,
// and a later one only closes the entry. The manifest and history are written even when a newer
// run owns the panel; only the status is left out. The two cancel outcomes differ in one point:
// whether a missing log entry is made anew.
void VoiceRunWorkflow::handleTranscriptionFailure(const std::exception_ptr &failure, Transcription &r)
{
    enum class Outcome { cancelled, quietlyCancelled, failed };
    Outcome outcome = Outcome::failed;
    const QString description = errorDescription(failure);
    // The order matters: a real cancellation must be recognised before the quiet-period test,
    // which would turn it into a quiet one and leave a missing log entry unrecorded.
    if (isCancellation(failure)) {
        DebugLogger::log(QStringLiteral("Voice transcription cancelled: helper=") + r.helper.name);
        outcome = Outcome::cancelled;
    } else if (m_ports.coordinator->isQuietAfterCancel()) {
        outcome = Outcome::quietlyCancelled;
    } else if (isUserCancellationLikeError(failure)) {
        DebugLogger::log(QStringLiteral("Voice workflow cancelled without error UI: ") + description);
        outcome = Outcome::quietlyCancelled;
    }
    // A newer run may already show itself (a cancel let go of this one first): its status stays.
    const bool showsStatus = ownsRunState(r);
    const auto statusSkipped = [&] {
        DebugLogger::log(
            QStringLiteral("voice transcription status skipped: a newer run is in progress; helper=") + r.helper.name);
    };

    if (outcome == Outcome::failed) {
        DebugLogger::logError(description, QStringLiteral("Voice transcription failed"));
        const QDateTime now = m_ports.clock->now();
        rewriteManifest(r.entry.id, [&](VoiceRecoveryEntry &manifest) {
            manifest.status = VoiceRecoveryStatus::pendingRetry;
            manifest.lastError = description;
            manifest.lastAttemptAt = now;
        });
        RunHistoryPipelineUpdate failed { RunHistoryEntry::EntryKind::error, RunHistoryEntry::PipelineState::failed };
        // Output that the error carries from an unfinished answer is shown in preference to the
        // error's description.
        failed.outputText = partialOutputOf(failure).value_or(description);
        // An explicit clear removes a transcript that an earlier attempt may have left in the
        // entry. A field that is simply not set would not ask for that.
        failed.transcript = r.transcript.trimmed().isEmpty() ? FieldUpdate<QString>::clear()
                                                             : FieldUpdate<QString>::set(r.transcript);
        failed.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
        m_ports.history->update(r.historyEntryID, failed);
        if (!showsStatus)
            return statusSkipped();
        m_ports.panel->failed(
            voiceWorkflowFailedTitle(), description, VoiceRunStatusAction::retryRecording(r.entry.id));
        return;
    }

    // No transcript yet, for example after a cancel during the upload, so the audio is all there
    // is to keep. The entry gets the file path and recovery ID a retry needs, and lastError is
    // left alone since nothing failed.
    if (r.transcript.trimmed().isEmpty()) {
        rewriteManifest(
            r.entry.id, [](VoiceRecoveryEntry &manifest) { manifest.status = VoiceRecoveryStatus::pendingRetry; });
        RunHistoryPipelineUpdate recovery { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::recovery, awaitingTranscriptionText };
        recovery.outputText = QStringLiteral(
            "Cancelled before transcription completed. Retry the recovered voice recording from Activity Log.");
        recovery.audioFilePath = FieldUpdate<QString>::set(r.entry.audioFilePath());
        recovery.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
        recovery.recoveryEntryID = FieldUpdate<QUuid>::set(r.entry.id);
        m_ports.history->update(r.historyEntryID, recovery);
        if (!showsStatus)
            return statusSkipped();
        m_ports.status->showKeptRecording(r.helper, r.entry.id, r.historyEntryID);
        return;
    }

    // After the transcript the manifest keeps the status the run found.
    RunHistoryPipelineUpdate cancelled { RunHistoryEntry::EntryKind::cancelled,
        RunHistoryEntry::PipelineState::cancelled, r.transcript };
    cancelled.outputText = QStringLiteral("Cancelled after transcription completed.");
    cancelled.transcript = FieldUpdate<QString>::set(r.transcript);
    cancelled.audioDurationSeconds = FieldUpdate<double>::set(r.duration);
    m_ports.history->update(r.historyEntryID, cancelled);
    // The panel shows a log entry, so it is looked up after the update above. It can be missing
    // when the run had no entry ID or the log no longer holds that entry.
    std::optional<RunHistoryEntry> shown = r.historyEntryID ? m_ports.log->entry(*r.historyEntryID) : std::nullopt;
    // Only a direct cancellation creates a substitute record. A quiet one without an entry ends
    // below with no status at all.
    if (!shown && outcome == Outcome::cancelled) {
        CancelledRunRecord record;
        record.helperName = r.helper.name;
        record.sourceLabel = QStringLiteral("Voice");
        record.inputText = r.transcript;
        record.prompt = r.helper.prompt;
        record.outputText = QStringLiteral("Cancelled before a result was produced.");
        record.transcript = r.transcript;
        record.audioDurationSeconds = r.duration;
        shown = m_ports.log->recordCancelled(record);
    }
    if (!shown)
        return;
    if (!showsStatus)
        return statusSkipped();
    m_ports.panel->cancelled(*shown);
}

// Last step of a transcription, after success, noise, failure and cancel alike. The panels are
// refreshed and the host is told of the end even when a newer run has taken over the state.
void VoiceRunWorkflow::finishTranscription(Transcription &r)
{
    // Ownership is settled before anything is cleared, and it decides whether the run may be
    // ended.
    const bool owned = ownsRunState(r);
    // Frees the processing slot only if it still holds this run's ID, so a newer task keeps its
    // place. After the noise branch the slot has already been released.
    m_ports.coordinator->processingTask().clearIfCurrent(r.runId);
    if (owned)
        endRun();
    else
        DebugLogger::log(
            QStringLiteral("voice transcription clean-up left the newer run's state: helper=") + r.helper.name);
    m_ports.host->refreshPanels(true);
    m_ports.host->runEnded();
}

VoiceRunStatusAction VoiceRunWorkflow::retryAction(
    const QUuid &recoveryEntryID, const VoiceRunStatusAction &logAction) const
{
    // Until the Activity Log can retry a recording itself, sending the user there leads nowhere:
    // the status carries the retry.
    return m_ports.log->retriesRecordings() ? logAction : VoiceRunStatusAction::retryRecording(recoveryEntryID);
}

// Offers a retry only when there is a recording ID and the store finds it retryable at the present
// time. Otherwise the button opens the Activity Log.
VoiceRunStatusAction VoiceRunWorkflow::retryOrOpenLogAction(const std::optional<QUuid> &recoveryEntryID) const
{
    if (recoveryEntryID && m_recoveryStore->isRetryable(*recoveryEntryID, m_ports.clock->now()))
        return retryAction(*recoveryEntryID, VoiceRunStatusAction::openActivityLog());
    return VoiceRunStatusAction::openActivityLog();
}

} // namespace quillmot
