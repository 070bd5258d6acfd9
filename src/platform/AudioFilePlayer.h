#pragma once

#include <QString>

#include <optional>

namespace quillmot {

// Plays one recording file (Ogg/Opus) on the desktop's audio output, for the Activity Log's Play
// buttons. One file per player: a new recording gets a new player. Reports nothing while it plays;
// whoever starts it infers the end from `durationSeconds`. Main thread only.
class AudioFilePlayer {
public:
    virtual ~AudioFilePlayer() = default;

    // Reads the file as a recording to play; none when it can, else why not, in English.
    virtual std::optional<QString> open(const QString &path) = 0;
    // Starts the opened recording from its start at `volume` (0 to 1) and returns at once; none
    // when it plays, else why it does not.
    virtual std::optional<QString> play(double volume) = 0;
    // Stops what plays; nothing happens when nothing does.
    virtual void stop() = 0;
    // The opened recording's length in seconds; 0 before a file is open.
    virtual double durationSeconds() const = 0;
};

} // namespace quillmot
