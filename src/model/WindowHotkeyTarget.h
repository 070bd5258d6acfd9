#pragma once

#include "model/EnumStrings.h"

#include <QString>

#include <array>

namespace quillmot {

// A window action that can have a global shortcut of its own. Stored by its case name.
enum class WindowHotkeyTarget {
    helperSpotlight, // former name of the helpers-panel shortcut; carried over when settings are read
    ask,
    capture,
    helpersPanel,
    promptSandbox,
    generatePrompt,
    activityLog,
};

// All seven targets, in declaration order.
inline constexpr std::array allWindowHotkeyTargets = {
    WindowHotkeyTarget::helperSpotlight,
    WindowHotkeyTarget::ask,
    WindowHotkeyTarget::capture,
    WindowHotkeyTarget::helpersPanel,
    WindowHotkeyTarget::promptSandbox,
    WindowHotkeyTarget::generatePrompt,
    WindowHotkeyTarget::activityLog,
};

// The six targets whose shortcuts are registered and validated, always in this order. The
// helperSpotlight shortcut is stored but never registered nor validated: reading the settings
// moves it to helpersPanel. The Screenshot (capture) shortcut is registered like Ask's, or the
// stored shortcut the settings window offers would never start a capture.
inline constexpr std::array registrableWindowHotkeyTargets = {
    WindowHotkeyTarget::ask,
    WindowHotkeyTarget::capture,
    WindowHotkeyTarget::helpersPanel,
    WindowHotkeyTarget::promptSandbox,
    WindowHotkeyTarget::generatePrompt,
    WindowHotkeyTarget::activityLog,
};

QString toString(WindowHotkeyTarget target);
template <> std::optional<WindowHotkeyTarget> fromString<WindowHotkeyTarget>(const QString &text);

// The label that stands for a target in validation messages, collision notices and the
// settings window: "Helper Spotlight", "Ask AI", "Screenshot", "Helpers Panel",
// "Prompt Sandbox", "Generate Prompt", "Activity Log".
QString displayName(WindowHotkeyTarget target);

} // namespace quillmot
