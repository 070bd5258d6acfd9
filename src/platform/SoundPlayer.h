#pragma once

#include <QString>

namespace quillmot {

// One channel of short sounds (WAV files) on the desktop's audio output: it plays one sound at a
// time, and starting a sound cuts off the one before. Main thread only.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Makes the file the sound to play next; false when it cannot be read as a sound.
    virtual bool load(const QString &path) = 0;
    // Plays the loaded sound from its start at `volume` (0 to 1) and returns at once.
    virtual void play(double volume) = 0;
    // Stops what plays; nothing happens when nothing does.
    virtual void stop() = 0;
};

} // namespace quillmot
