#pragma once

#include <QString>

#include <exception>

namespace quillmot {

// The system's one logging facility. Every call returns at once: the message is handed to a
// worker thread that owns the log file (see DebugLogSink). Any thread may call it.
class DebugLogger {
public:
    static void configure(const QString &logDirectory);
    static void log(const QString &message);
    // "<context>: <error's description>".
    static void log(const std::exception &error, const QString &context);
    static void logError(const QString &description, const QString &context);

    // Blocks until everything handed over so far is written (used at exit and by tests).
    static void flush();
    // The current log file's path, once configured (waits for the worker).
    static QString logFilePath();
};

} // namespace quillmot
