#pragma once

#include "platform/SoundPlayer.h"

#include <memory>

class QSoundEffect;

namespace quillmot {

// A sound channel on Qt Multimedia (PulseAudio on this desktop). Nothing touches the audio system
// before the first sound is loaded, so an application that never plays one never connects.
class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    bool load(const QString &path) override;
    void play(double volume) override;
    void stop() override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

} // namespace quillmot
