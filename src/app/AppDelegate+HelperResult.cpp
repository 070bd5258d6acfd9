// The end of a helper run with an answer: the output file, the Activity Log entry, and the
// delivery by the helper's output mode (paste, copy, or the result window).
#include "app/AppDelegate.h"
#include "workflows/VoiceRun/VoiceRunWorkflow.h"

#include <QUrl>

#include "app/ControllerAskPorts.h"
#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "openai/OpenAIClientError.h"
#include "platform/Pasteboard.h"
#include "storage/OutputStore.h"
#include "system/AutoPasteService.h"
#include "workflows/AnswerFiling.h"
#include "workflows/HelperRunRules.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace quillmot {
namespace {

// Keeps "no file" as "no URL", so a caller can hand an optional output path straight to a status
// call without checking it first.
std::optional<QUrl> fileURL(const std::optional<QString> &path)
{
    return path ? std::optional(QUrl::fromLocalFile(*path)) : std::nullopt;
}

QString orNil(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("nil"));
}

// Matching ignores case, so "IMAGE/JPEG" gives "jpg". Any type outside the listed ones, an empty
// one included, gets "png", so the result is never empty.
QString imageExtensionFor(const QString &mimeType)
{
    const QString type = mimeType.toLower();
    if (type == QStringLiteral("image/jpeg") || type == QStringLiteral("image/jpg"))
        return QStringLiteral("jpg");
    if (type == QStringLiteral("image/webp"))
        return QStringLiteral("webp");
    if (type == QStringLiteral("image/gif"))
        return QStringLiteral("gif");
    return QStringLiteral("png");
}

// Builds a log line from the snapshot; a missing class or window number is printed as "nil"
// instead of being dropped, so the three fields keep their places.
QString pasteTargetDescription(const VoicePasteTargetSnapshot &target)
{
    return QStringLiteral("pid=%1, class=%2, window=%3")
        .arg(target.processIdentifier)
        .arg(target.bundleIdentifier.value_or(QStringLiteral("nil")))
        .arg(target.windowNumber ? QString::number(*target.windowNumber) : QStringLiteral("nil"));
}

} // namespace

// Branches on the kind of answer: plain text, one image, or a mix of both. Each branch files the
// answer, adds the log entry, then pastes or opens the panel. The parameters are taken by value
// because the coroutine suspends during delivery and its lambdas refer to them by reference; a
// reference parameter could dangle by the time it resumes.
QCoro::Task<void> AppDelegate::finishHelperResult(OpenAIPromptResult result, Helper helper, OutputSource source,
    QString inputText, QString prompt, std::optional<double> audioDurationSeconds, std::optional<QUuid> historyEntryID,
    std::optional<quint64> selectionWindow)
{
    std::weak_ptr<char> alive = m_alive;
    // The clock is read here, once, before any delivery. A text file that is saved later, when the
    // paste goes out, is therefore still given the moment at which the answer was handled.
    const AnswerFiling filing { history.outputStore(), source, helper.name, shell.config.openAI.model, helper.prompt,
        inputText, clock().now(), audioDurationSeconds };
    // Returns the path of the markdown file, not of an image file, because that is what the log
    // entry and the result panel are given. An empty result means the save failed.
    const auto saveImages = [&](const QList<OpenAIImageResult> &images) -> std::optional<QString> {
        const std::optional<SavedImageOutput> saved = filing.saveImages(std::nullopt, images);
        return saved ? std::optional(saved->markdownFilePath) : std::nullopt;
    };
    // Adds one log entry for the run. The file path is a parameter because it exists only after a
    // save was tried, so each branch saves first and then records, passing an empty path when
    // saving failed.
    const auto record = [&](const QString &outputText, const std::optional<QString> &outputFile) {
        WorkflowHistoryRecord entry;
        entry.helperName = helper.name;
        entry.sourceLabel = helper.sourceHistoryLabel();
        entry.inputText = inputText;
        entry.prompt = prompt;
        entry.outputText = outputText;
        entry.outputFilePath = outputFile;
        entry.audioDurationSeconds = audioDurationSeconds;
        recordWorkflowHistoryEntry(historyEntryID, entry);
    };
    const Helper::OutputMode mode = helper.outputMode;
    // Takes its measures as text so that a branch can pass "nil" for one that doesn't apply: a
    // text answer has no image bytes, an image answer has no character count.
    const auto logDecision = [&](const QString &outputChars, const QString &imageBytes, const QString &imageCount) {
        DebugLogger::log(QStringLiteral("helper delivery decision: helper=%1, source=%2, outputMode=%3, outputKind=%4, "
                                        "outputChars=%5, imageBytes=%6, imageCount=%7, deliveryPlan=%8")
                             .arg(helper.name, rawValue(source), toString(mode), outputKindWord(result), outputChars,
                                 imageBytes, imageCount, deliveryPlanWord(result, mode)));
    };
    const auto showResultReady = [&] {
        setSuccessStatus(
            QStringLiteral("Result ready"), helper.name + QStringLiteral(" completed"), std::nullopt, true);
    };
    // The helper's name is copied into the callback, so showing the panel doesn't depend on this
    // coroutine's locals still being there.
    const auto unsavedImagesOutlet = [&] {
        return m_askPorts->unsavedImagesOutlet(
            [this, name = helper.name](const QString &file) { showFallbackOutputPanel(file, name); });
    };

    if (const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value)) {
        const QString trimmed = text->text.trimmed();
        // Blank output, such as "  \n", counts as no answer. The throw comes before any save or
        // record, so such a run leaves neither a file nor a completed entry from here.
        if (trimmed.isEmpty())
            throw OpenAIClientError::emptyOutput();
        // Saves first, since the entry needs the path, and returns that path so that whoever runs
        // it can use the file for the final status.
        const auto writeRecords = [&] {
            const std::optional<QString> file = filing.saveText(trimmed);
            record(trimmed, file);
            logDecision(QString::number(trimmed.size()), QStringLiteral("nil"), QStringLiteral("nil"));
            return file;
        };
        // When pasting, the saving is handed over instead of done here: deliverTextResult gets no
        // file path, runs writeRecords at the right moment and takes the path from its return
        // value. The lambda refers to locals of this frame, which is sound because the frame stays
        // suspended until the delivery ends.
        if (mode != Helper::OutputMode::popupWindow) {
            co_await deliverTextResult(trimmed, helper, std::nullopt, writeRecords, selectionWindow);
            co_return;
        }
        // The window mode sends no paste that the records would have to wait for, and the panel
        // needs a file to show, so both are written at once.
        const std::optional<QString> file = writeRecords();
        if (!file) {
            // The answer is in the Activity Log even when its file could not be written: say so
            // rather than announce a result nobody can open.
            showResultOnlyInActivityLogWarning(helper);
            co_return;
        }
        showResultReady();
        DebugLogger::log(QStringLiteral("helper result: showing text result panel without paste attempt; helper=%1, "
                                        "source=%2, outputMode=%3, outputChars=%4, path=%5")
                             .arg(helper.name, rawValue(source), toString(mode))
                             .arg(trimmed.size())
                             .arg(*file));
        showFallbackOutputPanel(*file, helper.name);
        co_return;
    }

    if (const auto *image = std::get_if<OpenAIPromptResult::Image>(&result.value)) {
        const QString extension = imageExtensionFor(image->mimeType);
        const OpenAIImageResult answer { image->data, image->mimeType, extension };
        // Unlike text, an image is filed and recorded before the paste is tried, so the delivery
        // below receives a finished path, or none if the save failed.
        const std::optional<QString> file = saveImages({ answer });
        // The entry's text is the markdown path when there is one. Without a file it falls back to
        // a placeholder, so the entry isn't blank.
        record(file.value_or(QStringLiteral("[Image output]")), file);
        logDecision(QStringLiteral("nil"), QString::number(image->data.size()), QStringLiteral("nil"));
        if (mode != Helper::OutputMode::popupWindow) {
            const ClipboardImage pasted { image->data, image->mimeType, extension };
            co_await deliverImageResult(pasted, helper, file, {}, selectionWindow);
            co_return;
        }
        if (!file) {
            // The entry holds no more than "[Image output]": the image goes to the clipboard.
            const OpenAIPromptResult::Multimodal alone { std::nullopt, { answer } };
            endWithUnsavedImages(filing, alone, MixedAnswerFiles {}, unsavedImagesOutlet());
            co_return;
        }
        showResultReady();
        DebugLogger::log(QStringLiteral("helper result: showing image result panel without paste attempt; helper=%1, "
                                        "source=%2, outputMode=%3, imageBytes=%4, path=%5")
                             .arg(helper.name, rawValue(source), toString(mode))
                             .arg(image->data.size())
                             .arg(*file));
        showFallbackOutputPanel(*file, helper.name);
        co_return;
    }

    // The text and image cases have returned by now, so the mixed kind is what remains. If another
    // kind were added to the variant without its own branch above, std::get would throw
    // std::bad_variant_access here.
    const auto &multimodal = std::get<OpenAIPromptResult::Multimodal>(result.value);
    const QString trimmedText = multimodal.text.value_or(QString()).trimmed();
    // Blank text is acceptable as long as there is an image; the answer counts as empty when both
    // are missing.
    if (multimodal.images.isEmpty() && trimmedText.isEmpty())
        throw OpenAIClientError::emptyOutput();
    // A mixed answer without images is delivered like plain text, with its saving put off until
    // the paste is sent. One difference: the raw text is pasted and saved, while the log entry
    // gets the trimmed one. For "Hi\n", three characters are pasted and logged as outputChars, and
    // the entry holds "Hi".
    if (multimodal.images.isEmpty() && mode != Helper::OutputMode::popupWindow) {
        const QString text = multimodal.text.value_or(QString());
        co_await deliverTextResult(
            text, helper, std::nullopt,
            [&] {
                const std::optional<QString> textFile = filing.saveText(text);
                record(trimmedText, textFile);
                logDecision(QString::number(text.size()), QStringLiteral("nil"), QStringLiteral("0"));
                return textFile;
            },
            selectionWindow);
        co_return;
    }
    // What gets here has images or is meant for the window, so it is filed up front. The result
    // tells the code below two separate things: whether a file exists, and whether images were
    // lost on the way to it.
    const MixedAnswerFiles files = fileMixedAnswer(filing, multimodal);
    record(files.outputText, files.file);
    logDecision(QString::number(multimodal.text.value_or(QString()).size()), QStringLiteral("nil"),
        QString::number(multimodal.images.size()));
    const bool withImages = !multimodal.images.isEmpty();
    if (mode != Helper::OutputMode::popupWindow) {
        if (!multimodal.images.isEmpty()) {
            // One image can be pasted, so the first stands for the answer; the text and the other
            // images are reachable through the saved file. That is why the next check asks whether
            // pasting this one would leave parts that were not saved.
            const OpenAIImageResult &first = multimodal.images.first();
            const ClipboardImage pasted { first.data, first.mimeType, first.fileExtension };
            if (pastingLeavesUnsavedParts(multimodal, files)) {
                // The first image is pasted as ever; the status then warns of the rest, as the
                // other modes do, instead of announcing the image alone.
                co_await deliverImageResult(
                    pasted, helper, std::nullopt,
                    [&](AskCaptureRules::UnsavedFirstImage where) {
                        // Runs after the paste attempt, when it is known whether the first image
                        // was pasted, copied or lost, so the warning can take that into account.
                        // The references it captures stay valid because this frame is waiting on
                        // the delivery.
                        endWithUnsavedImages(filing, multimodal, files, where, unsavedImagesOutlet());
                    },
                    selectionWindow);
                co_return;
            }
            // If images were lost, the file is withheld, so that the success status doesn't offer
            // a file without them as the result.
            co_await deliverImageResult(
                pasted, helper, files.imagesLost ? std::nullopt : files.file, {}, selectionWindow);
        } else {
            const QString pasted = multimodal.text.value_or(QString());
            co_await deliverTextResult(pasted, helper, files.file, {}, selectionWindow);
        }
        co_return;
    }
    // Lost images are checked before a missing file. If both happened, the plain "open it from
    // Activity Log" warning would be too little, as the log entry doesn't carry the images
    // themselves.
    if (files.imagesLost) {
        endWithUnsavedImages(filing, multimodal, files, unsavedImagesOutlet());
        co_return;
    }
    // Everything below dereferences files.file, so this return has to stay ahead of it.
    if (!files.file) {
        showResultOnlyInActivityLogWarning(helper);
        co_return;
    }
    showResultReady();
    if (withImages) {
        DebugLogger::log(QStringLiteral("helper result: showing multimodal result panel without paste attempt; "
                                        "helper=%1, source=%2, outputMode=%3, images=%4, textChars=%5, path=%6")
                             .arg(helper.name, rawValue(source), toString(mode))
                             .arg(multimodal.images.size())
                             .arg(trimmedText.size())
                             .arg(*files.file));
    } else {
        DebugLogger::log(QStringLiteral("helper result: showing multimodal text result panel without paste attempt; "
                                        "helper=%1, source=%2, outputMode=%3, textChars=%4, path=%5")
                             .arg(helper.name, rawValue(source), toString(mode))
                             .arg(trimmedText.size())
                             .arg(*files.file));
    }
    showFallbackOutputPanel(*files.file, helper.name);
}

// Call this after the log entry was recorded: the message and its action both send the user there.
// The two callers in finishHelperResult record first and then test for the missing file.
void AppDelegate::showResultOnlyInActivityLogWarning(const Helper &helper)
{
    PresentedStatus warning = StatusPresenter::completedWithWarning(
        QStringLiteral("The result could not be saved. %1 done. Open it from Activity Log.").arg(helper.name), false);
    warning.action = StatusPanelTerminalAction::openActivityLog();
    presentStatus(warning);
}

// Uses the clipboard of the paste service when there is one, otherwise the platform's own. The
// result is false if there is no clipboard or the write fails, and callers have to look at it
// before telling the user that something was copied.
bool AppDelegate::copyResultText(const QString &text)
{
    Pasteboard *pasteboard = m_autoPaste ? &m_autoPaste->clipboard().pasteboard() : m_services.pasteboard;
    if (!pasteboard)
        return false;
    pasteboard->clear();
    return pasteboard->writeString(text);
}

void AppDelegate::showCopyFailureWarning(const Helper &helper)
{
    presentStatus(StatusPresenter::copyFailed(helper.name));
}

// Pastes the text and falls back to copying it. The records come in one of two ways: the caller
// passes outputFile for a file already written, or passes writeRecords, which is run here and
// fills outputFile. Every path that reaches a final status calls ensureRecords first, so the
// status is based on the real path.
QCoro::Task<void> AppDelegate::deliverTextResult(QString text, Helper helper, std::optional<QString> outputFile,
    std::function<std::optional<QString>()> writeRecords, std::optional<quint64> selectionWindow)
{
    // The delegate can go away while this coroutine is suspended. After each co_await this is
    // tested before a member is touched again.
    std::weak_ptr<char> alive = m_alive;
    const Helper::OutputMode mode = helper.outputMode;
    const qsizetype chars = text.size();
    // Clears the callback before running it, so the records are written at most once however many
    // paths call this. If the paste's dispatch has already run it, the later call does nothing and
    // outputFile keeps its path. Without a callback, the caller's outputFile is left as it is.
    const auto ensureRecords = [&] {
        if (writeRecords)
            outputFile = std::exchange(writeRecords, nullptr)();
    };
    DebugLogger::log(
        QStringLiteral("delivery: text result begin; helper=%1, chars=%2, outputMode=%3, shouldAutoPaste=%4")
            .arg(helper.name)
            .arg(chars)
            .arg(toString(mode), boolText(mode != Helper::OutputMode::popupWindow)));
    if (mode == Helper::OutputMode::popupWindow) {
        ensureRecords();
        if (copyResultText(text)) {
            DebugLogger::log(QStringLiteral("delivery: text copied without auto-paste; helper=%1, chars=%2")
                                 .arg(helper.name)
                                 .arg(chars));
            setSuccessStatus(
                QStringLiteral("Copied answer"), helper.name + QStringLiteral(" completed"), std::nullopt, true);
        } else {
            DebugLogger::log(QStringLiteral("delivery: text copy failed without auto-paste; helper=%1, chars=%2")
                                 .arg(helper.name)
                                 .arg(chars));
            showCopyFailureWarning(helper);
        }
        co_return;
    }

    bool smartWindowPlanned = false;
    bool externalVoiceDelivery = false;
    // True when the helper being delivered is the one of the current voice run and that run was
    // aimed at a field in another window. In that case the text may go only to the target captured
    // at the start, which the two checks below enforce.
    const bool voiceTargetCheck = voiceRuns().helper() && voiceRuns().helper()->id == helper.id
        && voiceRuns().target().route == VoiceInsertionRoute::externalTarget;
    if (voiceTargetCheck) {
        // Without a captured target there is nothing to compare the present focus with, so the
        // text is copied instead of being pasted into whatever is in front.
        if (!voiceRuns().target().pasteTarget) {
            ensureRecords();
            const bool didCopy = copyResultText(text);
            DebugLogger::log(QStringLiteral("delivery: voice auto-paste skipped because no start target was captured; "
                                            "helper=%1, chars=%2, didCopy=%3")
                                 .arg(helper.name)
                                 .arg(chars)
                                 .arg(boolText(didCopy)));
            showVoiceTargetChangedStatus(helper, didCopy, fileURL(outputFile),
                QStringLiteral("The original text field could not be confirmed."));
            co_return;
        }
        // Compared as late as possible, just before the paste starts. If the user moved elsewhere
        // while speaking or waiting, a paste would land in the wrong window, so the text is copied
        // and the status gives the reason.
        if (!voiceRuns().target().pasteTarget->matchesCurrentTarget(*m_services.workspace)) {
            ensureRecords();
            const bool didCopy = copyResultText(text);
            DebugLogger::log(QStringLiteral("delivery: voice auto-paste skipped because focus target changed; "
                                            "helper=%1, chars=%2, didCopy=%3, startTarget=%4")
                                 .arg(helper.name)
                                 .arg(chars)
                                 .arg(boolText(didCopy), pasteTargetDescription(*voiceRuns().target().pasteTarget)));
            showVoiceTargetChangedStatus(
                helper, didCopy, fileURL(outputFile), QStringLiteral("Focus changed during recording."));
            co_return;
        }
        // The target has just been confirmed, so the probe for an editable field is skipped below
        // and no result window is planned, even in automatic mode.
        externalVoiceDelivery = true;
    }
    // Collects both kinds of failure, no usable paste service and a paste that threw, so that one
    // block further down can handle the copy and the status for either.
    std::exception_ptr failure;
    // Holds the started paste so that it can run alongside the probe and be awaited afterwards. It
    // stays empty when there is no service to paste with.
    std::optional<QCoro::Task<void>> paste;
    AutoPasteService *autoPaste = trustedAutoPaste();
    if (!autoPaste) {
        failure = std::make_exception_ptr(
            AutoPasteService::Error(AutoPasteService::Error::Kind::accessibilityPermissionRequired));
    } else {
        // Runs at once up to its wait for the clipboard to settle: what does not decide whether to
        // paste (the field probe, the status) is done during that wait. The file and the entry
        // are written once the paste is sent, so a kill before it never leaves a run recorded as
        // completed whose text nobody received.
        // Named, not a temporary: GCC 12 destroys a temporary argument of a coroutine call twice.
        const std::function<void()> playSound = completionSoundAtDispatch();
        // ensureRecords is captured by reference and lives in this coroutine's frame. The return
        // after the probe can end the frame before the paste was awaited, but it is taken when
        // alive has expired, and the check here then stops the callback before it uses that
        // reference.
        const std::function<void()> onDispatch = [alive, playSound, &ensureRecords] {
            if (!alive.lock())
                return;
            playSound();
            ensureRecords();
        };
        paste.emplace(autoPaste->pasteText(text, onDispatch, {}, selectionWindow));
    }
    // Automatic mode asks whether an editable field has the focus. With no paste service the
    // answer stays false. A "no" doesn't cancel the paste: it plans the result window in addition,
    // in case the paste reaches nothing visible.
    if (!externalVoiceDelivery && mode == Helper::OutputMode::automatic) {
        bool editable = false;
        if (m_autoPaste)
            editable = co_await m_autoPaste->focusedEditablePasteTargetAvailable();
        if (!alive.lock())
            co_return;
        smartWindowPlanned = !editable;
    }
    DebugLogger::log(QStringLiteral("delivery: text paste attempt; helper=%1, chars=%2, outputMode=%3, "
                                    "smartWindowPlanned=%4, externalVoiceDelivery=%5")
                         .arg(helper.name)
                         .arg(chars)
                         .arg(toString(mode), boolText(smartWindowPlanned), boolText(externalVoiceDelivery)));
    // While a voice run is going on, its own status is left in place instead of being replaced by
    // this one.
    if (!voiceRuns().helper())
        setActiveStatus(StatusPanelPhase::applying, QStringLiteral("Applying prompt"),
            QStringLiteral("Applying prompt"), helper.name);
    if (paste) {
        try {
            // An error is kept rather than passed on, because the text still has to be copied,
            // recorded and reported.
            co_await *paste;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!alive.lock())
        co_return;
    ensureRecords(); // a paste that never went out still leaves its result copied and recorded
    bool didPaste = true;
    if (failure) {
        didPaste = false;
        const bool didCopyFallback = copyResultText(text);
        DebugLogger::log(QStringLiteral("delivery: text auto-paste failed; helper=%1, chars=%2, didCopyFallback=%3, "
                                        "outputPath=%4, smartEditableTarget=%5, errorType=%6, error=%7")
                             .arg(helper.name)
                             .arg(chars)
                             .arg(boolText(didCopyFallback), orNil(outputFile), boolText(!smartWindowPlanned),
                                 errorTypeName(failure), errorDescription(failure)));
        // In this mode a failed paste ends here with its own status, whether or not the copy
        // worked. Automatic mode goes on, since the result window may still show the text.
        if (mode == Helper::OutputMode::autoPaste) {
            showAutoPasteFallbackStatus(failure, helper, didCopyFallback);
            co_return;
        }
        // With a planned window and a saved file the user can still read the answer, so a failed
        // copy is no dead end and the code continues to the window.
        if (!didCopyFallback && !(smartWindowPlanned && outputFile)) {
            // Neither pasted nor copied: "Result copied" would send the user to an empty clipboard.
            showCopyFailureWarning(helper);
            co_return;
        }
    } else {
        DebugLogger::log(
            QStringLiteral("delivery: text auto-paste succeeded; helper=%1, chars=%2, smartEditableTarget=%3")
                .arg(helper.name)
                .arg(chars)
                .arg(boolText(!smartWindowPlanned)));
    }
    // Three endings: a planned window with a file opens the panel, even if the paste went through;
    // without a file the status says pasted or copied; otherwise it offers the file. A planned
    // window whose file could not be saved takes the second, because the panel shows files.
    if (smartWindowPlanned && outputFile) {
        DebugLogger::log(QStringLiteral("delivery: showing smart fallback window after text paste attempt; helper=%1, "
                                        "didPaste=%2, outputMode=%3, path=%4")
                             .arg(helper.name, boolText(didPaste), toString(mode), *outputFile));
        showSmartOutputWindowStatus(helper);
        showFallbackOutputPanel(*outputFile, helper.name);
    } else if (!outputFile) {
        if (didPaste)
            presentStatus(StatusPresenter::pasted(helper.name));
        else
            setSuccessStatus(
                helper.name + QStringLiteral(" completed"), QStringLiteral("Result copied"), std::nullopt, true);
    } else {
        // The last argument is true when the paste failed; by this point the text is then known to
        // be on the clipboard, as the check above has returned otherwise.
        setResultAvailableStatus(helper.name, fileURL(outputFile), std::nullopt, std::nullopt, std::nullopt, !didPaste);
    }
}

// Simpler than the text delivery: the caller has already filed the image, so there are no records
// to time and no probe or target check. If endWithUnsaved is set, it decides the final status on
// success and on failure alike; outputFile matters for the success status without it.
QCoro::Task<void> AppDelegate::deliverImageResult(ClipboardImage image, Helper helper,
    std::optional<QString> outputFile, std::function<void(AskCaptureRules::UnsavedFirstImage)> endWithUnsaved,
    std::optional<quint64> selectionWindow)
{
    std::weak_ptr<char> alive = m_alive;
    const qsizetype bytes = image.data.size();
    DebugLogger::log(QStringLiteral("delivery: image result begin; helper=%1, imageBytes=%2, mimeType=%3, "
                                    "outputMode=%4, shouldAutoPaste=%5")
                         .arg(helper.name)
                         .arg(bytes)
                         .arg(image.mimeType, toString(helper.outputMode),
                             boolText(helper.outputMode != Helper::OutputMode::popupWindow)));
    if (!voiceRuns().helper())
        setActiveStatus(StatusPanelPhase::applying, QStringLiteral("Applying prompt"),
            QStringLiteral("Applying prompt"), helper.name);
    // An answer that lost part of itself ends in a warning, which beeps: no completion sound.
    const std::function<void()> onDispatch = endWithUnsaved ? std::function<void()>() : completionSoundAtDispatch();
    std::exception_ptr failure;
    // The missing service is thrown inside the try so that it ends in the same place as a failed
    // paste. The handling comes after the block, once it is known that the delegate still exists.
    try {
        AutoPasteService *autoPaste = trustedAutoPaste();
        if (!autoPaste)
            throw AutoPasteService::Error(AutoPasteService::Error::Kind::accessibilityPermissionRequired);
        co_await autoPaste->pasteImage(image.data, image.mimeType, onDispatch, {}, selectionWindow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock())
        co_return;
    if (!failure) {
        DebugLogger::log(QStringLiteral("delivery: image auto-paste succeeded; helper=%1, imageBytes=%2")
                             .arg(helper.name)
                             .arg(bytes));
        if (endWithUnsaved)
            endWithUnsaved(AskCaptureRules::UnsavedFirstImage::pasted);
        else if (outputFile)
            setResultAvailableStatus(helper.name, fileURL(outputFile), std::nullopt, std::nullopt, std::nullopt, false);
        else
            setResultAvailableStatus(helper.name, std::nullopt, std::nullopt, QStringLiteral("Pasted image"),
                helper.name + QStringLiteral(" completed"), false);
        co_return;
    }
    // Without a paste service nothing is written and the result is false, which the code below
    // reports as not copied.
    const bool didCopyFallback = m_autoPaste && m_autoPaste->clipboard().writeImage(image.data, image.mimeType);
    DebugLogger::log(QStringLiteral("delivery: image auto-paste failed; helper=%1, imageBytes=%2, didCopyFallback=%3, "
                                    "errorType=%4, error=%5")
                         .arg(helper.name)
                         .arg(bytes)
                         .arg(boolText(didCopyFallback), errorTypeName(failure), errorDescription(failure)));
    // The callback is told where the first image ended up: on the clipboard if the copy worked,
    // otherwise nowhere.
    if (endWithUnsaved) {
        endWithUnsaved(
            didCopyFallback ? AskCaptureRules::UnsavedFirstImage::copied : AskCaptureRules::UnsavedFirstImage::lost);
        co_return;
    }
    showAutoPasteFallbackStatus(failure, helper, didCopyFallback);
}

void AppDelegate::showFallbackOutputPanel(const QString &filePath, const QString &helperName)
{
    DebugLogger::log(
        QStringLiteral("result panel: show fallback output for helper=%1, path=%2").arg(helperName, filePath));
    showResultFile(filePath);
}

} // namespace quillmot
