/*
 * Runs key checks so that only the latest one delivers its answer. Each start takes the next
 * number from a shared counter, and the running task compares that number with the counter once
 * the tester has replied.
 */
#include "openai/OpenAIAPIKeyCheck.h"

#include "core/CancellableTask.h"

namespace quillmot {

OpenAIAPIKeyCheck::OpenAIAPIKeyCheck(std::shared_ptr<OpenAIAPIKeyTesting> tester)
    : m_tester(std::move(tester))
{
}

quint64 OpenAIAPIKeyCheck::start(QString key, QObject *receiver, Answer answer, std::function<void()> stale)
{
    if (!m_tester)
        return 0;
    const quint64 number = ++*m_latest;
    QPointer<QObject> guard(receiver);
    CancellableTask::start(
        [tester = m_tester, latest = m_latest, key = std::move(key), guard, number, answer = std::move(answer),
            stale = std::move(stale)](CancellationToken) -> QCoro::Task<void> {
            const OpenAIAPIKeyTestResult result = co_await tester->testAPIKey(key);
            // Tested before staleness: with the receiver gone, neither callback runs.
            if (!guard)
                co_return;
            // If checks 1 and 2 are started, the reply to 1 finds the counter at 2 and goes to
            // `stale`.
            if (*latest != number) {
                if (stale)
                    stale();
                co_return;
            }
            answer(result);
        });
    return number;
}

} // namespace quillmot
