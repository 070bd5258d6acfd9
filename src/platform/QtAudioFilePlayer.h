#pragma once

#include "platform/AudioFilePlayer.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QAudioSink;

namespace quillmot {

// Plays a voice recording (Ogg/Opus) on the desktop's default output through Qt Multimedia
// (PulseAudio here). The file is decoded as the output asks for it, so a long recording starts at
// once and never sits decoded in memory. Opening reads only the stream's headers and length.
//
// As with the completion sounds (QtSoundPlayer): every playing gets an output of its own, closed
// once the recording and a tail of silence have been handed over (Qt 6.4's PulseAudio output
// drops what it still buffers when it stops, and one output started again goes silent after a
// few uses); outputs are closed from the event loop, never inside a call to this player, except
// by the player's own end. Main thread only.
class QtAudioFilePlayer final : public AudioFilePlayer {
public:
    QtAudioFilePlayer();
    ~QtAudioFilePlayer() override;

    std::optional<QString> open(const QString &path) override;
    double durationSeconds() const override { return m_durationSeconds; }
    std::optional<QString> play(double volume) override;
    void stop() override;
    // Whether an output is still handing over the recording (until its tail has been played).
    bool isPlaying() const;

private:
    QString m_path;
    double m_durationSeconds = 0;
    QPointer<QAudioSink> m_sink; // the playing now
    QList<QPointer<QAudioSink>> m_retired; // stopped, not yet closed
};

} // namespace quillmot
