#pragma once

// When the binary under test wrote a line of its debug log: the benches of the real binary time
// its steps by the stamps the logger puts on each line as its thread writes it.

#include "e2e/support/ApplicationUnderTest.h"
#include "support/VirtualClock.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

namespace quillmot::bench {

struct AppLogLine {
    QDateTime at;
    QRegularExpressionMatch match;
};

// The `occurrence`-th line (1-based) matching `pattern` in the log of the latest start, with the
// pattern's captures; waits up to `timeoutMs` until it is written.
inline std::optional<AppLogLine> waitForAppLogLine(const quillmot::test::ApplicationUnderTest &app,
    const QRegularExpression &pattern, int occurrence, int timeoutMs = 10000)
{
    std::optional<AppLogLine> found;
    quillmot::test::waitUntil(
        [&] {
            const QString log = app.logSinceStart();
            QRegularExpressionMatchIterator lines = pattern.globalMatch(log);
            for (int i = 1; lines.hasNext(); ++i) {
                const QRegularExpressionMatch match = lines.next();
                if (i < occurrence)
                    continue;
                const qsizetype start = log.lastIndexOf(QLatin1Char('['), match.capturedStart());
                const qsizetype end = log.indexOf(QLatin1Char(']'), start);
                found = AppLogLine { QDateTime::fromString(log.mid(start + 1, end - start - 1), Qt::ISODateWithMs),
                    match };
                return true;
            }
            return false;
        },
        timeoutMs);
    return found;
}

} // namespace quillmot::bench
