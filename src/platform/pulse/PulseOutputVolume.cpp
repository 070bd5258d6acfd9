// The default sink's volume through libpulse.
#include "platform/OutputVolume.h"
#include "platform/pulse/PulsePlatform.h"

#include "platform/pulse/PulseConnection.h"

namespace quillmot::pulse {
namespace {

// Looks up the default sink anew on each call, so reads and changes follow the user when another
// output becomes the default.
class PulseOutputVolume final : public OutputVolume {
public:
    std::optional<float> currentOutputVolume() override
    {
        PulseConnection *connection = m_client.connection();
        // A null connection gives no sink, so the check on `sink` below also guards the use of
        // `connection`.
        const auto sink = connection ? defaultSink(*connection) : std::nullopt;
        if (!sink)
            return std::nullopt;
        return connection->sinkVolume(*sink);
    }

    bool setOutputVolume(float volume) override
    {
        PulseConnection *connection = m_client.connection();
        const auto sink = connection ? defaultSink(*connection) : std::nullopt;
        return sink && connection->setSinkVolume(*sink, volume);
    }

private:
    // None when the server does not answer or names no default sink; both callers then report
    // failure.
    static std::optional<QString> defaultSink(PulseConnection &connection)
    {
        const auto info = connection.serverInfo();
        if (!info || info->defaultSinkName.isEmpty())
            return std::nullopt;
        return info->defaultSinkName;
    }

    PulseClient m_client;
};

} // namespace

// Does not contact the server; the first volume call connects.
std::unique_ptr<OutputVolume> createOutputVolume()
{
    return std::make_unique<PulseOutputVolume>();
}

} // namespace quillmot::pulse
