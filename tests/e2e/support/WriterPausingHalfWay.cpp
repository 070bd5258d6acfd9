/*
 * Runs a shell that writes a file in two halves with a pause between, and checks how an
 * application ended during that pause treats the file. A test builds the new contents from the
 * current settings, starts the writer, ends the application part-way through the pause, lets the
 * writer finish and then looks at what is stored. The start returns only after the shell has
 * reported its first half, so a timer started right after it measures the pause closely.
 */
#include "e2e/support/WriterPausingHalfWay.h"

#include "platform_e2e/DesktopSupport.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <csignal>
#include <utility>

namespace quillmot::test {

WriterPausingHalfWay::WriterPausingHalfWay(QString path, QByteArray contents, std::chrono::milliseconds pause)
    : m_path(std::move(path))
    , m_contents(std::move(contents))
    , m_pause(pause)
{
}

WriterPausingHalfWay::~WriterPausingHalfWay()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The shell may still be in its pause; waiting after the kill lets it be gone before the
    // QProcess member is destroyed.
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool WriterPausingHalfWay::start()
{
    // With an odd size the second half is the longer one: 7 bytes split into 3 and 4.
    const QByteArray first = m_contents.left(m_contents.size() / 2);
    const QByteArray rest = m_contents.mid(first.size());
    // "half" on its output once the first half is written: the pause is timed by the writer itself.
    const QString script = QStringLiteral(
        R"(exec 3>"$1" && printf '%s' "$2" >&3 && echo half && sleep "$4" && printf '%s' "$3" >&3 && exec 3>&-)");
    // "writer" becomes $0, so the path is $1, the halves $2 and $3, and the pause $4 in seconds:
    // 1500 ms is passed as "1.500". As arguments, the contents need no shell quoting.
    m_process.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), script, QStringLiteral("writer"), m_path, QString::fromUtf8(first),
            QString::fromUtf8(rest), QString::number(double(m_pause.count()) / 1000.0, 'f', 3) });
    if (!m_process.waitForStarted(5000))
        return false;
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains("half") && waited.elapsed() < 5000) {
        // The output is gathered in slices of up to 100 ms, so a shell that ended early, for
        // instance because the file could not be opened, is noticed before the 5 s are over.
        if (m_process.waitForReadyRead(100))
            said += m_process.readAllStandardOutput();
        else if (m_process.state() == QProcess::NotRunning)
            return false;
    }
    return said.contains("half");
}

bool WriterPausingHalfWay::waitUntilFinished(int timeoutMs)
{
    // The script's steps are joined with &&, so a zero exit means both halves were written.
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
        && m_process.exitCode() == 0;
}

QByteArray settingsWithTheirStatusTime(
    const QString &settings, int dismissAfterSeconds, const std::function<void(QJsonObject &)> &change)
{
    QJsonObject theirs = QJsonDocument::fromJson(readFile(settings)).object();
    theirs.insert(QStringLiteral("statusAutoDismissSeconds"), dismissAfterSeconds);
    // Runs last, so it can also replace the status time just set.
    if (change)
        change(theirs);
    return QJsonDocument(theirs).toJson();
}

::testing::AssertionResult endedIntoThePause(
    QProcess &application, const QElapsedTimer &sinceHalf, std::chrono::milliseconds into)
{
    // Time already spent since the first half is taken off: 800 ms into the pause with 300 ms gone
    // waits 500 ms, and a moment already past waits 0.
    pump(int(std::max<qint64>(0, into.count() - sinceHalf.elapsed())));
    if (::kill(static_cast<pid_t>(application.processId()), SIGTERM) != 0)
        return ::testing::AssertionFailure() << "SIGTERM could not be sent";
    if (!application.waitForFinished(10000))
        return ::testing::AssertionFailure() << "the application did not end";
    // An application that SIGTERM kills outright counts as a crash here; it has to handle the
    // signal and exit by itself. The exit code is not looked at.
    if (application.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the application crashed";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult theirWriteStayed(const QString &settings, int dismissAfterSeconds)
{
    const QByteArray stored = readFile(settings);
    // A missing key or unreadable JSON gives 0, so an expected time other than 0 tells a lost
    // write apart.
    const int dismissAfter
        = QJsonDocument::fromJson(stored).object().value(QStringLiteral("statusAutoDismissSeconds")).toInt();
    if (dismissAfter != dismissAfterSeconds)
        return ::testing::AssertionFailure() << "their status time is not in settings.json: " << stored.toStdString();
    if (QFileInfo::exists(QFileInfo(settings).absolutePath() + QStringLiteral("/invalid.settings.json")))
        return ::testing::AssertionFailure() << "the other program's file was set aside";
    return ::testing::AssertionSuccess();
}

} // namespace quillmot::test
