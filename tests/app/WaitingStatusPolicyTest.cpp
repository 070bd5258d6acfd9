// What the status panel takes once it is free: the notice of data files set aside, or the next
// kept recording's offer. A status the user has to answer or read keeps the panel, whatever
// waits; a run's status is never replaced.
#include "app/WaitingStatusPolicy.h"

#include <gtest/gtest.h>

namespace quillmot {
namespace {

StatusPanelState shown(StatusPanelPhase phase, StatusKind kind, std::optional<qint64> countdown)
{
    StatusPanelState state;
    state.phase = phase;
    state.kind = kind;
    state.countdownSeconds = countdown;
    return state;
}

TEST(WaitingStatusPolicyTest, ThePanelTakesWhatWaitsOnlyOnceWhatItHoldsMayGo)
{
    using P = StatusPanelPhase;
    using K = StatusKind;
    using W = WaitingStatus;
    const StatusPanelState idle = StatusPanelState::idle();
    const StatusPanelState offer = shown(P::warning, K::none, std::nullopt); // "Recording can be retried"
    const StatusPanelState greeting = shown(P::success, K::none, 3); // "Ready to Help", "Setup required"
    const StatusPanelState runDone = shown(P::success, K::pasted, 3);
    const StatusPanelState warningCountingDown = shown(P::warning, K::warning, 3); // "Helper file skipped"
    const StatusPanelState errorToRead = shown(P::error, K::error, std::nullopt);
    const StatusPanelState transcribing = shown(P::transcribing, K::none, std::nullopt);
    struct Case {
        const char *name;
        StatusPanelState shown;
        bool runActive;
        bool notice;
        bool offer;
        WaitingStatus next;
    };
    const Case cases[] = {
        { "free: the notice first", idle, false, true, true, W::setAsideNotice },
        { "free: then the offer", idle, false, false, true, W::keptRecordingOffer },
        { "free, nothing waits", idle, false, false, false, W::none },
        { "a run between statuses", idle, true, true, true, W::none },
        { "a run's progress", transcribing, false, true, true, W::none },
        { "the offer waits for its answer", offer, false, true, true, W::none },
        { "the greeting gives way to the notice", greeting, false, true, true, W::setAsideNotice },
        { "but not to an offer", greeting, false, false, true, W::none },
        { "a run's final status counts down first", runDone, false, true, true, W::none },
        { "a warning is read first", warningCountingDown, false, true, true, W::none },
        { "an error waits for the user", errorToRead, false, true, true, W::none },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WaitingStatusPolicy::next(c.shown, c.runActive, c.notice, c.offer), c.next);
    }
}

} // namespace
} // namespace quillmot
