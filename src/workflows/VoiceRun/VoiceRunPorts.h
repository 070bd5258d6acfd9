#pragma once

// What a voice run asks of the rest of the application: the Activity Log it records itself in,
// and the status panel's two offers that only voice runs make.

#include "model/Helper.h"
#include "storage/RunHistoryEntry.h"
#include "workflows/RunHistoryBookkeeping.h"

#include <QUuid>

#include <optional>

namespace quillmot {

struct PendingVoiceResumeContext;

class VoiceRunHistorySink {
public:
    virtual ~VoiceRunHistorySink() = default;
    // A new entry (with its id and time already given).
    virtual void append(const RunHistoryEntry &entry) = 0;
    // Moves the entry along; nothing for an absent id or one no longer in the live list.
    virtual void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) = 0;
};

class VoiceRunStatusSink {
public:
    virtual ~VoiceRunStatusSink() = default;
    // "Recording paused" with its Resume button.
    virtual void showResumeOffer(const PendingVoiceResumeContext &context) = 0;
    // "Cancelled": the recording is kept, retryable from the Activity Log.
    virtual void showKeptRecording(
        const std::optional<Helper> &helper, const QUuid &recoveryEntryID, const std::optional<QUuid> &historyEntryID)
        = 0;
};

} // namespace quillmot
