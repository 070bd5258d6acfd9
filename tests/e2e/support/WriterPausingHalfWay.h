#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>

namespace quillmot::test {

// Another program writing a file in place, through the one open file: it truncates the file,
// writes the first half of `contents`, pauses, then writes the rest. It is a process of its own (the
// shell), so the test and the application go on during the pause.
class WriterPausingHalfWay {
public:
    WriterPausingHalfWay(QString path, QByteArray contents, std::chrono::milliseconds pause);
    // Ends it if it still runs.
    ~WriterPausingHalfWay();
    WriterPausingHalfWay(const WriterPausingHalfWay &) = delete;
    WriterPausingHalfWay &operator=(const WriterPausingHalfWay &) = delete;

    // Starts it; true once the first half is in the file (its pause has begun).
    bool start();
    // Until it has written the rest and ended; whether it did.
    bool waitUntilFinished(int timeoutMs = 10000);

private:
    QString m_path;
    QByteArray m_contents;
    std::chrono::milliseconds m_pause;
    QProcess m_process;
};

// What another program writes over `settings` (settings.json): the file as it is, with a status
// time of its own and whatever `change` does besides.
QByteArray settingsWithTheirStatusTime(
    const QString &settings, int dismissAfterSeconds, const std::function<void(QJsonObject &)> &change = {});
// The application ended as at a log-out (SIGTERM), `into` the other program's pause (`sinceHalf`
// started once the first half was written); it ends normally.
::testing::AssertionResult endedIntoThePause(
    QProcess &application, const QElapsedTimer &sinceHalf, std::chrono::milliseconds into);
// The other program's write stayed: settings.json has its status time, and nothing was set aside.
::testing::AssertionResult theirWriteStayed(const QString &settings, int dismissAfterSeconds);

} // namespace quillmot::test
