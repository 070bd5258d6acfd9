#pragma once

#include "panels/StatusPanelState.h"

namespace quillmot {

// What waits for the status panel to be free: the notice of data files set aside (it counts down
// and goes), and the kept recordings still to offer (each stays until the user answers it).
enum class WaitingStatus { none, setAsideNotice, keptRecordingOffer };

namespace WaitingStatusPolicy {

// Which of them the panel takes now. `shown` is what it shows (idle when hidden); `runActive`: a
// run or a recording owns the panel. A run's status is never replaced, nor one the user has to
// answer or read first (no countdown, or a warning or error counting down): what waits comes
// once it has gone, whichever way it went. Only the launch's greeting gives way to the notice.
// The notice comes before an offer, which then follows once the notice has counted down.
WaitingStatus next(const StatusPanelState &shown, bool runActive, bool noticeWaits, bool offerWaits);

} // namespace WaitingStatusPolicy
} // namespace quillmot
