#pragma once

namespace quillmot {

// Whether the desktop asks for dark colours: the portal's "color-scheme" setting where a portal
// answers, else the lightness of the application palette's window colour.
class SystemColorScheme {
public:
    static bool prefersDark();
};

} // namespace quillmot
