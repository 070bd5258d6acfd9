#pragma once

#include "triggers/ClipboardImage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillmot {

// What the prompt of a voice run is applied to. Stored as the case name.
enum class VoicePromptMode {
    promptTransformsTranscript, // the helper's prompt transforms the transcript
    voiceInstructionTransformsSource, // the transcript is an instruction for the stored source
};

QString toString(VoicePromptMode mode);
std::optional<VoicePromptMode> voicePromptModeFromString(const QString &text);

// How the transcript of a recording is processed; kept in the recovery manifest so that a retry
// after a crash does what the first attempt would have done.
struct VoicePromptContext {
    QString helperName;
    QString prompt;
    VoicePromptMode mode = VoicePromptMode::promptTransformsTranscript;
    std::optional<QString> sourceText;
    std::optional<QByteArray> sourceImageData;
    std::optional<QString> sourceImageMimeType;
    std::optional<QString> sourceImageFileExtension;

    // The stored image, when all three of its parts are there.
    std::optional<ClipboardImage> sourceImage() const;

    // Writes helperName, prompt and mode always, the rest only when present.
    QJsonObject toJson() const;
    // A missing or null "mode" reads as promptTransformsTranscript; any other problem throws
    // JsonDecodingError naming the key.
    static VoicePromptContext fromJson(const QJsonObject &object);

    friend bool operator==(const VoicePromptContext &, const VoicePromptContext &) = default;
};

} // namespace quillmot
