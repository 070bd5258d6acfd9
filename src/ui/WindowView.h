#pragma once

#include <QElapsedTimer>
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

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitContent();
    void showFocusedItem();

    QElapsedTimer m_exposeTimer;
    bool m_timesExpose = false;
    QSize m_layoutSize;
    QPointer<QQuickItem> m_scroller;
};

} // namespace quillmot
