#pragma once

#include <QLatin1StringView>

namespace quillmot {

// Recordings are Ogg/Opus: small enough to upload quickly, and readable up to the last page
// written when the process dies mid-recording.
inline constexpr QLatin1StringView voiceRecordingFileExtension { "ogg" };
inline constexpr QLatin1StringView voiceRecordingMimeType { "audio/ogg" };

} // namespace quillmot
