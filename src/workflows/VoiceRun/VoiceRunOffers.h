#pragma once

// The two statuses a cancelled recording leaves: "Recording paused" with a five-second offer to
// resume (the open offer is the voice runs' to keep), and "Cancelled" for a recording kept for a
// retry, with its Activity Log entry made when it had none.

#include "workflows/VoiceRun/VoiceRunPorts.h"

namespace quillmot {

class Clock;
class VoiceRunWorkflow;

class VoiceRunOffers final : public VoiceRunStatusSink {
public:
    VoiceRunOffers(VoiceRunWorkflow &runs, VoiceRunActivityLog &log, VoiceRunStatusPanel &panel, Clock &clock);

    void showResumeOffer(const PendingVoiceResumeContext &context) override;
    void showKeptRecording(const std::optional<Helper> &helper, const QUuid &recoveryEntryID,
        const std::optional<QUuid> &historyEntryID) override;

private:
    VoiceRunWorkflow &m_runs;
    VoiceRunActivityLog &m_log;
    VoiceRunStatusPanel &m_panel;
    Clock &m_clock;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
