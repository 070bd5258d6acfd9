#pragma once

#include "storage/RunHistoryEntry.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QUuid>

#include <sys/resource.h>

#include <csignal>
#include <ostream>

namespace quillmot {

// Readable failure messages: the entry as compact JSON.
inline void PrintTo(const RunHistoryEntry &entry, std::ostream *out)
{
    *out << QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace quillmot

namespace quillmot::test {

// "2026-03-05T14:07:09Z" and the like; fails loudly on a typo in a test.
inline QDateTime utc(const char *iso)
{
    QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    EXPECT_TRUE(date.isValid()) << iso;
    return date.toUTC();
}

// A completed transform run with the required fields filled in.
inline RunHistoryEntry makeEntry(const QDateTime &createdAt, const QString &input = QStringLiteral("some input"))
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = createdAt;
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::completed;
    entry.helperName = QStringLiteral("Rewrite");
    entry.sourceLabel = QStringLiteral("Selected Text");
    entry.inputText = input;
    entry.prompt = QStringLiteral("Rewrite this.");
    entry.outputText = QStringLiteral("rewritten");
    return entry;
}

// The bytes of a file of tests/storage/fixtures (also seeds of the readers' fuzzing corpus).
inline QByteArray storageFixture(const char *name)
{
    QFile file(testSourcePath(QStringLiteral("tests/storage/fixtures/")) + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Makes every write to a regular file beyond `bytes` fail (EFBIG) while it lives: a real write
// failure that works even when the tests run as root, where permissions do not stop writes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved {};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace quillmot::test
