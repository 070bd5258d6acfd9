#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quillmot {

// Base of the system's errors: a value with an English message meant for the user and the log.
class Error : public std::exception {
public:
    explicit Error(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Work stopped because it was cancelled. Kept apart from failures and time-outs on purpose:
// a cancelled run is recorded as cancelled, never as an error.
class CancellationError : public Error {
public:
    CancellationError()
        : Error(QStringLiteral("The operation was cancelled."))
    {
    }
};

// The message of any exception, for the status panel and the debug log.
QString describeError(const std::exception_ptr &error);
bool isCancellation(const std::exception_ptr &error);

} // namespace quillmot
