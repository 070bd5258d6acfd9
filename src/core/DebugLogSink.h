#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QDateTime;

namespace quillmot {

// The single writer of the debug log file. Not thread-safe on its own: `DebugLogger` runs it
// on one worker thread. Tests drive it directly and synchronously.
class DebugLogSink {
public:
    using Now = std::function<QDateTime()>;

    static constexpr int maximumPendingLines = 200;
    static constexpr int maximumMessageLength = 600;
    // The file is rotated before it would grow past this size: it becomes the previous log and
    // the next line starts a new file.
    static constexpr qint64 defaultRotationBytes = 4 * 1024 * 1024;

    explicit DebugLogSink(Now now = {});

    // Points the log at "<folder>/logs/quillmot.log", rotating the file of the run before.
    void configure(const QString &logDirectory);
    // The folder below `logDirectory` that the log files are written in.
    static QString logsFolder(const QString &logDirectory);
    // Formats, masks and writes one message (or buffers it while no folder is known).
    void log(const QString &message);

    QString logFilePath() const { return m_logFilePath; }
    int pendingLineCount() const { return static_cast<int>(m_pending.size()); }

    // Line breaks, credentials and length, as written to the file.
    static QString sanitize(const QString &message);
    // Only the credentials masked ("sk-[REDACTED]", "Bearer [REDACTED]" …): for texts from outside
    // (a server's error message) that are stored or shown.
    static QString maskCredentials(const QString &text);

    void setRotationBytes(qint64 bytes) { m_rotationBytes = bytes; }

private:
    QString timestamp() const;
    void appendRaw(const QString &text);
    // "<log>" becomes "<previous>"; the previous one goes.
    static void rotate(const QString &logFile, const QString &previousLogFile);
    // The log file for appending, created when missing: a descriptor, or -1.
    int openLogFile();

    QString m_logFilePath;
    QString m_configuredRoot;
    std::deque<QString> m_pending;
    Now m_now;
    qint64 m_rotationBytes = defaultRotationBytes;
};

} // namespace quillmot
