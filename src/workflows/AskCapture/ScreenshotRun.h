#pragma once

// The Screenshot run: one instruction (typed or dictated) sent with the image waiting in the Ask
// panel, a captured region or a loaded file. Without an Ask action behind the panel it is a plain
// Screenshot, finished into the result window and never pasted; with one it counts as a run of
// that action and is finished by its output mode. The image goes beside the outputs before the
// request, byte for byte as sent, and the entry exists from acceptance. A cancel is told from a
// failure by its type (or by arriving in the quiet period after the user's cancel, which a new
// run ends); every way out ends in one clean-up that frees the processing slot.

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "triggers/ClipboardImage.h"
#include "workflows/WorkflowTypes.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

namespace quillmot {

class AskCaptureWorkflow;
class HistorySink;
class OpenAIClient;
class ScreenshotRunHost;
class StatusSink;
class WorkflowCoordinator;

class ScreenshotRun {
public:
    struct Environment {
        Clock *clock = nullptr;
        WorkflowCoordinator *coordinator = nullptr;
        // The family's shared state: the waiting image and region, the panel's Ask action, the
        // entry the quit marks.
        AskCaptureWorkflow *family = nullptr;
        StatusSink *status = nullptr;
        HistorySink *history = nullptr;
        ScreenshotRunHost *host = nullptr;
    };

    explicit ScreenshotRun(Environment environment);
    ~ScreenshotRun();
    ScreenshotRun(const ScreenshotRun &) = delete;
    ScreenshotRun &operator=(const ScreenshotRun &) = delete;

    // True when the run was accepted; a refusal beeps or says why and keeps the waiting image.
    bool start(const QString &instruction);

    // A run of this class holds the processing slot.
    bool isRunning() const { return m_run.has_value(); }

    // What the run sends and records; fixed at acceptance.
    struct Values {
        std::optional<AskPanelContext> context;
        QString helperName;
        QString instruction; // trimmed
        QString inputText;
        QString prompt;
        ClipboardImage image;
        std::optional<QString> sourceImageFilePath;
        QString displayDetail;
        QUuid entryID; // the run's own entry, whatever a newer run holds later
    };

    // "Use the provided captured screen region as the only visual context.", a blank line and the
    // instruction: the prompt of a Screenshot without an Ask action.
    static QString plainPrompt(const QString &instruction);

private:
    struct Run {
        quint64 runId = 0;
        Values values;
    };

    void refuse(const QString &title, const QString &detail);
    QCoro::Task<void> runTask(Values values, std::shared_ptr<OpenAIClient> client, CancellationToken token);
    void handleFailure(const Values &values, const std::exception_ptr &failure, quint64 runId);
    void cleanUp(quint64 runId, bool hadContext);

    Environment m_env;
    std::optional<Run> m_run;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
