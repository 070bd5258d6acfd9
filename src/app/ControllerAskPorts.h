#pragma once

// The controller as the Ask and Screenshot runs' host and as the Ask delivery's desktop: the client and settings of
// the moment, the Ask panel, the statuses, the clipboard and the paste, the result viewer.

#include "workflows/AnswerFiling.h"
#include "workflows/AskCapture/AskResultDelivery.h"
#include "workflows/AskCapture/AskRunPorts.h"
#include "workflows/AskCapture/ScreenshotRunPorts.h"

namespace quillmot {

class AppDelegate;

// What both runs ask for (the client, the panel, the refusals) is one override for both hosts.
class ControllerAskPorts final : public AskRunHost, public ScreenshotRunHost, public AskDeliveryPorts {
public:
    explicit ControllerAskPorts(AppDelegate &app)
        : m_app(app)
    {
    }

    // AskRunHost
    std::shared_ptr<OpenAIClient> client() const override;
    AskPanelContext builtInAskContext() const override;
    void panelNotRunning() override;
    void hidePanel() override;
    void panelSelectionIdle() override;
    void beep() override;
    void busyWarning(const QString &title, const QString &detail) override;
    void errorWithDismiss(const QString &title, const QString &detail) override;
    void asking(const QString &helperName) override;
    void dismissStaleStatus() override;
    void refreshPanels() override;
    void restoreHelpersPanel() override;
    bool recordingInProgress() const override;
    bool isTerminating() const override;
    QCoro::Task<void> finishAskResult(OpenAIPromptResult result, AskFinishRequest request) override;

    // ScreenshotRunHost
    std::optional<ClipboardImage> panelCaptureImage() const override;
    void sendingRegion(const QString &title, const QString &helperName) override;
    std::optional<QString> saveSourceImageArtifact(
        const ClipboardImage &image, OutputSource source, const QString &helperName) override;
    QCoro::Task<void> finishCaptureResult(OpenAIPromptResult result, CaptureFinishRequest request) override;

    // AskDeliveryPorts
    QCoro::Task<bool> focusedEditableTargetAvailable() override;
    QCoro::Task<void> pasteText(QString text, std::optional<quint64> selectionWindow) override;
    bool copyText(const QString &text) override;
    QCoro::Task<void> pasteImage(ClipboardImage image, std::optional<quint64> selectionWindow) override;
    bool copyImage(const ClipboardImage &image) override;
    void showResult(const QString &filePath) override;
    void applying(const QString &helperName) override;
    void success(const QString &title, const QString &detail, const QString &helperName, bool playsSound) override;
    void resultAvailable(const QString &helperName, const QString &filePath, bool playsSound) override;
    void outputWindow(const QString &helperName, bool didCopy) override;
    void autoPasteFallback(const std::exception_ptr &error, const QString &helperName, bool didCopy) override;
    void notDelivered(const QString &helperName) override;
    void imageNotSaved(const QString &helperName, bool didCopy) override;

    // The warning of an answer whose images could not be written, worded by the caller.
    void imagesNotSaved(const QString &detail);
    // The clipboard and that warning, for any run's answer; `show` opens the text that is left.
    UnsavedImagesOutlet unsavedImagesOutlet(std::function<void(const QString &file)> show);

private:
    AppDelegate &m_app;
};

} // namespace quillmot
