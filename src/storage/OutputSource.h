#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quillmot {

// Which workflow produced an output file.
enum class OutputSource {
    ask,
    capture,
    selectionTransform,
    selectionImageTransform,
    voicePromptProcessing,
    voiceInstructionProcessing,
};

// "ask", "capture", "selection-transform", "selection-image-transform", "voice-prompt-processing",
// "voice-instruction-processing".
QString rawValue(OutputSource source);
std::optional<OutputSource> outputSourceFromRawValue(QStringView text);
// The name in the file's first line ("Ask", "Capture", "Text transform", …).
QString headerTitle(OutputSource source);

} // namespace quillmot
