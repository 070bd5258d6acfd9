#pragma once

#include "platform/ApplicationActivation.h"
#include "system/CaptureRegionSelection.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace quillmot {

class CaptureRegionOverlayWindow;
class ScreenCapture;

// The region overlay: one frameless window above everything on every screen, each showing a
// dimmed still of its screen and a hint bar. The user drags a rectangle with the left button,
// holds Space to move it, and presses Escape to cancel. A rectangle of at least 8 x 8 points ends
// the overlay and goes to `onSelect`, in global coordinates with its screen's still; Escape, or
// a change of the screens while the overlay is up, ends it with `onCancel`.
//
// The owner keeps the controller until a callback has run; the callbacks run after the windows
// are gone and the activation policy is back, and may drop the controller. Main thread only.
class CaptureRegionController final : public QObject {
    Q_OBJECT

public:
    using SelectHandler = std::function<void(const CaptureRegionSelection &)>;
    using CancelHandler = std::function<void()>;

    // How long after the windows show the keyboard and pointer grabs are taken, and how long a
    // grab that another program holds is asked for again.
    static constexpr int grabDelayMs = 50;
    static constexpr int grabRetryMs = 50;
    static constexpr int grabAttempts = 40;

    CaptureRegionController(ScreenCapture &screenCapture, ApplicationActivation &activation, SelectHandler onSelect,
        CancelHandler onCancel);
    // A controller dropped while its overlay shows takes the overlay down (without a callback),
    // so no grab outlives it.
    ~CaptureRegionController() override;

    // Takes the keyboard now, for the overlay that begins a moment later (once the panel that asked
    // for it has left the screen): keys typed meanwhile go nowhere, not to the application behind.
    // The overlay's own grab replaces the hold; a controller that ends or is dropped before that
    // lets it go.
    void holdKeyboard();
    // Takes a still of every screen, then shows the overlay on each. Does nothing while the
    // overlay shows; a finished controller can begin again. Throws ScreenCaptureError, before
    // anything is shown, when a screen cannot be read or there is none.
    void begin();
    // Ends the overlay once and calls one callback: `onSelect` with a selection, `onCancel`
    // without. Later calls do nothing until the next begin().
    void finish(std::optional<CaptureRegionSelection> selection);

    // One window per screen, in the order of the screen list, while the overlay shows; empty
    // otherwise. A non-empty list means a region selection is on screen.
    QList<QWidget *> overlayWindows() const;
    bool didFinish() const { return m_didFinish; }

private:
    friend class CaptureRegionOverlayWindow;

    // Points in the display's device pixels.
    void handleMouseDown(CaptureRegionOverlayWindow *receiver, QPointF devicePoint);
    void handleMouseDragged(QPointF devicePoint);
    void handleMouseUp();
    void handleSpaceKeyEvent(bool isPressed);
    void updateCursors();

    CaptureRegionOverlayWindow *overlayAt(QPointF devicePoint) const;
    CaptureRegionOverlayWindow *targetWindowForCursor() const;
    void focusOverlayWindowForCurrentMouseLocation();
    void installGrabs();
    void releaseGrabs();
    // Ends a hold the overlay's grab has not replaced.
    void letKeyboardGo();
    void tearDown();
    void restoreActivationPolicyIfNeeded();

    ScreenCapture &m_screenCapture;
    ApplicationActivation &m_activation;
    SelectHandler m_onSelect;
    CancelHandler m_onCancel;
    std::vector<CaptureRegionOverlayWindow *> m_overlayWindows;
    bool m_didFinish = false;
    std::optional<ActivationPolicy> m_previousActivationPolicy;
    QPointer<CaptureRegionOverlayWindow> m_dragWindow;
    QPointer<CaptureRegionOverlayWindow> m_grabWindow;
    bool m_keyboardGrabbed = false;
    // The keyboard held before the overlay's windows could take it.
    bool m_keyboardHeld = false;
    bool m_pointerGrabbed = false;
    int m_grabAttemptsLeft = 0;
    QTimer m_grabTimer;
    std::vector<QMetaObject::Connection> m_screenConnections;
};

} // namespace quillmot
