#pragma once

#include "openai/OpenAIAPIKeyValidator.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quillmot {

// The key checks of one key field. Only the newest check may answer: a check that a newer one or
// `invalidate()` overtook finishes unheard, so a slow reply for a key the user has left can
// neither store that key nor touch the field. Main thread only.
class OpenAIAPIKeyCheck {
public:
    using Answer = std::function<void(const OpenAIAPIKeyTestResult &)>;

    explicit OpenAIAPIKeyCheck(std::shared_ptr<OpenAIAPIKeyTesting> tester);

    bool hasTester() const { return m_tester != nullptr; }
    // The number of the newest check (or invalidation); 0 before the first.
    quint64 latest() const { return *m_latest; }
    // Every check in flight becomes stale.
    void invalidate() { ++*m_latest; }
    // Tests `key` as given. `answer` runs on the main thread with the result, unless `receiver` is
    // gone by then or the check was overtaken; `stale` (optional) hears of an overtaken one.
    // Returns the check's number. Without a tester nothing starts and 0 is returned.
    quint64 start(QString key, QObject *receiver, Answer answer, std::function<void()> stale = {});

private:
    std::shared_ptr<OpenAIAPIKeyTesting> m_tester;
    // Shared with the checks in flight, which may outlive this object.
    std::shared_ptr<quint64> m_latest = std::make_shared<quint64>(0);
};

} // namespace quillmot
