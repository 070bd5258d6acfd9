#pragma once

#include "platform/HotKeyCenter.h"
#include "support/platform/FakeKeyboardHold.h"

#include <QList>

#include <memory>
#include <optional>
#include <utility>

namespace quillmot::test {

// Records registrations; a test refuses a combination and sends events by hand.
class FakeHotKeyCenter final : public HotKeyCenter {
public:
    struct Entry {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        EventHandler onEvent;
        bool active = true;
        bool holdsKeyboard = false;
    };

    int installEventSource() override;
    std::unique_ptr<Registration> registerHotKey(
        quint32 keyCode, quint32 carbonModifiers, bool holdsKeyboard, EventHandler onEvent, int &status) override;
    std::unique_ptr<KeyboardHold> takeKeyboardHold() override { return std::move(m_pendingHold); }

    // Every registration ever made, in order; `active` false once released.
    const QList<std::shared_ptr<Entry>> &entries() const { return m_entries; }
    QList<std::shared_ptr<Entry>> activeEntries() const;
    // Sends an event to the active registration of a combination; false when there is none. The
    // press of a holding registration takes a hold (`lastHold`) that its handler may keep.
    bool send(quint32 keyCode, quint32 modifiers, HotKeyEventKind kind);

    // The state of the hold the last holding press took; null before any.
    std::shared_ptr<FakeKeyboardHold::State> lastHold;
    // The keys the next hold hands over.
    QList<HeldKey> nextHeldKeys;

    int installStatus = 0;
    // A combination that is refused with `refusedStatus` (as when another program holds it).
    std::optional<std::pair<quint32, quint32>> refused;
    int refusedStatus = 10;
    int installCalls = 0;

private:
    QList<std::shared_ptr<Entry>> m_entries;
    std::unique_ptr<FakeKeyboardHold> m_pendingHold;
};

} // namespace quillmot::test
