/*
 * Runs one image-plus-instruction request from acceptance to clean-up. start() tests the refusals
 * first, then fixes the run's values, takes the waiting image out of the shared family state,
 * appends the history entry and claims the processing slot; runTask() asks the model and hands the
 * answer to one of two finishing steps. Failures and cancels go through handleFailure() before
 * cleanUp() lets go of the state. Since a cancelled run may end after a newer one has begun, the
 * run id decides what a late ending may still touch.
 */
#include "workflows/AskCapture/ScreenshotRun.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "openai/OpenAIClient.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskCaptureRunEnding.h"
#include "workflows/AskCapture/AskCaptureWorkflow.h"
#include "workflows/AskCapture/ScreenshotRunPorts.h"
#include "workflows/AskCapture/SourceImageArtifact.h"
#include "workflows/HelperRunRules.h"
#include "workflows/WorkflowCoordinator.h"
#include "workflows/WorkflowPorts.h"

namespace quillmot {
namespace {

const QString screenshotName = QStringLiteral("Screenshot");
const QString screenshotCancelledOutput = QStringLiteral("Cancelled before a result was produced.");
const QString screenshotSendingOutput = QStringLiteral("Sending selected region.");

// "(10, 20, 300, 200)": origin and size; "nil" for a loaded file, which has no region.
QString screenshotRegionText(const std::optional<QRectF> &region)
{
    if (!region)
        return QStringLiteral("nil");
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(QString::number(region->x()), QString::number(region->y()), QString::number(region->width()),
            QString::number(region->height()));
}

QString screenshotContextText(const std::optional<AskPanelContext> &context)
{
    return context ? context->name : QStringLiteral("nil");
}

} // namespace

QString ScreenshotRun::plainPrompt(const QString &instruction)
{
    return QStringLiteral("Use the provided captured screen region as the only visual context.\n\n") + instruction;
}

// The pointers are not owned and are used unchecked, so they must be set and must outlive the run.
ScreenshotRun::ScreenshotRun(Environment environment)
    : m_env(std::move(environment))
{
}

ScreenshotRun::~ScreenshotRun() = default;

void ScreenshotRun::refuse(const QString &title, const QString &detail)
{
    m_env.host->panelNotRunning();
    m_env.host->busyWarning(title, detail);
    m_env.host->beep();
}

// The tests that refuse a run come before the first change to the family's state, so a refused
// start leaves the image and region waiting for another try. Past them the order is values, shared
// state, history entry, status and last the task.
bool ScreenshotRun::start(const QString &instruction)
{
    const QString trimmedInstruction = instruction.trimmed();
    if (trimmedInstruction.isEmpty()) {
        m_env.host->beep();
        m_env.host->panelNotRunning();
        return false;
    }
    // The task captures this pointer, so the run keeps the client it was accepted with until it
    // ends.
    const std::shared_ptr<OpenAIClient> client = m_env.host->client();
    if (!client) {
        m_env.host->panelNotRunning();
        m_env.host->errorWithDismiss(
            QStringLiteral("Screenshot failed"), QStringLiteral("OpenAI client is not configured"));
        return false;
    }
    // The panel's image comes first because it may carry annotations; the family's copy serves
    // when the panel has none.
    std::optional<ClipboardImage> image = m_env.host->panelCaptureImage();
    if (!image)
        image = m_env.family->pendingCaptureImage();
    if (!image) {
        refuse(QStringLiteral("Screenshot is missing"), QStringLiteral("Select a region before running Screenshot."));
        return false;
    }
    if (m_env.coordinator->processingTask().isActive() || m_env.host->recordingInProgress()) {
        DebugLogger::log(QStringLiteral("workflow start refused: entry=screenshot reason=%1")
                             .arg(m_env.coordinator->processingTask().isActive() ? QStringLiteral("processingTask")
                                                                                 : QStringLiteral("recording")));
        refuse(QStringLiteral("Screenshot is busy"),
            QStringLiteral("Finish the active workflow before running Screenshot."));
        return false;
    }

    // Copied out before the family's region is cleared below; the caption and the log line still
    // need it.
    const std::optional<QRectF> region = m_env.family->pendingCaptureRegion();
    Values values;
    values.context = m_env.family->activePanelContext();
    values.helperName = values.context ? values.context->name : screenshotName;
    values.instruction = trimmedInstruction;
    // Without an action, "Describe this" becomes the fixed sentence, a blank line and "Describe
    // this"; with one, the action's baseline prompt goes into it too.
    values.prompt = values.context ? AskCaptureRules::askPrompt(trimmedInstruction, values.context->baselinePrompt)
                                   : plainPrompt(trimmedInstruction);
    values.inputText = AskCaptureRules::captureInputSummary(trimmedInstruction);
    values.image = *image;
    // No path here does not stop the run: the entry then has no source image and an empty artifact
    // list.
    values.sourceImageFilePath = m_env.host->saveSourceImageArtifact(
        values.image, values.context ? OutputSource::ask : OutputSource::capture, values.helperName);
    values.displayDetail = SourceImageArtifact::displayDetail(values.image, region);

    // Accepted from here on: the image is held in the values, so the family's copies can go.
    m_env.host->hidePanel();
    m_env.family->setPendingCaptureImage(std::nullopt);
    m_env.family->setPendingCaptureRegion(std::nullopt);
    m_env.host->dismissStaleStatus();
    // The user's cancel lets the errors of the next moments pass as its echo; a run the user
    // starts after it reports its own failures.
    m_env.coordinator->endQuietPeriod();

    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = m_env.clock->now();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::processing;
    entry.helperName = values.helperName;
    entry.sourceLabel = values.context ? QStringLiteral("Image") : screenshotName;
    entry.inputText = values.inputText;
    if (values.context)
        entry.userPromptText = trimmedInstruction;
    entry.prompt = values.prompt;
    entry.outputText = screenshotSendingOutput;
    entry.sourceImageFilePath = values.sourceImageFilePath;
    entry.sourceImageDisplayDetail = values.displayDetail;
    if (values.sourceImageFilePath)
        entry.artifactFilePaths = QStringList { *values.sourceImageFilePath };
    // Appended before the task starts, because its body runs inside startProcessing() and may
    // already need the entry to record an ending.
    m_env.history->append(entry);
    m_env.family->setActiveCaptureHistoryEntryID(entry.id);
    // Must be set before the lambda below copies the values, or the run would finish with a null
    // entry id.
    values.entryID = entry.id;
    DebugLogger::log(
        QStringLiteral("capture action started: instructionChars=%1, imageBytes=%2, region=%3, askContext=%4")
            .arg(trimmedInstruction.size())
            .arg(values.image.data.size())
            .arg(screenshotRegionText(region), screenshotContextText(values.context)));
    m_env.host->sendingRegion(
        values.context ? QStringLiteral("Asking") : QStringLiteral("Running Screenshot"), values.helperName);

    // The weak pointer expires with this object; the coroutine tests it before touching a member.
    std::weak_ptr<char> alive = m_alive;
    const auto task = m_env.coordinator->startProcessing(
        QStringLiteral("screenshot"), [this, alive, values, client](CancellationToken token) -> QCoro::Task<void> {
            if (!alive.lock())
                co_return;
            // The body starts at once, inside startProcessing(): the slot already holds this run.
            m_run = Run { m_env.coordinator->processingTask().currentRunId().value_or(0), values };
            co_await runTask(values, client, token);
        });
    if (!task) {
        // Cannot happen after the busy test; the entry must not stay "Sending selected region." then.
        AskCaptureRunEnding::recordNotStarted(*m_env.history, entry.id);
        m_env.family->setActiveCaptureHistoryEntryID(std::nullopt);
        return false;
    }
    m_env.host->refreshPanels();
    return true;
}

// Takes its arguments by value, since the coroutine outlives the call that started it. After each
// wait the object may be gone, so `alive` is tested before members are used again.
QCoro::Task<void> ScreenshotRun::runTask(Values values, std::shared_ptr<OpenAIClient> client, CancellationToken token)
{
    std::weak_ptr<char> alive = m_alive;
    // Read before the first wait: later m_run may hold a newer run, and this id is what tells the
    // two apart.
    const quint64 runId = m_run ? m_run->runId : 0;
    std::exception_ptr failure;
    try {
        OpenAIPromptResult result = co_await client->transformResult(
            QString(), values.prompt, values.image, OpenAIClient::SourceTextHandling::plain, token);
        if (!alive.lock())
            co_return;
        // A cancel that came while the answer was on its way is thrown here, so the answer is
        // neither saved nor delivered.
        token.throwIfCancelled();
        if (values.context) {
            AskFinishRequest request;
            request.context = *values.context;
            request.historyEntryID = values.entryID;
            request.runtimeInstruction = values.instruction;
            request.sourceLabel = QStringLiteral("Image");
            request.inputText = values.inputText;
            request.userPromptText = values.instruction;
            request.prompt = values.prompt;
            request.sourceImageFilePath = values.sourceImageFilePath;
            request.sourceImageDisplayDetail = values.displayDetail;
            co_await m_env.host->finishAskResult(std::move(result), std::move(request));
        } else {
            CaptureFinishRequest request;
            request.inputText = values.inputText;
            request.prompt = values.prompt;
            request.historyEntryID = values.entryID;
            request.sourceImageFilePath = values.sourceImageFilePath;
            request.sourceImageDisplayDetail = values.displayDetail;
            co_await m_env.host->finishCaptureResult(std::move(result), std::move(request));
        }
        if (!alive.lock())
            co_return;
        DebugLogger::log(QStringLiteral("capture action completed: instructionChars=%1, imageBytes=%2, askContext=%3")
                             .arg(values.instruction.size())
                             .arg(values.image.data.size())
                             .arg(screenshotContextText(values.context)));
    } catch (...) {
        // Held until after the catch, so that errors of the request and of the finishing steps,
        // such as an empty answer, share one path behind the test that the object still exists.
        failure = std::current_exception();
    }
    if (!alive.lock())
        co_return;
    // Must come before cleanUp(), which resets m_run and the shared entry id that this reads.
    if (failure)
        handleFailure(values, failure, runId);
    cleanUp(runId, values.context.has_value());
}

void ScreenshotRun::handleFailure(const Values &values, const std::exception_ptr &failure, quint64 runId)
{
    const bool current = m_run && m_run->runId == runId;
    // The quit marks the run's entry interrupted and lets go of it: that state stays. A run that
    // ends after a newer one began still records its own entry.
    const std::optional<QUuid> entryID
        = current ? m_env.family->activeCaptureHistoryEntryID() : std::optional<QUuid>(values.entryID);
    // The status panel is the newer run's once one began.
    const bool ownsStatus = current || !m_env.coordinator->processingTask().isActive();
    // Any one of the three makes it a cancel: the error's type, the quiet period after the user's
    // cancel, or an error that merely resembles one. During the quiet period even a network error
    // is therefore recorded as cancelled.
    if (isCancellation(failure) || m_env.coordinator->isQuietAfterCancel() || isUserCancellationLikeError(failure)) {
        RunHistoryPipelineUpdate cancelled { RunHistoryEntry::EntryKind::cancelled,
            RunHistoryEntry::PipelineState::cancelled };
        cancelled.outputText = screenshotCancelledOutput;
        m_env.history->update(entryID, cancelled);
        if (ownsStatus)
            m_env.status->clear(QStringLiteral("runCaptureAction(instruction:)"));
        return;
    }
    AskCaptureRunEnding::recordFailure(*m_env.history, *m_env.status, entryID, failure,
        QStringLiteral("Capture action"), values.helperName, ownsStatus);
}

void ScreenshotRun::cleanUp(quint64 runId, bool hadContext)
{
    // A run that finishes after the user's cancel let a newer one start clears nothing of it.
    if (!m_run || m_run->runId != runId)
        return;
    // m_run goes first, so that isRunning() is already false when the panels refresh at the end.
    m_run.reset();
    m_env.family->setActiveCaptureHistoryEntryID(std::nullopt);
    m_env.coordinator->processingTask().clearIfCurrent(runId);
    // A plain run had no action and leaves whatever the family holds alone.
    if (hadContext)
        m_env.family->setActivePanelContext(std::nullopt);
    m_env.host->refreshPanels();
}

} // namespace quillmot
