#pragma once

#include "support/TempHome.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace quillmot::test {

// 20 ms of 16 kHz mono 16-bit.
inline constexpr int speakingMicrophoneChunkBytes = 640;

// espeak-ng speech (or steady white noise) written into the test microphone's FIFO at speaking
// pace, on its own thread.
class SpeakingMicrophone {
public:
    enum class Sound { speech, noise };
    explicit SpeakingMicrophone(const QString &folder, Sound sound = Sound::speech)
    {
        const QStringList rawFormat { QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
            QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
            QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw") };
        if (sound == Sound::noise) {
            const QString raw = folder + QStringLiteral("/noise.raw");
            m_ready = QProcess::execute(QStringLiteral("sox"),
                          QStringList { QStringLiteral("-n") } + rawFormat
                              + QStringList { raw, QStringLiteral("synth"), QStringLiteral("8"),
                                  QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.25") })
                == 0;
            if (m_ready)
                m_speech = readFile(raw);
            m_ready = m_ready && m_speech.size() > speakingMicrophoneChunkBytes;
            return;
        }
        const QString wav = folder + QStringLiteral("/speech.wav");
        const QString raw = folder + QStringLiteral("/speech.raw");
        m_ready = QProcess::execute(QStringLiteral("espeak-ng"),
                      { QStringLiteral("-w"), wav,
                          QStringLiteral("Please deploy the new build to the cluster before lunch today.") })
                == 0
            && QProcess::execute(QStringLiteral("sox"), QStringList { wav } + rawFormat + QStringList { raw }) == 0;
        if (m_ready)
            m_speech = readFile(raw);
        m_ready = m_ready && m_speech.size() > speakingMicrophoneChunkBytes;
    }
    ~SpeakingMicrophone() { stop(); }

    bool isReady() const { return m_ready; }

    void start(double seconds)
    {
        stop();
        m_stop = false;
        const int chunks = int(seconds * 50);
        m_thread = std::thread([this, chunks] {
            const int fd = ::open(qgetenv("QUILLMOT_TEST_MIC_FIFO").constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            // Once no one records, the sound server suspends the source and stops draining the FIFO:
            // a blocking write would then hang here and stop() with it. Like a real microphone, sound
            // no one takes is lost (a chunk is below PIPE_BUF, so it goes whole or not at all).
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < chunks && !m_stop; ++i) {
                QByteArray chunk = m_speech.mid(
                    (qsizetype(i) * speakingMicrophoneChunkBytes) % m_speech.size(), speakingMicrophoneChunkBytes);
                chunk.append(QByteArray(speakingMicrophoneChunkBytes - chunk.size(), '\0'));
                const ssize_t written = ::write(fd, chunk.constData(), size_t(chunk.size()));
                if (written != chunk.size() && !(written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
                    break;
                std::this_thread::sleep_until(begin + std::chrono::milliseconds(20 * (i + 1)));
            }
            ::close(fd);
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    QByteArray m_speech;
    bool m_ready = false;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
};

} // namespace quillmot::test
