#pragma once

// A panel window without a display: it remembers where it was put, whether it shows and whether
// it holds the keyboard.

#include "panels/PanelWindow.h"

#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillmot::test {

class FakePanelWindow final : public PanelWindow {
public:
    // Whether the panel takes the keyboard when asked (the helpers panel) or never (the status
    // panel).
    enum class Kind { nonActivating, keyCapable };

    struct Record {
        bool visible = false;
        bool key = false;
        QRect frame;
        int shows = 0; // orderFrontRegardless calls while hidden
        std::optional<QRect> area = QRect(0, 0, 1280, 800);
        QSize minimumSize;
        QSize maximumSize;
        double opacity = 1;
        int animatedFrames = 0; // frame changes asked to take time
        bool textFieldFocused = false;
        // Every screen's usable area when there are several; else `area` alone.
        std::optional<QList<QRect>> areas;
        int centred = 0; // center calls
        bool buttonFocused = false; // a button of the content holds the keyboard
        // The window manager gives the keyboard only when the test says (becomeKey), not when
        // asked.
        bool keyWhenTold = false;
        QList<HeldKey> deliveredKeys; // held keys delivered to the window, in order
        // Runs as the window appears: the work of a first show (its content built) that a test
        // lets take time.
        std::function<void()> whileAppearing;
    };

    // The record outlives the window, so a test still reads it after the panel is gone.
    explicit FakePanelWindow(
        std::shared_ptr<Record> record = std::make_shared<Record>(), Kind kind = Kind::nonActivating)
        : m_record(std::move(record))
        , m_kind(kind)
    {
        m_record->frame = QRect(0, 0, kind == Kind::keyCapable ? 670 : 352, kind == Kind::keyCapable ? 280 : 50);
    }

    bool isVisible() const override { return m_record->visible; }
    QRect frame() const override { return m_record->frame; }
    void setFrame(const QRect &frame) override
    {
        const bool resized = frame.size() != m_record->frame.size();
        m_record->frame = frame;
        if (onFrameChange)
            onFrameChange(resized);
    }
    void orderFrontRegardless() override
    {
        if (m_record->visible)
            return;
        if (m_record->whileAppearing)
            m_record->whileAppearing();
        if (mayTakeKeyboard && !mayTakeKeyboard())
            return;
        ++m_record->shows;
        m_record->visible = true;
    }
    void orderOut() override
    {
        m_record->visible = false;
        m_record->key = false;
        m_record->textFieldFocused = false;
    }
    void displayNow() override { }
    std::optional<QRect> placementArea() const override { return m_record->area; }

    void animateFrame(const QRect &frame, int durationMs) override
    {
        if (durationMs > 0)
            ++m_record->animatedFrames;
        setFrame(frame);
    }
    void setWindowOpacity(double opacity, int) override { m_record->opacity = opacity; }
    void setSizeLimits(const QSize &minimum, const QSize &maximum) override
    {
        m_record->minimumSize = minimum;
        m_record->maximumSize = maximum;
    }
    bool isKeyWindow() const override { return m_record->key; }
    void makeKey() override
    {
        if (m_kind == Kind::keyCapable && m_record->visible && !m_record->keyWhenTold
            && (!mayTakeKeyboard || mayTakeKeyboard()))
            becomeKey();
    }
    // The window reaches the screen (a busy desktop draws it long after it was shown).
    void becomeMapped()
    {
        if (onMapped)
            onMapped();
    }
    // The window manager gives the window the keyboard.
    void becomeKey()
    {
        if (std::exchange(m_record->key, true))
            return;
        if (onBecameKey)
            onBecameKey();
    }
    void deliverHeldKeys(const QList<HeldKey> &keys) override { m_record->deliveredKeys += keys; }
    QList<QRect> availableAreas() const override
    {
        if (m_record->areas)
            return *m_record->areas;
        return PanelWindow::availableAreas();
    }
    void center() override { ++m_record->centred; }
    TextFieldFocus focusFirstTextField() override
    {
        m_record->textFieldFocused = m_record->visible;
        return { true, m_record->visible, QStringLiteral("searchInput"), QString() };
    }

    bool buttonHasFocus() const override { return m_record->visible && m_record->buttonFocused; }

    Record &record() { return *m_record; }

private:
    std::shared_ptr<Record> m_record;
    Kind m_kind;
};

} // namespace quillmot::test
