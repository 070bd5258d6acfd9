#pragma once

// How an Ask or a Screenshot run that does not reach its answer leaves its Activity Log entry and
// the status panel.

#include <QString>
#include <QUuid>

#include <exception>
#include <optional>

namespace quillmot {

class HistorySink;
class StatusSink;

namespace AskCaptureRunEnding {

// The run could not take the processing slot: its entry must not stay in processing.
void recordNotStarted(HistorySink &history, const QUuid &entryID);

// A failure the user did not cause: logged as "<logName> failed: <why>", kept in the entry, and
// shown as "<helperName> failed" when the status panel is still the run's own.
void recordFailure(HistorySink &history, StatusSink &status, const std::optional<QUuid> &entryID,
    const std::exception_ptr &failure, const QString &logName, const QString &helperName, bool ownsStatus);

} // namespace AskCaptureRunEnding
} // namespace quillmot
