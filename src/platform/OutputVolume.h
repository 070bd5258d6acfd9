#pragma once

#include <optional>

namespace quillmot {

// The main volume of the default output device, as a linear scalar where 1 is the device's
// normal full volume (some servers allow a little more).
class OutputVolume {
public:
    virtual ~OutputVolume() = default;

    // None when there is no default output or its volume cannot be read.
    virtual std::optional<float> currentOutputVolume() = 0;
    // False when the volume could not be set.
    virtual bool setOutputVolume(float volume) = 0;
};

} // namespace quillmot
