#pragma once

// The audio services that outlive a recording: the recovery store and the volume ducker.

#include <memory>

namespace quillmot {

class OutputVolumeDucker;
class VoiceRecoveryHistorySource;
class VoiceRecoveryStore;

struct VoiceAudioState {
    std::unique_ptr<VoiceRecoveryStore> recoveryStore;
    std::unique_ptr<OutputVolumeDucker> volumeDucker;
    // The recovery store as the run-history bookkeeping sees it.
    std::shared_ptr<VoiceRecoveryHistorySource> recoveryHistory;
};

} // namespace quillmot
