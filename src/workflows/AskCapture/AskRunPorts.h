#pragma once

// What an Ask run needs of the controller besides the shared status and history sinks: the
// client and the built-in action of the moment, the Ask panel (which this layer does not drive),
// the busy warning, and the finishing step that saves, records and delivers the
// answer. The controller implements it; headless tests give a fake.

#include "openai/OpenAIPromptResult.h"
#include "workflows/WorkflowTypes.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class OpenAIClient;

// Everything the finishing step needs of one answer of an Ask run.
struct AskFinishRequest {
    AskPanelContext context;
    std::optional<QUuid> historyEntryID;
    QString runtimeInstruction;
    QString sourceLabel;
    QString inputText;
    QString userPromptText;
    std::optional<QString> sourceContext;
    QString prompt;
    // The image a Screenshot run sent for this action, kept beside the outputs.
    std::optional<QString> sourceImageFilePath;
    std::optional<QString> sourceImageDisplayDetail;
    // The window of ours the run's selection was read in: its answer may be pasted there.
    std::optional<quint64> selectionWindow;
};

class AskRunHost {
public:
    virtual ~AskRunHost() = default;

    // None without a stored key.
    virtual std::shared_ptr<OpenAIClient> client() const = 0;
    // The settings' Ask window action, output mode popupWindow.
    virtual AskPanelContext builtInAskContext() const = 0;

    // The Ask panel, when it has been made: its running flag goes down, it closes, its selection
    // indicator rests.
    virtual void panelNotRunning() = 0;
    virtual void hidePanel() = 0;
    virtual void panelSelectionIdle() = 0;

    virtual void beep() = 0;
    // A warning that stays until dismissed, with the tray's warning symbol (no sound of its own).
    virtual void busyWarning(const QString &title, const QString &detail) = 0;
    // An error status with Dismiss as its button, logged to the Activity Log.
    virtual void errorWithDismiss(const QString &title, const QString &detail) = 0;
    // The status in progress while the model works.
    virtual void asking(const QString &helperName) = 0;
    virtual void dismissStaleStatus() = 0;
    // The run's task started or ended: panels and the tray menu show it.
    virtual void refreshPanels() = 0;
    virtual void restoreHelpersPanel() = 0;
    // A voice recording or an instruction dictation is running. With the processing task, the
    // only things that refuse an Ask: a region selection or a captured image waiting for its
    // instruction does not.
    virtual bool recordingInProgress() const = 0;
    // The application is quitting: a cancelled run leaves what the quit wrote.
    virtual bool isTerminating() const = 0;

    // Saves the answer, completes the entry and delivers it by the action's output mode. Throws
    // OpenAIClientError (emptyOutput) for an empty answer.
    virtual QCoro::Task<void> finishAskResult(OpenAIPromptResult result, AskFinishRequest request) = 0;
};

} // namespace quillmot
