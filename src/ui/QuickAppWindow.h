#pragma once

#include "core/Clock.h"
#include "ui/AppWindow.h"
#include "ui/WindowPlacement.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <memory>

class QQuickWindow;

namespace quillmot {

class WindowView;
class UserDefaults;

// An application window drawn by QML on the kit's engine (UiEngine). Nothing of it exists until
// its first show; a closed window is let go `releaseDelay` later unless shown again, and the next
// show builds it anew from the same model. It opens at the position it had when it last closed
// (kept under its autosave name), else centred on the screen, and always with its title bar and
// the whole of its frame on the screen: on a screen smaller than its content, the window takes
// the room there is and its content scrolls.
class QuickAppWindow final : public AppWindow {
public:
    struct Options {
        // A QML file whose root item declares `required property <Model> model`.
        QUrl source;
        QString title;
        QSize contentSize;
        // Fixed, the window has no maximise button either.
        bool fixedSize = false;
        // The least size the user can shrink a resizable window to; empty, no limit.
        QSize minimumSize;
        // On a screen narrower than the content's least width (its size where fixed, else
        // `minimumSize`): the content takes the window's width down to this width, and this height
        // at least, so that it scrolls up and down only. Empty: it keeps its least size and scrolls
        // both ways.
        QSize narrowLayoutSize;
        bool minimizable = true;
        // The settings key of the window's position; empty, the window always opens centred.
        QString autosaveName;
        std::chrono::milliseconds releaseDelay = std::chrono::seconds(5);
        // Further required properties of the root item, by name, beside `model`.
        QVariantMap properties;
    };

    // `model` stays the caller's; the window only points to it. `defaults` holds the remembered
    // positions (the standard store when unset).
    QuickAppWindow(Options options, QObject *model, Clock &clock = Clock::system(), UserDefaults *defaults = nullptr);
    ~QuickAppWindow() override;

    void show() override;
    void close() override;
    bool isVisible() const override;
    bool isBuilt() const override;
    bool isKeyWindow() const override;
    QRect frame() const override;
    void setFrame(const QRect &frame) override;

    // The Qt window while it exists, and whether its QML loaded (errors are in the debug log).
    QQuickWindow *quickWindow() const;
    bool hasContent() const { return m_hasContent; }
    // The settings key under which the position is kept.
    QString positionKey() const;

private:
    void build();
    void release();
    void rememberPosition();
    WindowPlacementRequest placementRequest() const;
    void applyPlacement(const WindowPlacement &placement);
    void placeAgainWithTheRealFrame();

    Options m_options;
    QPointer<QObject> m_model;
    Clock &m_clock;
    UserDefaults &m_defaults;
    std::unique_ptr<WindowView> m_view;
    QString m_name; // in the log
    bool m_hasContent = false;
    // What the window was placed from, the window manager's frame guessed.
    WindowPlacementRequest m_placed;
    Clock::TimerId m_releaseTimer = 0;
    // The window that had the keyboard before ours took it (an X11 window id), to give it back.
    unsigned long m_focusBefore = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
