#pragma once

#include "platform/KeyRepeatWatch.h"

#include <QElapsedTimer>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace quillmot {

// The Qt window under every window and panel of the kit. A close by the window manager goes to
// the owner, which decides; Escape goes to the content first (an open menu closes) and then to the
// owner where it takes the key; and the first frame
// on screen after `timeNextExpose` is reported with the time since, for the performance log.
// While the window has the keyboard a control of it holds it (see KeyboardFocus): a control that
// hides hands it on, one that dims keeps it (its keys doing nothing) until it works again, and a
// window that opens with none gives it to its first; every opening starts as a fresh one does.
// Return, Enter and Space press a control on their first press only, never on a held key's
// repeats (those type in a text field and nothing elsewhere).
class WindowView final : public QQuickView {
public:
    explicit WindowView(QQmlEngine *engine);
    ~WindowView() override;

    std::function<void()> onCloseRequest;
    // Escape that no item of the content took; returns whether it was taken.
    std::function<bool()> onEscape;
    // The milliseconds from the `since` of `timeNextExpose` to the frame on screen.
    std::function<void(double ms)> onTimedExpose;

    void timeNextExpose(const QElapsedTimer &since);
    // Loads `source` with `properties` set on its root as it is made. False when it did not
    // load; `errorText` says why.
    bool load(const QUrl &source, const QVariantMap &properties);
    QString errorText() const;

    // The content keeps at least `layoutSize` (it was laid out for no less); while the window is
    // smaller, as on a small screen or at a large scale, it scrolls inside the window. In every
    // window the item that takes the keyboard is scrolled into view, in whatever scrolls around it.
    void keepContentSize(const QSize &layoutSize);
    bool scrollsContent() const { return bool(m_scroller); }

    // The title bar and borders the window manager draws around a window of ours, once a window
    // was on screen to tell; before that a guess on X11, none elsewhere.
    static QMargins expectedFrameMargins(const QScreen *screen);

    // The control the window keeps the keyboard for while it cannot hold it (dimmed while its work
    // runs, at the end of what it does): a screen reader is told it has the focus, and keys do
    // nothing until it has the keyboard back. Null when a control holds the keyboard itself.
    QQuickItem *keyboardKeptFor() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitContent();
    void showFocusedItem();
    // Notes the control the keyboard went to, and listens for it going away.
    void noteFocus();
    void queueKeepFocus();
    // A turn later, when the content settled: the keyboard back on a control if it is on none.
    void keepFocus();
    // The window came to the front before any of its controls showed: the first to show takes it.
    void awaitFirstControl();
    // Whether the keyboard, now with `item`, is on no control.
    bool isOnNothing(const QQuickItem *item) const;
    // Whether it is there because the last control that held it hid or turned off.
    bool fellFromLastFocused(const QQuickItem *item) const;
    // The last focused control turned on or off: one that dimmed with the keyboard is dealt with at
    // once, before the work its press started can end.
    void lastFocusedEnabledChanged();
    // Gives the keyboard to what `control` names in its place, when that is another control that can
    // take it now; false when there is none.
    bool handToReplacement(QQuickItem *control);
    // Keeps the keyboard for `control` until it works again, or its named replacement can take it.
    void keepFor(QQuickItem *control);
    void stopKeeping();
    // While the keyboard is kept: whether the control (or what it names) can have it back now;
    // gives it there when so.
    bool giveKeptBack();
    // Whether the keyboard, now with `item`, still rests where it is kept for the control.
    bool restsForKept(const QQuickItem *item) const;
    // Tab and Shift+Tab go on from the kept control's place; every other key does nothing.
    bool keyForKept(QKeyEvent *event);
    // Drops the focus the content held, so that the next opening places it as the first did.
    void forgetFocus();

    QElapsedTimer m_exposeTimer;
    bool m_timesExpose = false;
    QSize m_layoutSize;
    QPointer<QQuickItem> m_scroller;
    // The last control that held the keyboard.
    QPointer<QQuickItem> m_lastFocused;
    bool m_keepFocusQueued = false;
    // The window came to the front: it gives the keyboard to its first control if none holds it.
    bool m_checkNothingFocused = false;
    QMetaObject::Connection m_awaitingControl;
    // The control the keyboard is kept for, how it had come to it (a ring shows again only where
    // the keyboard had come by Tab), and the item it names to go to instead, watched as it changes.
    QPointer<QQuickItem> m_kept;
    Qt::FocusReason m_keptReason = Qt::OtherFocusReason;
    QList<QMetaObject::Connection> m_keptWatch;
    // The control that had the keyboard when the last key came, and how it had come to it: the key
    // that dims a control is the one it was pressed with.
    QPointer<QQuickItem> m_focusedAtKey;
    KeyRepeatWatch m_repeats;
    Qt::FocusReason m_focusReasonAtKey = Qt::OtherFocusReason;
};

} // namespace quillmot
