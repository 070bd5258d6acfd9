#pragma once

#include "triggers/CompletionSoundID.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

class SoundPlayer;

// One choice of the completion-sound menu.
struct CompletionSoundOption {
    CompletionSoundID id = CompletionSoundID::none;
    QString title;
    std::optional<QString> fileName; // none only for "No Sound"
    friend bool operator==(const CompletionSoundOption &, const CompletionSoundOption &) = default;
};

// The thirteen sounds, their titles and files, and the order the settings menu lists them in.
class CompletionSoundLibrary {
public:
    // "No Sound", then the default "Click Zero", then the others by title.
    static const QList<CompletionSoundOption> &options();
    static CompletionSoundOption option(CompletionSoundID id);
    // "<resources>/sounds/completion/<file>"; none for `none` or without a resources folder. The
    // file itself is not checked here.
    static std::optional<QString> path(CompletionSoundID id);
};

// The id's position in `CompletionSoundLibrary::options()`, the settings menu's item tag.
int menuTag(CompletionSoundID id);

// Plays completion sounds on one channel: a new sound cuts off the one before, and `none` only
// stops. Nothing is reported to the user; the debug log tells a missing or unreadable file.
class CompletionSoundPlayer {
public:
    static constexpr double volume = 0.8;

    // Without an output (no audio on this desktop) every sound is skipped, and logged as such.
    explicit CompletionSoundPlayer(SoundPlayer *output);

    void play(CompletionSoundID id);

private:
    SoundPlayer *m_output;
};

} // namespace quillmot
