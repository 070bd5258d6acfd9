#pragma once

#include <memory>
#include <optional>

namespace quillmot {

class OutputVolume;
class UserDefaults;

// Lowers the output volume while a recording runs and puts it back afterwards, but only when
// that is safe: it never raises a volume that is already low, and never overrides a volume the
// user changed during the recording. Everything it does or refuses goes to the debug log.
//
// With a memory, a duck in force is also written there, so that the volume a crash left lowered
// can be put back at the next launch.
class OutputVolumeDucker {
public:
    // The default sink of the sound server (connected on first use).
    explicit OutputVolumeDucker(UserDefaults *memory = nullptr);
    explicit OutputVolumeDucker(std::shared_ptr<OutputVolume> output, UserDefaults *memory = nullptr);
    ~OutputVolumeDucker();

    // A duck left in the memory by a process that ended without ending it: the volume found
    // before it is restored when the output still shows the ducked level (within 0.04); either
    // way the memory is cleared. Does nothing while a duck of this process is in force.
    void restoreUnfinishedDuck();

    // Ducks to the target (clamped to 0.02…0.6, rounded to hundredths) when the volume is more
    // than 0.02 above it. Does nothing while a duck is in force.
    void begin(double targetVolume);
    // Ends the duck in force: restores the volume found at its start unless the volume moved
    // more than 0.04 away from the ducked level meanwhile. Does nothing without a duck.
    void end();

    bool isDucking() const { return m_session.has_value(); }

    // The volume a target asks for: 0.02 at most, else min(target, 0.6) rounded to hundredths.
    static float effectiveTarget(double targetVolume);

private:
    struct Session {
        float originalVolume;
        float duckedVolume;
    };

    void remember(const std::optional<Session> &session);

    std::shared_ptr<OutputVolume> m_output;
    UserDefaults *m_memory = nullptr;
    std::optional<Session> m_session;
};

} // namespace quillmot
