/*
 * Maps each output source to two fixed texts, a raw value and a title, through one table; the raw
 * value can also be turned back into its source.
 */
#include "storage/OutputSource.h"

#include <array>

namespace quillmot {
namespace {

struct SourceInfo {
    OutputSource source;
    QStringView raw;
    QStringView title;
};

// The rows must stand in the enum's order, since rawValue and headerTitle use the enum value as
// the index.
constexpr std::array<SourceInfo, 6> sources { {
    { OutputSource::ask, u"ask", u"Ask" },
    { OutputSource::capture, u"capture", u"Capture" },
    { OutputSource::selectionTransform, u"selection-transform", u"Text transform" },
    { OutputSource::selectionImageTransform, u"selection-image-transform", u"Image transform" },
    { OutputSource::voicePromptProcessing, u"voice-prompt-processing", u"Voice prompt" },
    { OutputSource::voiceInstructionProcessing, u"voice-instruction-processing", u"Voice instruction" },
} };

} // namespace

QString rawValue(OutputSource source)
{
    return sources[static_cast<size_t>(source)].raw.toString();
}

std::optional<OutputSource> outputSourceFromRawValue(QStringView text)
{
    for (const SourceInfo &info : sources) {
        // The match is exact and case-sensitive: "ask" is found, "Ask" gives nothing.
        if (info.raw == text)
            return info.source;
    }
    return std::nullopt;
}

QString headerTitle(OutputSource source)
{
    return sources[static_cast<size_t>(source)].title.toString();
}

} // namespace quillmot
