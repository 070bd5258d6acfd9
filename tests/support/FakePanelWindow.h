#pragma once

// A panel window without a display: it remembers where it was put and whether it shows.

#include "panels/PanelWindow.h"

#include <QRect>

#include <memory>
#include <optional>

namespace quillmot::test {

class FakePanelWindow final : public PanelWindow {
public:
    struct Record {
        bool visible = false;
        QRect frame;
        int shows = 0; // orderFrontRegardless calls while hidden
        std::optional<QRect> area = QRect(0, 0, 1280, 800);
    };

    // The record outlives the window, so a test still reads it after the panel is gone.
    explicit FakePanelWindow(std::shared_ptr<Record> record = std::make_shared<Record>())
        : m_record(std::move(record))
    {
        m_record->frame = QRect(0, 0, 352, 50);
    }

    bool isVisible() const override { return m_record->visible; }
    QRect frame() const override { return m_record->frame; }
    void setFrame(const QRect &frame) override { m_record->frame = frame; }
    void orderFrontRegardless() override
    {
        if (!m_record->visible)
            ++m_record->shows;
        m_record->visible = true;
    }
    void orderOut() override { m_record->visible = false; }
    void displayNow() override { }
    std::optional<QRect> placementArea() const override { return m_record->area; }

    Record &record() { return *m_record; }

private:
    std::shared_ptr<Record> m_record;
};

} // namespace quillmot::test
