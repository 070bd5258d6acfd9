#include "app/WaitingStatusPolicy.h"

namespace quillmot::WaitingStatusPolicy {

WaitingStatus next(const StatusPanelState &shown, bool runActive, bool noticeWaits, bool offerWaits)
{
    if (runActive || isInProgress(shown.phase))
        return WaitingStatus::none;
    if (shown.phase == StatusPanelPhase::idle) {
        if (noticeWaits)
            return WaitingStatus::setAsideNotice;
        return offerWaits ? WaitingStatus::keptRecordingOffer : WaitingStatus::none;
    }
    // The greeting ("Ready to Help", "Setup required") is the one success no run built.
    const bool launchGreeting
        = shown.phase == StatusPanelPhase::success && shown.kind == StatusKind::none && shown.countdownSeconds;
    return launchGreeting && noticeWaits ? WaitingStatus::setAsideNotice : WaitingStatus::none;
}

} // namespace quillmot::WaitingStatusPolicy
