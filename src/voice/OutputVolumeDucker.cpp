#include "voice/OutputVolumeDucker.h"

#include "core/DebugLogger.h"
#include "platform/OutputVolume.h"
#include "platform/pulse/PulsePlatform.h"

#include <QString>

#include <cmath>

namespace quillmot {

using namespace Qt::StringLiterals;

OutputVolumeDucker::OutputVolumeDucker()
    : OutputVolumeDucker(pulse::createOutputVolume())
{
}

OutputVolumeDucker::OutputVolumeDucker(std::shared_ptr<OutputVolume> output)
    : m_output(std::move(output))
{
}

OutputVolumeDucker::~OutputVolumeDucker() = default;

float OutputVolumeDucker::effectiveTarget(double targetVolume)
{
    if (targetVolume <= 0.02)
        return 0.02f;
    return float(std::round(std::min(targetVolume, 0.6) * 100.0) / 100.0);
}

void OutputVolumeDucker::begin(double targetVolume)
{
    if (m_session)
        return;
    const float target = effectiveTarget(targetVolume);
    const std::optional<float> current = m_output->currentOutputVolume();
    if (!current) {
        DebugLogger::log(u"voice ducking skipped: output volume unavailable"_s);
        return;
    }
    if (*current <= target + 0.02f) {
        DebugLogger::log(u"voice ducking skipped: current volume already low"_s);
        return;
    }
    if (!m_output->setOutputVolume(target)) {
        DebugLogger::log(u"voice ducking skipped: failed to set output volume"_s);
        return;
    }
    m_session = Session { *current, target };
    DebugLogger::log(QString::asprintf("voice ducking began: %.2f -> %.2f", double(*current), double(target)));
}

void OutputVolumeDucker::end()
{
    if (!m_session)
        return;
    const Session session = *m_session;
    m_session.reset(); // whatever follows, the duck is over
    const std::optional<float> current = m_output->currentOutputVolume();
    if (!current)
        return;
    if (std::fabs(*current - session.duckedVolume) > 0.04f) {
        DebugLogger::log(
            QString::asprintf("voice ducking restore skipped: user changed volume to %.2f", double(*current)));
        return;
    }
    if (m_output->setOutputVolume(session.originalVolume))
        DebugLogger::log(QString::asprintf("voice ducking restored: %.2f", double(session.originalVolume)));
}

} // namespace quillmot
