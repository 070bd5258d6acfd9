#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

struct pa_context;
struct pa_threaded_mainloop;

namespace quillmot::pulse {

struct ServerInfo {
    QString defaultSinkName;
    QString defaultSourceName;
};

struct SourceInfo {
    quint32 index = 0;
    QString name;
    QString description;
    bool isMonitor = false; // records what an output plays, not an input
    quint32 channels = 0;
    quint32 sampleRate = 0;
    QString bus; // "device.bus": "usb", "pci", "bluetooth" …; empty for sources made by modules
};

// One client connection to the PulseAudio server on its own threaded main loop. Every call
// blocks its caller until the server answers or a short time-out passes, and answers "none" or
// false on any failure, so a stuck or missing server costs a moment, never a hang.
class PulseConnection {
public:
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Connects (never starting a server); none with the reason in `error` on failure.
    static std::unique_ptr<PulseConnection> connect(QString *error);
    // False once the server went away; a new connection is needed then.
    bool isReady() const;

    std::optional<ServerInfo> serverInfo();
    std::optional<QList<SourceInfo>> sources();
    // The sink's main volume (its loudest channel) as a scalar, 1 = 100 %.
    std::optional<float> sinkVolume(const QString &sinkName);
    // Scales every channel so that the loudest is at `volume`; the balance stays.
    bool setSinkVolume(const QString &sinkName, float volume);

    static constexpr std::chrono::milliseconds timeout { 1500 };

private:
    PulseConnection() = default;
    template <typename Done> bool waitLocked(Done done);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

// Holds a connection and makes a new one when the old is gone, so the server may restart.
class PulseClient {
public:
    // The ready connection, or nullptr (the reason is logged once per failure streak).
    PulseConnection *connection();

private:
    std::unique_ptr<PulseConnection> m_connection;
    bool m_failureLogged = false;
};

} // namespace quillmot::pulse
