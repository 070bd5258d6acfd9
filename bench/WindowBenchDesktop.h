#pragma once

// The test desktop as the window benchmarks drive it, through their own X connection (XTest),
// so that neither xdotool's start nor its exit is counted in a figure.
#include <QPoint>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace quillmot::bench {

inline int ignoreWindowBenchErrors(Display *, XErrorEvent *)
{
    return 0; // a window that went between two requests
}

// The desktop as a person drives it: the pointer, the keys, and what is on the screen.
class WindowBenchDesktop {
public:
    WindowBenchDesktop()
        : m_display(XOpenDisplay(nullptr))
    {
        XSetErrorHandler(ignoreWindowBenchErrors);
    }
    ~WindowBenchDesktop()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display; }

    void key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }
    void rightClick(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 3, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 3, False, CurrentTime);
        XFlush(m_display);
    }

    // Whether a managed window of that title is viewable now.
    bool windowViewable(const QString &title)
    {
        const Atom clientList = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), clientList, 0, 4096, False, XA_WINDOW, &type,
                &format, &count, &remaining, &data)
                != Success
            || !data)
            return false;
        const auto *windows = reinterpret_cast<const Window *>(data);
        bool found = false;
        for (unsigned long i = 0; i < count && !found; ++i) {
            char *name = nullptr;
            if (XFetchName(m_display, windows[i], &name) && name) {
                if (title == QString::fromUtf8(name)) {
                    XWindowAttributes attributes {};
                    found = XGetWindowAttributes(m_display, windows[i], &attributes)
                        && attributes.map_state == IsViewable;
                }
                XFree(name);
            }
        }
        XFree(data);
        return found;
    }

private:
    Display *m_display;
};

} // namespace quillmot::bench
