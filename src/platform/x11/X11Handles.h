#pragma once

// Owners for what Xlib hands back, so every path frees it.

#include <X11/Xlib.h>

#include <memory>

namespace quillmot::x11 {

struct XFreeDeleter {
    void operator()(void *data) const
    {
        if (data)
            XFree(data);
    }
};

template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct ModifierKeymapDeleter {
    void operator()(XModifierKeymap *map) const
    {
        if (map)
            XFreeModifiermap(map);
    }
};
using ModifierKeymapPtr = std::unique_ptr<XModifierKeymap, ModifierKeymapDeleter>;

// A window property read whole; empty when the window or the property is missing.
struct WindowProperty {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    XPtr<unsigned char> data;

    bool isEmpty() const { return !data || count == 0; }
    // The first 32-bit item (stored as long by Xlib).
    unsigned long first() const { return isEmpty() ? 0 : reinterpret_cast<const unsigned long *>(data.get())[0]; }
    const unsigned long *longs() const { return reinterpret_cast<const unsigned long *>(data.get()); }
};

} // namespace quillmot::x11
