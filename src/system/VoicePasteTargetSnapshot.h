#pragma once

#include <QString>

#include <optional>

namespace quillmot {

class Workspace;

// The application and window in front when a voice recording started, compared with the one in
// front when its result is about to be pasted.
struct VoicePasteTargetSnapshot {
    qint32 processIdentifier = 0;
    std::optional<QString> bundleIdentifier; // WM_CLASS class
    std::optional<QString> localizedName;
    std::optional<quint32> windowNumber;

    friend bool operator==(const VoicePasteTargetSnapshot &, const VoicePasteTargetSnapshot &) = default;

    // The application in front, unless it is this process or not an ordinary application window.
    static std::optional<VoicePasteTargetSnapshot> captureCurrentExternalTarget(Workspace &workspace);
    static std::optional<quint32> frontmostWindowNumber(Workspace &workspace, qint32 processIdentifier);
    // Same process, same class, and the same window when both window numbers are known.
    bool matchesCurrentTarget(Workspace &workspace) const;
};

} // namespace quillmot
