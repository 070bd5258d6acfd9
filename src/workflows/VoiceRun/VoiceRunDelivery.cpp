// Where a voice run's text goes: the route fixed at the recording's start. Dictated text that goes
// back into one of the application's own windows (the Generate Prompt description or a focused
// text view) is recorded first, so a target that went away meanwhile loses nothing: the text is
// copied and the Activity Log keeps it.
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include "core/DebugLogger.h"
#include "platform/EditableTextView.h"

namespace quillmot {
namespace {

WorkflowHistoryRecord voiceDeliveryRecord(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds)
{
    WorkflowHistoryRecord record;
    record.helperName = helper.name;
    record.sourceLabel = helper.sourceHistoryLabel();
    record.inputText = transcript;
    record.prompt = prompt;
    record.outputText = text;
    record.audioDurationSeconds = audioDurationSeconds;
    return record;
}

} // namespace

QCoro::Task<void> VoiceRunWorkflow::deliverText(Helper helper, std::optional<QUuid> historyEntryID, double duration,
    QString text, QString transcript, QString prompt, OutputSource source, bool plain)
{
    if (plain) {
        RunHistoryPipelineUpdate delivering;
        delivering.pipelineState = RunHistoryEntry::PipelineState::processing;
        delivering.inputText = text;
        delivering.prompt = prompt;
        delivering.outputText = QStringLiteral("Transcript is being delivered.");
        delivering.transcript = FieldUpdate<QString>::set(text);
        delivering.audioDurationSeconds = FieldUpdate<double>::set(duration);
        m_ports.history->update(historyEntryID, delivering);
    }
    // Read now: the route was fixed at the start and is what the text is for.
    switch (target().route) {
    case VoiceInsertionRoute::generatePromptPopup:
        deliverToGeneratePrompt(text, helper, transcript, prompt, duration, historyEntryID);
        co_return;
    case VoiceInsertionRoute::quillmotTextField:
        deliverToFocusedInput(text, helper, transcript, prompt, duration, historyEntryID);
        co_return;
    case VoiceInsertionRoute::externalTarget:
        break;
    }
    if (!plain) {
        // Arguments of coroutine calls are named: GCC 12 destroys temporary ones twice.
        const OpenAIPromptResult answer { OpenAIPromptResult::Text { text } };
        const std::optional<double> resultDuration = duration;
        co_await m_ports.results->deliverResult(
            answer, helper, source, transcript, prompt, resultDuration, historyEntryID);
        co_return;
    }
    // Written once the paste is sent: "completed" means the text went out.
    VoiceRunResultSink *results = m_ports.results;
    VoiceRunActivityLog *log = m_ports.log;
    const std::function<std::optional<QString>()> writeRecords
        = [results, log, text, source, helper, historyEntryID, duration]() -> std::optional<QString> {
        const std::optional<QString> outputFile = results->saveOutput(text, source, helper, duration);
        WorkflowHistoryRecord record;
        record.helperName = helper.name;
        record.sourceLabel = helper.sourceHistoryLabel();
        record.inputText = text;
        record.prompt = helper.prompt;
        record.outputText = text;
        record.outputFilePath = outputFile;
        record.transcript = text;
        record.audioDurationSeconds = duration;
        log->recordCompleted(historyEntryID, record);
        return outputFile;
    };
    co_await m_ports.results->deliverText(text, helper, writeRecords);
}

void VoiceRunWorkflow::deliverToGeneratePrompt(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds,
    const std::optional<QUuid> &historyEntryID)
{
    m_ports.log->recordCompleted(
        historyEntryID, voiceDeliveryRecord(text, helper, transcript, prompt, audioDurationSeconds));
    if (!m_ports.results->insertIntoGeneratePrompt(text)) {
        showDeliveryFallback(text, QStringLiteral("Generate Prompt was closed."));
        return;
    }
    m_ports.panel->inserted(QStringLiteral("Added to Generate Prompt"));
}

void VoiceRunWorkflow::deliverToFocusedInput(const QString &text, const Helper &helper, const QString &transcript,
    const QString &prompt, const std::optional<double> &audioDurationSeconds,
    const std::optional<QUuid> &historyEntryID)
{
    m_ports.log->recordCompleted(
        historyEntryID, voiceDeliveryRecord(text, helper, transcript, prompt, audioDurationSeconds));
    const std::shared_ptr<EditableTextView> view = target().inputTextView.lock();
    if (!view || !view->isEditable() || !view->hasWindow()) {
        showDeliveryFallback(text, QStringLiteral("Focused input is unavailable."));
        return;
    }
    view->makeFirstResponder();
    view->insertText(text);
    m_ports.panel->inserted(QStringLiteral("Added to focused Quillmot field"));
}

void VoiceRunWorkflow::showDeliveryFallback(const QString &text, const QString &targetGone)
{
    const bool copied = m_ports.results->copy(text);
    DebugLogger::log(QStringLiteral("voice delivery target gone: copied=%1, chars=%2")
                         .arg(copied ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(text.size()));
    m_ports.panel->deliveredWithWarning(targetGone
        + (copied ? QStringLiteral(" Result copied to clipboard.") : QStringLiteral(" Copy from Activity Log.")));
}

} // namespace quillmot
