#pragma once

// What a Screenshot run needs of the controller besides the shared status and history sinks: the
// client, the Ask panel and the image it holds, the refusals and the status in progress, the
// source image file, and the two finishing steps (a plain Screenshot, or an Ask action the image
// was attached to). The controller implements it; headless tests give a fake.

#include "openai/OpenAIPromptResult.h"
#include "storage/OutputSource.h"
#include "triggers/ClipboardImage.h"
#include "workflows/AskCapture/AskRunPorts.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class OpenAIClient;

// Everything the finishing step of a plain Screenshot run needs of one answer.
struct CaptureFinishRequest {
    QString inputText;
    QString prompt;
    std::optional<QUuid> historyEntryID;
    std::optional<QString> sourceImageFilePath;
    std::optional<QString> sourceImageDisplayDetail;
};

class ScreenshotRunHost {
public:
    virtual ~ScreenshotRunHost() = default;

    // None without a stored key.
    virtual std::shared_ptr<OpenAIClient> client() const = 0;
    // The image the Ask panel shows (its annotated version when there is one); none without a
    // panel or an image in it.
    virtual std::optional<ClipboardImage> panelCaptureImage() const = 0;
    // The Ask panel, when it has been made: its running flag goes down, it closes.
    virtual void panelNotRunning() = 0;
    virtual void hidePanel() = 0;

    virtual void beep() = 0;
    // A warning that stays until dismissed, with the tray's warning symbol (no sound of its own).
    virtual void busyWarning(const QString &title, const QString &detail) = 0;
    // An error status with Dismiss as its button, logged to the Activity Log.
    virtual void errorWithDismiss(const QString &title, const QString &detail) = 0;
    // The status in progress while the image is with the model.
    virtual void sendingRegion(const QString &title, const QString &helperName) = 0;
    virtual void dismissStaleStatus() = 0;
    // The run's task started or ended: panels and the tray menu show it.
    virtual void refreshPanels() = 0;
    // A voice recording or an instruction dictation is running.
    virtual bool recordingInProgress() const = 0;

    // The image as sent, beside the outputs; none when it could not be written (logged).
    virtual std::optional<QString> saveSourceImageArtifact(
        const ClipboardImage &image, OutputSource source, const QString &helperName)
        = 0;

    // Save the answer, complete the entry and show it. Both throw OpenAIClientError (emptyOutput)
    // for an empty answer.
    virtual QCoro::Task<void> finishCaptureResult(OpenAIPromptResult result, CaptureFinishRequest request) = 0;
    virtual QCoro::Task<void> finishAskResult(OpenAIPromptResult result, AskFinishRequest request) = 0;
};

} // namespace quillmot
