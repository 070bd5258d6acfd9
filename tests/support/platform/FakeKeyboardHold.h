#pragma once

#include "platform/KeyboardHold.h"

#include <QList>

#include <memory>
#include <utility>

namespace quillmot::test {

// A keyboard hold whose state outlives it, so that a test sees when and how it was let go.
class FakeKeyboardHold final : public KeyboardHold {
public:
    struct State {
        QList<HeldKey> keys; // what letGo() hands over
        int letGoCalls = 0;
        LateKeys late; // what letGo() was given for keys that come late
        bool held = true;
        bool droppedHeld = false; // destroyed while still held (its keys dropped)
        bool wentOn = false; // the person went on after the hold let the keyboard go
    };

    explicit FakeKeyboardHold(std::shared_ptr<State> state = std::make_shared<State>())
        : m_state(std::move(state))
    {
    }
    ~FakeKeyboardHold() override
    {
        if (m_state->held)
            m_state->droppedHeld = true;
        m_state->held = false;
    }

    QList<HeldKey> letGo(LateKeys late) override
    {
        ++m_state->letGoCalls;
        m_state->late = std::move(late);
        if (!m_state->held)
            return {};
        m_state->held = false;
        return m_state->keys;
    }
    bool isHeld() const override { return m_state->held; }
    bool personWentOn() const override { return m_state->wentOn; }

    const std::shared_ptr<State> &state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace quillmot::test
