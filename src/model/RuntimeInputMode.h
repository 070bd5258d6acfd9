#pragma once

#include "model/EnumStrings.h"

#include <QString>

#include <array>

namespace quillmot {

// The input mode of the Ask and capture panels. Stored as "voice" or "keyboard"; any other text
// is no value of it.
enum class RuntimeInputMode {
    voice,
    keyboard,
};

inline constexpr std::array allRuntimeInputModes = { RuntimeInputMode::voice, RuntimeInputMode::keyboard };

QString toString(RuntimeInputMode mode);
template <> std::optional<RuntimeInputMode> fromString<RuntimeInputMode>(const QString &text);

} // namespace quillmot
