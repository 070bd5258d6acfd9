#pragma once

#include "core/DebugLogger.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "voice/VoiceRecoveryEntry.h"
#include "voice/VoiceRecoveryStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>

namespace quillmot::test {

inline QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// A temporary home with the debug log in it, a recovery folder and a clock that moves when told.
class VoiceTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        DebugLogger::configure(home.path() + QStringLiteral("/config"));
        QDir().mkpath(root());
    }
    // Lines still on their way to the log file would keep the temporary home from going.
    void TearDown() override { DebugLogger::flush(); }

    QString root() const { return home.path() + QStringLiteral("/voicerecoiver"); }
    VoiceRecoveryStore store() const { return VoiceRecoveryStore(root(), clock); }

    QString log() const
    {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(home.path() + QStringLiteral("/config/logs/quillmot.log")));
    }

    // A manifest in the recovery folder; its audio file is not written.
    VoiceRecoveryEntry entry(
        const QDateTime &endedAt, VoiceRecoveryStatus status = VoiceRecoveryStatus::pendingRetry) const
    {
        VoiceRecoveryEntry e;
        e.id = QUuid::createUuid();
        e.audioFileURL = QUrl::fromLocalFile(store().audioFilePath(e.id));
        e.createdAt = endedAt.addSecs(-10);
        e.setRecordingEndedAt(endedAt);
        e.status = status;
        return e;
    }

    mutable VirtualClock clock { utc("2026-03-05T14:07:09Z") };
};

} // namespace quillmot::test
