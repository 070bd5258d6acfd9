#include "platform/QtAudioFilePlayer.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "platform/OggOpusReader.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmot {
namespace {

// Silence played after the recording: Qt's PulseAudio output drops what it still holds in its
// buffer when it stops (see QtSoundPlayer), so the stop comes only once this much is handed over.
constexpr int playbackTailMs = 300;

// The recording decoded as the output asks for it, then a tail of silence, then the end: a long
// recording is never decoded whole, and the first sound plays at once.
class OggOpusPlaybackStream final : public QIODevice {
public:
    OggOpusPlaybackStream(std::unique_ptr<OggOpusReader> reader, qint64 tailFrames, QObject *parent)
        : QIODevice(parent)
        , m_reader(std::move(reader))
        , m_tailFrames(tailFrames)
    {
    }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_decodedAll && m_tailFrames == 0 && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override
    {
        return QIODevice::bytesAvailable() + (m_decodedAll && m_tailFrames == 0 ? 0 : 4096);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        auto *out = reinterpret_cast<qint16 *>(data);
        const qint64 wanted = maxSize / qint64(sizeof(qint16));
        qint64 written = 0;
        while (written < wanted && !m_decodedAll) {
            const int ask = int(std::min<qint64>(wanted - written, 4800));
            m_decoded.resize(size_t(ask));
            int frames = 0;
            try {
                frames = m_reader->readMono(m_decoded.data(), ask);
            } catch (const std::exception &error) {
                // A damaged page ends the sound there: what decoded so far was heard.
                DebugLogger::log(error, QStringLiteral("recording playback stopped early"));
                frames = 0;
            }
            if (frames == 0) {
                m_decodedAll = true;
                break;
            }
            for (int i = 0; i < frames; ++i)
                out[written + i] = qint16(std::lround(std::clamp(m_decoded[size_t(i)], -1.0f, 1.0f) * 32767.0f));
            written += frames;
        }
        if (m_decodedAll && written < wanted && m_tailFrames > 0) {
            const qint64 silence = std::min(wanted - written, m_tailFrames);
            std::fill_n(out + written, silence, qint16(0));
            written += silence;
            m_tailFrames -= silence;
        }
        return written * qint64(sizeof(qint16));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<OggOpusReader> m_reader;
    std::vector<float> m_decoded;
    qint64 m_tailFrames;
    bool m_decodedAll = false;
};

QAudioFormat playbackFormat()
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(1);
    format.setSampleRate(OggOpusReader::sampleRate);
    return format;
}

} // namespace

QtAudioFilePlayer::QtAudioFilePlayer() = default;

QtAudioFilePlayer::~QtAudioFilePlayer()
{
    // Whoever ends the player waits while the outputs close.
    m_retired << m_sink;
    for (const QPointer<QAudioSink> &sink : std::as_const(m_retired)) {
        if (sink) {
            QObject::disconnect(sink, nullptr, nullptr, nullptr);
            sink->stop();
            delete sink.data();
        }
    }
}

std::optional<QString> QtAudioFilePlayer::open(const QString &path)
{
    stop();
    m_path.clear();
    m_durationSeconds = 0;
    if (!QFileInfo(path).isFile())
        return QStringLiteral("The recording %1 does not exist.").arg(path);
    try {
        const OggOpusReader reader(path);
        if (reader.totalFrames() <= 0)
            return QStringLiteral("The recording %1 holds no audio.").arg(path);
        m_durationSeconds = double(reader.totalFrames()) / OggOpusReader::sampleRate;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    m_path = path;
    return std::nullopt;
}

std::optional<QString> QtAudioFilePlayer::play(double volume)
{
    if (m_path.isEmpty())
        return QStringLiteral("No recording is open to play.");
    stop(); // playing again starts from the beginning
    std::unique_ptr<OggOpusReader> reader;
    try {
        reader = std::make_unique<OggOpusReader>(m_path);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return QStringLiteral("There is no audio output to play the recording on.");

    const QAudioFormat format = playbackFormat();
    auto *sink = new QAudioSink(output, format);
    const int tailMs = std::max(playbackTailMs, int(format.durationForBytes(sink->bufferSize()) / 1000) + 100);
    auto *stream = new OggOpusPlaybackStream(std::move(reader), qint64(format.sampleRate()) * tailMs / 1000, sink);
    stream->open(QIODevice::ReadOnly);
    // The whole recording and its silent tail are handed over once the stream runs dry: stopping
    // then cuts nothing that can be heard, and the output is closed, so an idle application
    // holds no stream open.
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink, stream, path = m_path](QAudio::State state) {
        if (state == QAudio::IdleState && stream->atEnd()) {
            sink->stop();
        } else if (state == QAudio::StoppedState) {
            if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError)
                DebugLogger::log(
                    QStringLiteral("recording playback failed: %1 (audio error %2)").arg(path).arg(int(sink->error())));
            QObject::disconnect(sink, nullptr, nullptr, nullptr);
            sink->deleteLater();
        }
    });
    sink->setVolume(std::clamp(volume, 0.0, 1.0));
    sink->start(stream);
    if (sink->state() == QAudio::StoppedState || sink->error() == QAudio::OpenError) {
        const int error = int(sink->error());
        QObject::disconnect(sink, nullptr, nullptr, nullptr);
        sink->deleteLater();
        return QStringLiteral("The audio output did not start playing the recording (audio error %1).").arg(error);
    }
    m_sink = sink;
    return std::nullopt;
}

void QtAudioFilePlayer::stop()
{
    m_retired.removeAll(QPointer<QAudioSink>());
    if (!m_sink)
        return;
    QObject::disconnect(m_sink, nullptr, nullptr, nullptr);
    m_sink->stop();
    m_sink->deleteLater();
    m_retired << m_sink;
    m_sink.clear();
}

bool QtAudioFilePlayer::isPlaying() const
{
    return m_sink && m_sink->state() != QAudio::StoppedState;
}

} // namespace quillmot
