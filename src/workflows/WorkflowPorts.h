#pragma once

// The three narrow ports a run talks to instead of the controller: where its statuses go, where
// its Activity Log entries go, and where its answer goes. The controller implements them; headless
// tests give fakes.

#include "core/Cancellation.h"
#include "model/Helper.h"
#include "openai/OpenAIPromptResult.h"
#include "storage/OutputSource.h"
#include "storage/RunHistoryEntry.h"
#include "workflows/RunHistoryBookkeeping.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

class StatusSink {
public:
    // Where the button of an error status leads.
    enum class ErrorAction { openActivityLog, openAccessibilitySettings };

    virtual ~StatusSink() = default;
    // The model is at work on the helper's prompt.
    virtual void progress(const QString &title, const QString &detail, const QString &helperName) = 0;
    // Nothing was sent (no text to work on): a short warning with the alert sound.
    virtual void warning(const QString &title, const QString &detail) = 0;
    // `logToHistory`: the failure also gets an error entry of its own in the Activity Log.
    virtual void error(const QString &title, const QString &detail, ErrorAction action, bool logToHistory) = 0;
    // The user cancelled after the run's entry was written: the status leads to that entry.
    virtual void cancelled(const RunHistoryEntry &entry) = 0;
    // The run ended with nothing to show: the panel goes and the icon rests.
    virtual void clear(const QString &reason) = 0;
};

class HistorySink {
public:
    virtual ~HistorySink() = default;
    // `entry` has a new id and the current time.
    virtual void append(const RunHistoryEntry &entry) = 0;
    // Nothing for an absent id or one no longer in the live list.
    virtual void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) = 0;
    virtual std::optional<RunHistoryEntry> entry(const QUuid &id) const = 0;
    // A cancelled run without an entry of its own gets one; returns it.
    virtual RunHistoryEntry recordCancelled(const CancelledRunRecord &record) = 0;
};

class ResultSink {
public:
    virtual ~ResultSink() = default;
    // Saves, records (completing `historyEntryID`) and delivers the answer by the helper's output
    // mode: paste, copy or the result window. A paste goes into a window of ours only when it is
    // `selectionWindow`, the one the run read its selection in. Throws OpenAIClientError
    // (emptyOutput) for an empty answer.
    virtual QCoro::Task<void> deliver(OpenAIPromptResult result, Helper helper, OutputSource source, QString inputText,
        QString prompt, std::optional<QUuid> historyEntryID, std::optional<quint64> selectionWindow)
        = 0;
};

} // namespace quillmot
