// Captures 16-bit PCM through Qt's audio input (PulseAudio underneath) and encodes it to
// Ogg/Opus page by page. Capture and encoding run on the recorder's own thread, so a busy main
// thread never makes the input overrun; the main thread only reads the meter.
#include "platform/AudioRecorder.h"
#include "platform/pulse/PulsePlatform.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "platform/AudioDevices.h"
#include "platform/OggOpusWriter.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace quillmot::pulse {
namespace {

constexpr double silenceDecibels = -160.0;
// Qt hands over the captured samples in blocks of about this length.
constexpr int captureBlockMs = 50;

QString audioErrorName(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        return QStringLiteral("none");
    case QAudio::OpenError:
        return QStringLiteral("open");
    case QAudio::IOError:
        return QStringLiteral("io");
    case QAudio::UnderrunError:
        return QStringLiteral("underrun");
    case QAudio::FatalError:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("unknown");
}

// Lives on the capture thread: owns the audio source and the encoder there.
class CaptureWorker final : public QObject {
public:
    OggOpusWriter writer;
    std::atomic<bool> capturing { false };

    bool start(const QAudioDevice &device, const QAudioFormat &format)
    {
        m_source = new QAudioSource(device, format, this);
        m_source->setBufferSize(format.bytesForDuration(captureBlockMs * 1000) * 2);
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            DebugLogger::log(
                QStringLiteral("Voice recorder input did not start: error=") + audioErrorName(m_source->error()));
            delete m_source;
            m_source = nullptr;
            m_io = nullptr;
            return false;
        }
        connect(m_io, &QIODevice::readyRead, this, [this] { drain(); });
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError && capturing) {
                DebugLogger::log(
                    QStringLiteral("Voice recorder input stopped: error=") + audioErrorName(m_source->error()));
                fail(QStringLiteral("The microphone stopped delivering sound."));
            }
        });
        capturing = true;
        return true;
    }

    void stop()
    {
        if (m_source) {
            // Stopping deletes the device that start() returned: take what it holds first.
            if (m_io)
                drain();
            m_source->stop();
            delete m_source;
            m_source = nullptr;
            m_io = nullptr;
        }
        capturing = false;
        try {
            writer.finish();
        } catch (const Error &error) {
            DebugLogger::log(error, QStringLiteral("Voice recorder could not finish the file"));
        }
    }

    // Ends the capture early; the first reason is the one kept. Any thread.
    void fail(const QString &reason)
    {
        {
            std::lock_guard lock(m_meterMutex);
            if (!m_failure)
                m_failure = reason;
        }
        capturing = false;
    }
    std::optional<QString> failure()
    {
        std::lock_guard lock(m_meterMutex);
        return m_failure;
    }

    // The samples since the previous call: mean square (full scale = 1) and count.
    std::pair<double, qint64> takeMeter()
    {
        std::lock_guard lock(m_meterMutex);
        const std::pair result { m_frames ? m_sumSquares / double(m_frames) : 0.0, m_frames };
        m_sumSquares = 0;
        m_frames = 0;
        return result;
    }

private:
    void drain()
    {
        if (!m_io)
            return;
        m_pending.append(m_io->readAll());
        const int frames = int(m_pending.size() / qsizetype(sizeof(qint16)));
        if (frames == 0)
            return;
        const auto *samples = reinterpret_cast<const qint16 *>(m_pending.constData());
        double sum = 0;
        for (int i = 0; i < frames; ++i) {
            const double x = samples[i] / 32768.0;
            sum += x * x;
        }
        {
            std::lock_guard lock(m_meterMutex);
            m_sumSquares += sum;
            m_frames += frames;
        }
        if (capturing) {
            try {
                writer.write(samples, frames);
            } catch (const Error &error) {
                DebugLogger::log(error, QStringLiteral("Voice recorder stopped writing"));
                fail(error.message().endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))
                        ? QStringLiteral("The disk is full.")
                        : QStringLiteral("The recording could not be written to the disk."));
                if (m_source)
                    m_source->suspend();
            }
        }
        m_pending.remove(0, qsizetype(frames) * qsizetype(sizeof(qint16)));
    }

    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    QByteArray m_pending; // an odd byte waits for its partner
    std::mutex m_meterMutex;
    double m_sumSquares = 0;
    qint64 m_frames = 0;
    std::optional<QString> m_failure;
};

class QtAudioRecorder final : public AudioRecorder {
public:
    explicit QtAudioRecorder(std::shared_ptr<AudioDevices> devices)
        : m_devices(std::move(devices))
        , m_worker(new CaptureWorker)
    {
        m_thread.setObjectName(QStringLiteral("Voice recorder"));
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    }

    ~QtAudioRecorder() override
    {
        stop();
        if (!m_thread.isRunning())
            delete m_worker;
        m_thread.quit();
        m_thread.wait();
    }

    void open(const QString &path, const AudioRecorderSettings &settings,
        const std::optional<QString> &inputDeviceID) override
    {
        m_settings = settings;
        m_inputDeviceID = inputDeviceID;
        OggOpusWriter::Settings writerSettings;
        writerSettings.sampleRate = settings.sampleRate;
        writerSettings.channelCount = settings.channelCount;
        writerSettings.bitRate = settings.bitRate;
        writerSettings.complexity = settings.complexity;
        // The capture thread takes the writer over once it starts; until then it is ours.
        m_worker->writer.open(path, writerSettings);
    }

    bool prepareToRecord() override
    {
        if (!m_worker->writer.isOpen())
            return false;
        const std::optional<QString> wanted = m_inputDeviceID ? m_inputDeviceID : m_devices->defaultInputID();
        m_device = {};
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice &input : inputs) {
            if (wanted && input.id() == wanted->toUtf8()) {
                m_device = input;
                break;
            }
        }
        if (m_device.isNull() && !m_inputDeviceID)
            m_device = QMediaDevices::defaultAudioInput();
        if (m_device.isNull()) {
            DebugLogger::log(QStringLiteral("Voice recorder found no input device: wanted=")
                + wanted.value_or(QStringLiteral("default")));
            return false;
        }
        m_format.setSampleRate(m_settings.sampleRate);
        m_format.setChannelCount(m_settings.channelCount);
        m_format.setSampleFormat(QAudioFormat::Int16);
        if (!m_device.isFormatSupported(m_format)) {
            DebugLogger::log(
                QStringLiteral("Voice recorder input cannot record 16-bit %1 Hz: ").arg(m_settings.sampleRate)
                + QString::fromUtf8(m_device.id()));
            return false;
        }
        return true;
    }

    bool record() override
    {
        if (m_device.isNull())
            return false;
        if (!m_thread.isRunning())
            m_thread.start();
        bool started = false;
        QMetaObject::invokeMethod(
            m_worker, [&] { started = m_worker->start(m_device, m_format); }, Qt::BlockingQueuedConnection);
        m_started = started;
        if (started)
            watchInputDevice();
        return started;
    }

    bool isRecording() const override { return m_started && m_worker->capturing; }

    void stop() override
    {
        if (!m_started)
            return;
        m_started = false;
        QMetaObject::invokeMethod(
            m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
        m_power = silenceDecibels;
    }

    qint64 updateMeters() override
    {
        // Qt 6.4 does not announce a source that is removed, yet drops it from its list: asked at
        // each meter reading, the list notices a microphone gone within one poll.
        checkInputPresent();
        const auto [meanSquare, frames] = m_worker->takeMeter();
        if (frames == 0)
            return 0; // nothing new: the last level stands
        m_power = meanSquare > 0 ? std::max(silenceDecibels, 10.0 * std::log10(meanSquare)) : silenceDecibels;
        return frames;
    }

    double averagePower() const override { return m_power; }

    std::optional<QString> captureFailure() const override { return m_worker->failure(); }

    void syncToDisk() override
    {
        if (m_started)
            QMetaObject::invokeMethod(
                m_worker, [this] { m_worker->writer.sync(); }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<AudioDevices> m_devices;
    QThread m_thread;
    CaptureWorker *m_worker;
    AudioRecorderSettings m_settings;
    // A source that disappears (unplugged, its module unloaded) would have the sound server move
    // the stream to another input, and the recording would go on with the wrong sound: the
    // capture ends when the device leaves the list.
    void watchInputDevice()
    {
        if (m_deviceWatch)
            return;
        m_deviceWatch = std::make_unique<QMediaDevices>();
        QObject::connect(m_deviceWatch.get(), &QMediaDevices::audioInputsChanged, m_deviceWatch.get(),
            [this] { checkInputPresent(); });
    }
    void checkInputPresent()
    {
        if (!m_started || !m_worker->capturing)
            return;
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        const bool present = std::any_of(
            inputs.cbegin(), inputs.cend(), [&](const QAudioDevice &input) { return input.id() == m_device.id(); });
        if (present)
            return;
        DebugLogger::log(QStringLiteral("Voice recorder input went away: ") + QString::fromUtf8(m_device.id()));
        m_worker->fail(QStringLiteral("The microphone was disconnected."));
    }

    std::optional<QString> m_inputDeviceID;
    std::unique_ptr<QMediaDevices> m_deviceWatch;
    QAudioDevice m_device;
    QAudioFormat m_format;
    bool m_started = false;
    double m_power = silenceDecibels;
};

} // namespace

std::unique_ptr<AudioRecorder> createAudioRecorder(std::shared_ptr<AudioDevices> devices)
{
    return std::make_unique<QtAudioRecorder>(std::move(devices));
}

} // namespace quillmot::pulse
