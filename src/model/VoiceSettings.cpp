/*
 * Reads and writes the voice settings as JSON and holds the two numeric ones within their ranges.
 * fromJson picks a fallback for each key first and trims or clamps afterwards, so defaults pass
 * through the same steps as stored values. toJson writes the fields as they stand, without
 * clamping.
 */
#include "model/VoiceSettings.h"

#include "model/JsonCoding.h"

#include <algorithm>
#include <cmath>

namespace quillmot {

double VoiceSettings::clampedHoldActivationDelay(double seconds)
{
    if (seconds <= 0)
        return 0;
    // Scaling by 10 lets std::round work on whole tenths: 1.26 becomes 12.6, then 13, then 1.3.
    return std::round(std::min(seconds, 5.0) * 10) / 10;
}

double VoiceSettings::clampedDuckedOutputVolume(double volume)
{
    if (volume <= 0.02)
        return 0.02;
    // A volume just above the floor cannot round below it: 0.021 becomes 2.1, then 2, then 0.02.
    return std::round(std::min(volume, 0.6) * 100) / 100;
}

std::optional<VoiceSettings> VoiceSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const VoiceSettings defaults;

    VoiceSettings voice;
    voice.transcriptionModel
        = json::decodeLossy(object, QLatin1String("transcriptionModel"), defaults.transcriptionModel).trimmed();
    // A text of nothing but spaces is empty after trimming and gives way to the default model.
    if (voice.transcriptionModel.isEmpty())
        voice.transcriptionModel = defaults.transcriptionModel;
    const QString microphone = json::decodeLossy(object, QLatin1String("selectedMicrophoneID"), QString()).trimmed();
    // A blank id leaves the field absent, so it selects the default input and not a device with an
    // empty name.
    if (!microphone.isEmpty())
        voice.selectedMicrophoneID = microphone;
    voice.holdActivationDelaySeconds = clampedHoldActivationDelay(
        json::decodeLossy(object, QLatin1String("holdActivationDelaySeconds"), defaults.holdActivationDelaySeconds));
    voice.ducksOutputWhileRecording
        = json::decodeLossy(object, QLatin1String("ducksOutputWhileRecording"), defaults.ducksOutputWhileRecording);
    voice.duckedOutputVolume = clampedDuckedOutputVolume(
        json::decodeLossy(object, QLatin1String("duckedOutputVolume"), defaults.duckedOutputVolume));
    return voice;
}

QJsonObject VoiceSettings::toJson() const
{
    QJsonObject object {
        { QLatin1String("transcriptionModel"), transcriptionModel },
        { QLatin1String("holdActivationDelaySeconds"), holdActivationDelaySeconds },
        { QLatin1String("ducksOutputWhileRecording"), ducksOutputWhileRecording },
        { QLatin1String("duckedOutputVolume"), duckedOutputVolume },
    };
    if (selectedMicrophoneID)
        object.insert(QLatin1String("selectedMicrophoneID"), *selectedMicrophoneID);
    return object;
}

} // namespace quillmot
