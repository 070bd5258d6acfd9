#pragma once

#include "e2e/support/AccessibleTexts.h"
#include "support/VirtualClock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmot::test {

// Waits until the status panel of the process shows a notice titled `title` whose words hold each
// of `parts`, as a screen reader reads the panel. On failure the message is what the panel read
// last; `read`, when given, gets that either way (for what else the panel shows or not).
inline testing::AssertionResult statusPanelTells(
    qint64 pid, const QString &title, const QStringList &parts, int timeoutMs, QStringList *read = nullptr)
{
    QStringList last;
    const bool told = waitUntil(
        [&] {
            last = accessibleTexts(pid, QStringLiteral("Quillmot status"));
            const QString all = last.join(u'\n');
            return last.contains(title)
                && std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return all.contains(part); });
        },
        timeoutMs);
    if (read)
        *read = last;
    if (told)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the status panel reads: " << last.join(QStringLiteral(" | ")).toStdString();
}

} // namespace quillmot::test
