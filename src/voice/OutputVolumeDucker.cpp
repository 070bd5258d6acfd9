/*
 * Lowers the output volume for a while and puts it back, treating a volume that has since left the
 * ducked level as the user's choice. begin() records the volume found and the one set, both in
 * m_session and in the optional memory, and end() clears both records before it restores.
 * restoreUnfinishedDuck() does the same from the memory alone, for a duck that an earlier process
 * left behind.
 */
#include "voice/OutputVolumeDucker.h"

#include "core/DebugLogger.h"
#include "platform/OutputVolume.h"
#include "platform/UserDefaults.h"
#include "platform/pulse/PulsePlatform.h"

#include <QString>

#include <cmath>

namespace quillmot {

using namespace Qt::StringLiterals;

namespace {

const QString originalVolumeKey = u"Quillmot.Voice.DuckOriginalVolume"_s;
const QString duckedVolumeKey = u"Quillmot.Voice.DuckedVolume"_s;
// How far the volume read back may lie from the one set and still count as ours: with a duck to
// 0.20, a reading of 0.23 is restored and one of 0.26 is left alone.
constexpr float restoreTolerance = 0.04f;

} // namespace

OutputVolumeDucker::OutputVolumeDucker(UserDefaults *memory)
    : OutputVolumeDucker(pulse::createOutputVolume(), memory)
{
}

// The memory is not owned: it may be null, and otherwise must outlive this object.
OutputVolumeDucker::OutputVolumeDucker(std::shared_ptr<OutputVolume> output, UserDefaults *memory)
    : m_output(std::move(output))
    , m_memory(memory)
{
}

void OutputVolumeDucker::remember(const std::optional<Session> &session)
{
    if (!m_memory)
        return;
    if (session) {
        m_memory->setNumber(originalVolumeKey, double(session->originalVolume));
        m_memory->setNumber(duckedVolumeKey, double(session->duckedVolume));
    } else {
        m_memory->remove(originalVolumeKey);
        m_memory->remove(duckedVolumeKey);
    }
    // Synced after writing and after clearing alike, since the record is meant for a process that
    // ends without calling end().
    m_memory->sync();
}

void OutputVolumeDucker::restoreUnfinishedDuck()
{
    if (!m_memory || m_session || !m_memory->contains(originalVolumeKey))
        return;
    const std::optional<double> original = m_memory->number(originalVolumeKey);
    const std::optional<double> ducked = m_memory->number(duckedVolumeKey);
    // Cleared once both values are read and before any check, so each way out below leaves no
    // record and a failed restore is not tried again at the next launch.
    remember(std::nullopt);
    // The ducked volume needs no range check, as it is only compared and never set.
    if (!original || !ducked || !std::isfinite(*original) || !std::isfinite(*ducked) || *original < 0
        || *original > 1.5) {
        DebugLogger::log(u"voice ducking left by an earlier run ignored: unreadable volumes"_s);
        return;
    }
    const std::optional<float> current = m_output->currentOutputVolume();
    if (!current) {
        DebugLogger::log(u"voice ducking left by an earlier run not restored: output volume unavailable"_s);
        return;
    }
    if (std::fabs(*current - float(*ducked)) > restoreTolerance) {
        DebugLogger::log(
            QString::asprintf("voice ducking left by an earlier run not restored: volume is %.2f, not the ducked %.2f",
                double(*current), *ducked));
        return;
    }
    if (m_output->setOutputVolume(float(*original)))
        DebugLogger::log(QString::asprintf("voice ducking left by an earlier run restored: %.2f", *original));
    else
        DebugLogger::log(u"voice ducking left by an earlier run not restored: failed to set output volume"_s);
}

// Does not end a duck in force; the owner calls end() for that.
OutputVolumeDucker::~OutputVolumeDucker() = default;

float OutputVolumeDucker::effectiveTarget(double targetVolume)
{
    // Zero and negative targets end up here too, so a duck never mutes the output. Above it, 0.256
    // becomes 0.26 and 0.9 becomes 0.6.
    if (targetVolume <= 0.02)
        return 0.02f;
    return float(std::round(std::min(targetVolume, 0.6) * 100.0) / 100.0);
}

void OutputVolumeDucker::begin(double targetVolume)
{
    // A second begin would otherwise record the ducked volume as the original, and end() would
    // restore the low level.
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
    // Set only after the volume was really lowered, so that end() has nothing to undo after a
    // skipped duck.
    m_session = Session { *current, target };
    remember(m_session);
    DebugLogger::log(QString::asprintf("voice ducking began: %.2f -> %.2f", double(*current), double(target)));
}

void OutputVolumeDucker::end()
{
    if (!m_session)
        return;
    const Session session = *m_session;
    m_session.reset(); // whatever follows, the duck is over
    remember(std::nullopt);
    const std::optional<float> current = m_output->currentOutputVolume();
    if (!current)
        return;
    if (std::fabs(*current - session.duckedVolume) > restoreTolerance) {
        DebugLogger::log(
            QString::asprintf("voice ducking restore skipped: user changed volume to %.2f", double(*current)));
        return;
    }
    if (m_output->setOutputVolume(session.originalVolume))
        DebugLogger::log(QString::asprintf("voice ducking restored: %.2f", double(session.originalVolume)));
}

} // namespace quillmot
