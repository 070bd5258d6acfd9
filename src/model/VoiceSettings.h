#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quillmot {

// Transcription model, microphone, hold delay and output ducking; stored under "voice" with all
// five keys whenever any differs from the defaults ("selectedMicrophoneID" only when present).
struct VoiceSettings {
    QString transcriptionModel = defaultTranscriptionModel();
    std::optional<QString> selectedMicrophoneID; // absent: the system's default input
    double holdActivationDelaySeconds = 0.5;
    bool ducksOutputWhileRecording = true;
    double duckedOutputVolume = 0.18; // of full volume

    friend bool operator==(const VoiceSettings &, const VoiceSettings &) = default;

    static QString defaultTranscriptionModel() { return QStringLiteral("gpt-4o-transcribe"); }

    // 0 for a value at most 0; otherwise at most 5 s, rounded to one decimal (halves away from
    // zero): 0.25 → 0.3, 0.04 → 0, 9 → 5.
    static double clampedHoldActivationDelay(double seconds);
    // 0.02 for a value at most 0.02; otherwise at most 0.6, rounded to two decimals:
    // 0.045 → 0.05, 0.9 → 0.6.
    static double clampedDuckedOutputVolume(double volume);

    // Nothing when the value is not an object; otherwise key by key, each with its default, and
    // the clamps above applied.
    static std::optional<VoiceSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace quillmot
