/*
 * A source and its tokens share one state, holding the cancelled flag and the registered
 * callbacks. Cancelling sets the flag and runs the callbacks before it returns; later calls do
 * nothing.
 */
#include "core/Cancellation.h"

#include "core/Error.h"

namespace quillmot {

// This state belongs to no source, so cancel() never reaches a token made this way.
CancellationToken::CancellationToken()
    : m_state(std::make_shared<State>())
{
}

CancellationToken::CancellationToken(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw CancellationError();
}

CancellationToken::CallbackId CancellationToken::onCancel(std::function<void()> callback) const
{
    // Too late to register: the callback runs before this returns, and 0 stands for no
    // registration.
    if (m_state->cancelled) {
        callback();
        return 0;
    }
    const CallbackId id = ++m_state->nextId;
    m_state->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancellationToken::removeCallback(CallbackId id) const
{
    m_state->callbacks.erase(id);
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<CancellationToken::State>())
{
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

bool CancellationSource::isCancelled() const
{
    return m_state->cancelled;
}

void CancellationSource::cancel()
{
    if (m_state->cancelled)
        return;
    // Set before the callbacks run, so one registered meanwhile is called at once instead of being
    // stored and missed.
    m_state->cancelled = true;
    // Taken out first: a callback may register or remove others while we run them.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    for (auto &[id, callback] : callbacks)
        callback();
}

} // namespace quillmot
