#pragma once

#include "platform/SoundPlayer.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <memory>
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
class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    bool load(const QString &path) override;
    void play(double volume) override;
    void stop() override;

private:
    QString m_path;
    QAudioFormat m_format;
    QByteArray m_samples;
    QBuffer m_feed;
    std::unique_ptr<QAudioSink> m_sink;
};

// The PCM samples and their format of a RIFF/WAVE file (integer or float PCM); none for anything
// else.
struct WaveSound {
    QAudioFormat format;
    QByteArray samples;
};
std::optional<WaveSound> readWaveFile(const QString &path);

} // namespace quillmot
