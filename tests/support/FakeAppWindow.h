#pragma once

// An application window without a display, with the lifecycle of the real one on the clock it is
// given: built on show, let go `releaseDelay` after a close unless shown again. It remembers
// where it was put and how often it was built, shown and closed.

#include "core/Clock.h"
#include "ui/AppWindow.h"

#include <QRect>

#include <chrono>
#include <memory>

namespace quillmot::test {

class FakeAppWindow final : public AppWindow {
public:
    struct Record {
        bool visible = false;
        bool built = false;
        bool key = false;
        QRect frame = QRect(0, 0, 480, 360);
        int builds = 0;
        int shows = 0; // shows while hidden
        int closes = 0;
    };

    // The record outlives the window, so a test still reads it after the window is gone.
    explicit FakeAppWindow(Clock &clock, std::shared_ptr<Record> record = std::make_shared<Record>(),
        std::chrono::milliseconds releaseDelay = std::chrono::seconds(5))
        : m_clock(clock)
        , m_record(std::move(record))
        , m_releaseDelay(releaseDelay)
    {
    }
    ~FakeAppWindow() override { m_clock.cancel(m_releaseTimer); }

    void show() override
    {
        m_clock.cancel(m_releaseTimer);
        m_releaseTimer = 0;
        if (!m_record->built) {
            m_record->built = true;
            ++m_record->builds;
        }
        if (!m_record->visible)
            ++m_record->shows;
        m_record->visible = true;
        m_record->key = true;
    }
    void close() override
    {
        if (!m_record->visible)
            return;
        if (onWillClose)
            onWillClose();
        m_record->visible = false;
        m_record->key = false;
        ++m_record->closes;
        m_releaseTimer = m_clock.schedule(m_releaseDelay, [record = m_record] {
            if (!record->visible)
                record->built = false;
        });
        if (onClose)
            onClose();
    }
    bool isVisible() const override { return m_record->visible; }
    bool isBuilt() const override { return m_record->built; }
    bool isKeyWindow() const override { return m_record->key; }
    QRect frame() const override { return m_record->frame; }
    void setFrame(const QRect &frame) override { m_record->frame = frame; }

    // Escape as the user presses it: to the handler, when there is one.
    bool pressEscape()
    {
        if (!escapeHandler)
            return false;
        escapeHandler();
        return true;
    }

    // The user came back to the open window from another one.
    void becomeKey()
    {
        m_record->key = true;
        if (onBecameKey)
            onBecameKey();
    }

    // A frame drawn, as the real window reports one.
    void drawFrame()
    {
        if (onFrame)
            onFrame();
    }

    Record &record() { return *m_record; }

private:
    Clock &m_clock;
    std::shared_ptr<Record> m_record;
    std::chrono::milliseconds m_releaseDelay;
    Clock::TimerId m_releaseTimer = 0;
};

} // namespace quillmot::test
