#pragma once

#include <QString>

namespace quillmot {

// Whether the desktop asks applications to keep still: GNOME's "enable-animations" turned off
// (read through the desktop portal, which answers for it), else KDE's animation speed set to
// instant in kdeglobals. A desktop that says neither wants motion.
class SystemMotionPreference {
public:
    static bool prefersReducedMotion();
    // The KDE half alone, from the kdeglobals file at `path`.
    static bool kdeGlobalsAskForStillness(const QString &path);
};

} // namespace quillmot
