// The server's sources as the input devices, read through libpulse; Qt's view of them for the
// toolkit default.
#include "platform/AudioDevices.h"
#include "platform/pulse/PulsePlatform.h"

#include "platform/pulse/PulseConnection.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace quillmot::pulse {
namespace {

// Maps a source's bus to a transport name: "pci" gives "builtIn", "usb" stays "usb", and a bus not
// listed here passes through under its own name.
std::optional<QString> transportFor(const QString &bus)
{
    if (bus.isEmpty())
        return QStringLiteral("virtual"); // made by a module (a pipe, a network tunnel, a null sink)
    if (bus == QLatin1String("pci") || bus == QLatin1String("platform") || bus == QLatin1String("isa"))
        return QStringLiteral("builtIn");
    if (bus == QLatin1String("usb") || bus == QLatin1String("bluetooth"))
        return bus;
    return bus;
}

// The device list and the default ID go through m_client, which reconnects when needed; the
// toolkit default comes from Qt and does not touch that connection.
class PulseAudioDevices final : public AudioDevices {
public:
    QList<AudioInputDevice> inputDevices() override
    {
        QList<AudioInputDevice> devices;
        PulseConnection *connection = m_client.connection();
        // A missing server and a server without inputs look the same to the caller: an empty list.
        if (!connection)
            return devices;
        const auto sources = connection->sources();
        if (!sources)
            return devices;
        for (const SourceInfo &source : *sources) {
            if (source.isMonitor || source.channels == 0)
                continue;
            AudioInputDevice device;
            device.index = source.index;
            // The name serves as the ID because defaultInputID() answers with a source name too,
            // so the two can be compared.
            device.uniqueID = source.name;
            device.name = source.description.isEmpty() ? source.name : source.description;
            device.transport = transportFor(source.bus);
            device.inputChannels = source.channels;
            if (source.sampleRate > 0)
                device.nominalSampleRate = source.sampleRate;
            devices.append(device);
        }
        return devices;
    }

    std::optional<QString> defaultInputID() override
    {
        PulseConnection *connection = m_client.connection();
        if (!connection)
            return std::nullopt;
        const auto info = connection->serverInfo();
        // A server may have no default source; its empty name becomes none, so callers do not get
        // an empty ID.
        if (!info || info->defaultSourceName.isEmpty())
            return std::nullopt;
        return info->defaultSourceName;
    }

    std::optional<QString> toolkitDefaultInput() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return std::nullopt;
        // Description and Qt's id joined by a slash, so this string does not compare with uniqueID
        // or defaultInputID().
        return device.description() + QLatin1Char('/') + QString::fromUtf8(device.id());
    }

private:
    PulseClient m_client;
};

} // namespace

std::shared_ptr<AudioDevices> createAudioDevices()
{
    return std::make_shared<PulseAudioDevices>();
}

} // namespace quillmot::pulse
