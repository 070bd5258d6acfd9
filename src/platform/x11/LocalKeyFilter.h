#pragma once

#include "platform/KeyRepeatWatch.h"

#include <QObject>
#include <QPoint>

#include <functional>

namespace quillmot::x11 {

// Sees the key events Qt delivers to this application's own windows (once per event, at the
// window) and lets a handler swallow them.
class LocalKeyFilter : public QObject {
public:
    // keycode: the X key code (Qt's native scan code on xcb); state: the event's own X modifier
    // mask (Qt's native modifiers), the modifiers down when the key went down; autoRepeat: a held
    // key's repeat, also where Qt took it for a fresh press (KeyRepeatWatch).
    using Handler = std::function<bool(unsigned int keycode, bool press, bool autoRepeat, unsigned int state)>;

    explicit LocalKeyFilter(Handler handler);
    ~LocalKeyFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
    KeyRepeatWatch m_repeats;
};

// Sees mouse buttons going down in this application's own windows (once per click, at the
// window) without stopping them.
class LocalMouseDownFilter : public QObject {
public:
    using Handler = std::function<void(const QPoint &screenPosition)>;

    explicit LocalMouseDownFilter(Handler handler);
    ~LocalMouseDownFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};

} // namespace quillmot::x11
