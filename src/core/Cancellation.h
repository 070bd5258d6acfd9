#pragma once

#include <functional>
#include <map>
#include <memory>

namespace quillmot {

// Cancellation is cooperative. A `CancellationSource` belongs to whoever may cancel (the
// controller's task handle); the work receives the `CancellationToken` and checks it at each
// await point. Everything here is used on the main thread only.
class CancellationToken {
public:
    using CallbackId = int;

    // A token that is never cancelled.
    CancellationToken();

    bool isCancelled() const;
    // Throws `CancellationError` when cancelled.
    void throwIfCancelled() const;

    // Calls `callback` once when the token is cancelled (at once when it already is).
    // Callbacks must not resume work synchronously; the await helpers post their wake-ups.
    CallbackId onCancel(std::function<void()> callback) const;
    void removeCallback(CallbackId id) const;

private:
    friend class CancellationSource;
    struct State {
        bool cancelled = false;
        CallbackId nextId = 0;
        std::map<CallbackId, std::function<void()>> callbacks;
    };
    explicit CancellationToken(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

class CancellationSource {
public:
    CancellationSource();

    CancellationToken token() const;
    bool isCancelled() const;
    // Marks the token and runs its callbacks once; later calls do nothing.
    void cancel();

private:
    std::shared_ptr<CancellationToken::State> m_state;
};

} // namespace quillmot
