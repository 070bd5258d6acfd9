#pragma once

#include "platform/KeyboardHold.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace quillmot {

enum class HotKeyEventKind { pressed, released };

// System-wide press shortcuts. Combinations are given as the key table's virtual key codes and
// the Carbon modifier masks (command 0x100, shift 0x200, option 0x800, control 0x1000); the
// implementation alone translates them.
class HotKeyCenter {
public:
    // Keeps one combination registered while it lives.
    class Registration {
    public:
        virtual ~Registration() = default;
    };
    using EventHandler = std::function<void(HotKeyEventKind)>;

    // Statuses of a refused registration that did not come from the window system (whose own
    // error codes are positive).
    static constexpr int statusNoDisplay = -1; // no connection to a display
    static constexpr int statusNoSuchKey = -2; // no key of this keyboard sends the key
    static constexpr int statusAlreadyRegistered = -3; // this program holds the combination already

    virtual ~HotKeyCenter() = default;

    // Makes sure key events can be received: 0, or a non-zero status when they cannot.
    virtual int installEventSource() = 0;
    // Registers one combination; null with a non-zero `status` when it was refused: the window
    // system's error code (another program holds it), or one of the statuses above. Events arrive
    // on the main thread, one pressed per physical press (auto-repeat filtered) and one released.
    // The keyboard is given back as soon as the press arrives: while the keys are still down the
    // application in front keeps its focus and receives synthetic key strokes. With
    // `holdsKeyboard`, the press holds it instead (a KeyboardHold, for a window on its way), the
    // application in front keeping its focus all the same; the hold is taken and ends at its
    // limit without this thread. What it kept stays for the handler when this thread takes up the
    // press within the limit, until the person goes on (KeyboardHold::personWentOn); a press this
    // thread takes up only after it (a stall) is not told:
    // whoever typed on meanwhile is not interrupted by what it would open.
    virtual std::unique_ptr<Registration> registerHotKey(
        quint32 keyCode, quint32 carbonModifiers, bool holdsKeyboard, EventHandler onEvent, int &status)
        = 0;
    // The hold a press of a holding shortcut took, for its pressed handler to keep; null
    // otherwise. A hold the handler does not take is let go as soon as the handler returns.
    virtual std::unique_ptr<KeyboardHold> takeKeyboardHold() { return nullptr; }
};

} // namespace quillmot
