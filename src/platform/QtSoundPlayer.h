#pragma once

#include "platform/SoundPlayer.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QAudioSink;

namespace quillmot {

// A sound channel on Qt Multimedia (PulseAudio on this desktop), fed from the WAV file's samples.
// Nothing touches the audio system before the first sound plays, so an application that never
// plays one never connects.
//
// Not a QSoundEffect: Qt's PulseAudio output drops what it still holds in its buffer (about
// 150–200 ms here) when it stops, and a sound effect stops it the moment the last sample is
// handed over, so a short click was never heard and every sound lost its tail. This player plays
// a buffer's worth of silence after the sound before it stops.
//
// Every sound gets an output of its own, closed once it has played: on Qt 6.4's PulseAudio
// backend an output that is stopped and started again goes silent after a few sounds, without
// any error. Closing an output spins the event loop, so an output that is done is closed later,
// from the event loop, never inside a call to this player; only the player's own end closes its
// outputs at once.
class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    bool load(const QString &path) override;
    void play(double volume) override;
    void stop() override;

private:
    // Stops the output and hands it to the event loop to close.
    static void retire(QAudioSink *sink);

    QString m_path;
    QAudioFormat m_format;
    QByteArray m_samples;
    QPointer<QAudioSink> m_sink; // the sound playing now
    QList<QPointer<QAudioSink>> m_retired; // done, not yet closed
};

// The PCM samples and their format of a RIFF/WAVE file (integer or float PCM); none for anything
// else.
struct WaveSound {
    QAudioFormat format;
    QByteArray samples;
};
std::optional<WaveSound> readWaveFile(const QString &path);

} // namespace quillmot
