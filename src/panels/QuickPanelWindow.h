#pragma once

#include "panels/PanelWindow.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QQuickView;
class QQuickWindow;
class QVariantAnimation;

namespace quillmot {

class WindowView;

// A floating panel on the desktop: a frameless Qt Quick window that stays on top of other
// windows, on every desktop, and sits outside the taskbar. Its QML content is loaded when it is
// first shown, not before. Without a compositing manager the desktop cannot blend a window with
// what lies beneath, so the content is drawn opaque on a rounded window shape.
class QuickPanelWindow final : public PanelWindow {
public:
    enum class Kind {
        // Never takes the keyboard focus; a click acts at once (the status panel).
        nonActivating,
        // Takes the keyboard focus when shown; Escape goes to `escapeHandler` and no further
        // (the helpers panel and the Ask panel).
        keyCapable,
    };

    // `source` is a QML file whose root item declares `model` (given `model`) and
    // `translucent` (whether the desktop blends the window). An opaque window is cut to a
    // rounded shape of `cornerRadius`.
    QuickPanelWindow(Kind kind, QUrl source, QObject *model, QSize initialSize, QString name, int cornerRadius = 8);
    ~QuickPanelWindow() override;

    bool isVisible() const override;
    QRect frame() const override;
    void setFrame(const QRect &frame) override;
    void orderFrontRegardless() override;
    void prepareContent() override;
    void orderOut() override;
    void displayNow() override;
    std::optional<QRect> placementArea() const override;
    void animateFrame(const QRect &frame, int durationMs) override;
    void setWindowOpacity(double opacity, int durationMs) override;
    void setSizeLimits(const QSize &minimum, const QSize &maximum) override;
    bool isKeyWindow() const override;
    void makeKey() override;
    void deliverHeldKeys(const QList<HeldKey> &keys) override;
    std::optional<QRect> availableAreaUnderPointer() const override;
    QList<QRect> availableAreas() const override;
    std::optional<QRect> screenFrame() const override;
    void center() override;
    TextFieldFocus focusFirstTextField() override;
    bool buttonHasFocus() const override;

    // The Qt window once it exists (it is made on the first show).
    QQuickWindow *quickWindow() const;
    bool isTranslucent() const { return m_translucent; }
    // Whether the QML content loaded; its errors are in the debug log.
    bool hasContent() const { return m_hasContent; }

private:
    void ensureWindow();
    // The window's first frame on screen after a show, `ms` after the show was asked for.
    void mapped(double ms);
    void applyShape();
    void applyFrame(const QRect &frame);

    Kind m_kind;
    QUrl m_source;
    QPointer<QObject> m_model;
    QRect m_frame;
    QString m_name;
    int m_cornerRadius;
    QSize m_minimumSize;
    QSize m_maximumSize;
    bool m_translucent = false;
    bool m_hasContent = false;
    bool m_firstShow = false; // the show being timed built the content

    std::unique_ptr<WindowView> m_view;
    std::unique_ptr<QVariantAnimation> m_frameAnimation;
    std::unique_ptr<QVariantAnimation> m_opacityAnimation;
};

} // namespace quillmot
