/*
 * Keeps hot key registrations in memory and delivers events when a test calls send(). The list and
 * the handle given to the caller share each entry: destroying the handle only marks it inactive,
 * so the history stays readable. A press on a holding registration also prepares a keyboard hold,
 * which the handler can take while it runs.
 */
#include "support/platform/FakeHotKeyCenter.h"

#include <utility>

namespace quillmot::test {
namespace {

    class FakeRegistration final : public HotKeyCenter::Registration {
    public:
        explicit FakeRegistration(std::shared_ptr<FakeHotKeyCenter::Entry> entry)
            : m_entry(std::move(entry))
        {
        }
        ~FakeRegistration() override { m_entry->active = false; }

    private:
        std::shared_ptr<FakeHotKeyCenter::Entry> m_entry;
    };

} // namespace

int FakeHotKeyCenter::installEventSource()
{
    ++installCalls;
    return installStatus;
}

std::unique_ptr<HotKeyCenter::Registration> FakeHotKeyCenter::registerHotKey(
    quint32 keyCode, quint32 carbonModifiers, bool holdsKeyboard, EventHandler onEvent, int &status)
{
    // The scripted refusal comes first, so it wins over the duplicate check below.
    if (refused && refused->first == keyCode && refused->second == carbonModifiers) {
        status = refusedStatus;
        return nullptr;
    }
    for (const auto &entry : std::as_const(m_entries)) {
        // Released entries do not count, so a combination can be registered again once its handle
        // is gone.
        if (entry->active && entry->keyCode == keyCode && entry->modifiers == carbonModifiers) {
            status = statusAlreadyRegistered;
            return nullptr;
        }
    }
    status = 0;
    auto entry = std::make_shared<Entry>(Entry { keyCode, carbonModifiers, std::move(onEvent), true, holdsKeyboard });
    m_entries.append(entry);
    return std::make_unique<FakeRegistration>(entry);
}

QList<std::shared_ptr<FakeHotKeyCenter::Entry>> FakeHotKeyCenter::activeEntries() const
{
    QList<std::shared_ptr<Entry>> result;
    for (const auto &entry : m_entries) {
        if (entry->active)
            result.append(entry);
    }
    return result;
}

bool FakeHotKeyCenter::send(quint32 keyCode, quint32 modifiers, HotKeyEventKind kind)
{
    for (const auto &entry : m_entries) {
        if (entry->active && entry->keyCode == keyCode && entry->modifiers == modifiers) {
            if (kind == HotKeyEventKind::pressed && entry->holdsKeyboard) {
                lastHold = std::make_shared<FakeKeyboardHold::State>();
                // The keys go to this hold alone; the next one starts empty unless the test sets
                // them again.
                lastHold->keys = std::exchange(nextHeldKeys, {});
                m_pendingHold = std::make_unique<FakeKeyboardHold>(lastHold);
            }
            // A copy, so the call does not depend on the entry or the list staying unchanged while
            // the handler registers or releases keys.
            const auto handler = entry->onEvent;
            handler(kind);
            // takeKeyboardHold() moves the pointer out, so this does nothing to a hold the handler
            // took.
            m_pendingHold.reset(); // not taken: let go
            return true;
        }
    }
    return false;
}

} // namespace quillmot::test
