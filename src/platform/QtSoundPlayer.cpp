#include "platform/QtSoundPlayer.h"

#include "core/DebugLogger.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

namespace quillmot {
namespace {

// More than the output's own buffer is never dropped at a stop; this much silence after the
// sound covers outputs whose buffer is not known yet.
constexpr int defaultTailMs = 300;

// What any output plays: beyond these a header is damaged or hostile, and a channel count in the
// tens of thousands wraps the frame size the sample arithmetic relies on.
constexpr int maxChannels = 8;
constexpr int minSampleRate = 8000;
constexpr int maxSampleRate = 192000;

quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

} // namespace

std::optional<WaveSound> readWaveFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        const qsizetype size = u32(data, at + 4);
        const qsizetype body = at + 8;
        if (size > data.size() - body)
            return std::nullopt; // cut short
        if (id == "fmt " && size >= 16) {
            const quint16 encoding = u16(data, body);
            const int channels = u16(data, body + 2);
            const quint32 rate = u32(data, body + 4);
            const int bits = u16(data, body + 14);
            QAudioFormat::SampleFormat sampleFormat = QAudioFormat::Unknown;
            if (encoding == 1 && bits == 8)
                sampleFormat = QAudioFormat::UInt8;
            else if (encoding == 1 && bits == 16)
                sampleFormat = QAudioFormat::Int16;
            else if (encoding == 1 && bits == 32)
                sampleFormat = QAudioFormat::Int32;
            else if (encoding == 3 && bits == 32)
                sampleFormat = QAudioFormat::Float;
            if (sampleFormat == QAudioFormat::Unknown || channels < 1 || channels > maxChannels
                || rate < quint32(minSampleRate) || rate > quint32(maxSampleRate))
                return std::nullopt;
            format = QAudioFormat();
            format->setSampleFormat(sampleFormat);
            format->setChannelCount(channels);
            format->setSampleRate(int(rate));
        } else if (id == "data" && format) {
            const qsizetype frames = size / format->bytesPerFrame();
            return WaveSound { *format, data.mid(body, frames * format->bytesPerFrame()) };
        }
        at = body + size + (size % 2); // chunks are padded to an even length
    }
    return std::nullopt;
}

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer()
{
    // Whoever ends the player (the quit) waits while the outputs close.
    m_retired << m_sink;
    for (const QPointer<QAudioSink> &sink : std::as_const(m_retired)) {
        if (sink) {
            QObject::disconnect(sink, nullptr, nullptr, nullptr);
            sink->stop();
            delete sink.data();
        }
    }
}

bool QtSoundPlayer::load(const QString &path)
{
    // The same file stays decoded: only a new one is read again.
    if (path == m_path && !m_samples.isEmpty())
        return true;
    std::optional<WaveSound> sound = readWaveFile(path);
    if (!sound || sound->samples.isEmpty())
        return false;
    m_path = path;
    m_format = sound->format;
    m_samples = std::move(sound->samples);
    return true;
}

void QtSoundPlayer::retire(QAudioSink *sink)
{
    if (!sink)
        return;
    QObject::disconnect(sink, nullptr, nullptr, nullptr);
    sink->stop();
    sink->deleteLater();
}

void QtSoundPlayer::play(double volume)
{
    if (m_samples.isEmpty())
        return;
    stop(); // a new sound cuts the one before

    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        DebugLogger::log(QStringLiteral("sound could not be played: no audio output (%1)").arg(m_path));
        return;
    }
    auto *sink = new QAudioSink(output, m_format);
    const int tailMs = std::max(defaultTailMs, int(m_format.durationForBytes(sink->bufferSize()) / 1000) + 100);
    const char silence = m_format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : '\0';
    auto *feed = new QBuffer(sink);
    feed->setData(m_samples + QByteArray(m_format.bytesForDuration(qint64(tailMs) * 1000), silence));
    feed->open(QIODevice::ReadOnly);
    // Everything is handed over once the feed runs dry; the silence behind the sound is all the
    // output still holds, so stopping now cuts nothing that can be heard. The output is then
    // closed, so an idle application holds no stream open.
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink, feed, path = m_path](QAudio::State state) {
        if (state == QAudio::IdleState && feed->atEnd()) {
            sink->stop();
        } else if (state == QAudio::StoppedState) {
            if (sink->error() != QAudio::NoError)
                DebugLogger::log(
                    QStringLiteral("sound could not be played: %1 (audio error %2)").arg(path).arg(int(sink->error())));
            QObject::disconnect(sink, nullptr, nullptr, nullptr);
            sink->deleteLater();
        }
    });
    sink->setVolume(volume);
    sink->start(feed);
    m_sink = sink;
}

void QtSoundPlayer::stop()
{
    retire(m_sink);
    m_retired.removeAll(QPointer<QAudioSink>());
    if (m_sink)
        m_retired << m_sink;
    m_sink.clear();
}

} // namespace quillmot
