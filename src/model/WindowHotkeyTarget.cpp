/*
 * Gives each window action target two texts: a stored name and a label for people. One table
 * serves both toString and fromString, so a written name reads back as the same target; labels
 * come from a separate switch and can change without touching stored data.
 */
#include "model/WindowHotkeyTarget.h"

#include "model/EnumTable.h"

namespace quillmot {

namespace {

// The names double as keys in the stored shortcuts, so renaming one makes an existing shortcut
// fall back to its default. The count must match the number of rows.
constexpr detail::EnumNames<WindowHotkeyTarget, 7> targetNames = {
    { WindowHotkeyTarget::helperSpotlight, "helperSpotlight" },
    { WindowHotkeyTarget::ask, "ask" },
    { WindowHotkeyTarget::capture, "capture" },
    { WindowHotkeyTarget::helpersPanel, "helpersPanel" },
    { WindowHotkeyTarget::promptSandbox, "promptSandbox" },
    { WindowHotkeyTarget::generatePrompt, "generatePrompt" },
    { WindowHotkeyTarget::activityLog, "activityLog" },
};

} // namespace

QString toString(WindowHotkeyTarget target)
{
    return detail::enumName(targetNames, target);
}

template <> std::optional<WindowHotkeyTarget> fromString<WindowHotkeyTarget>(const QString &text)
{
    return detail::enumValue(targetNames, text);
}

QString displayName(WindowHotkeyTarget target)
{
    // Without a default label, compilers can warn when a new target has no case here.
    switch (target) {
    case WindowHotkeyTarget::helperSpotlight:
        return QStringLiteral("Helper Spotlight");
    case WindowHotkeyTarget::ask:
        return QStringLiteral("Ask AI");
    case WindowHotkeyTarget::capture:
        return QStringLiteral("Screenshot");
    case WindowHotkeyTarget::helpersPanel:
        return QStringLiteral("Helpers Panel");
    case WindowHotkeyTarget::promptSandbox:
        return QStringLiteral("Prompt Sandbox");
    case WindowHotkeyTarget::generatePrompt:
        return QStringLiteral("Generate Prompt");
    case WindowHotkeyTarget::activityLog:
        return QStringLiteral("Activity Log");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace quillmot
