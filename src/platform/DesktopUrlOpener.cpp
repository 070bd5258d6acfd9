#include "platform/DesktopUrlOpener.h"

#include "core/DebugLogger.h"

#include <QCoroProcess>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

namespace quillmot {

QCoro::Task<bool> openURLThroughDesktopOpener(QUrl url, std::chrono::milliseconds grace)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        co_return QDesktopServices::openUrl(url);
    // Deleting a QProcess kills its program, which may be the browser itself: the process object
    // lives until its program ends, however long that is.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({ url.toString(QUrl::FullyEncoded) });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const bool started = co_await qCoro(process).start(QIODevice::ReadOnly);
    if (!started) {
        DebugLogger::log(QStringLiteral("desktop opener: could not start %1: %2").arg(opener, process->errorString()));
        process->deleteLater();
        co_return false;
    }
    // Polled rather than awaited with a time-out: an awaited finished() left connected after the
    // time-out would resume a coroutine that is gone when the browser ends later. The loop lasts
    // at most `grace`, once per hand-off.
    QElapsedTimer waited;
    waited.start();
    while (process->state() != QProcess::NotRunning && waited.elapsed() < grace.count())
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (process->state() != QProcess::NotRunning) {
        DebugLogger::log(QStringLiteral("desktop opener: %1 still running after %2 ms, taken as opened")
                             .arg(opener)
                             .arg(grace.count()));
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return true;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!opened) {
        DebugLogger::log(QStringLiteral("desktop opener: %1 failed (%2 %3)")
                             .arg(opener,
                                 process->exitStatus() == QProcess::NormalExit ? QStringLiteral("exit code")
                                                                               : QStringLiteral("crashed, code"))
                             .arg(process->exitCode()));
    }
    process->deleteLater();
    co_return opened;
}

} // namespace quillmot
