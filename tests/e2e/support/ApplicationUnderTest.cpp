/*
 * Runs the real binary in a home the test prepared and follows it from outside, through its log
 * file, its windows and its stored history. The ApplicationUnderTest constructor writes the
 * settings, the helper and the key state first, so that they are on disk before start() launches
 * the process. start() also notes how the log looked beforehand, and logSinceStart() cuts the log
 * by that note. waitForLog() and waitUntilReady() poll that cut, so text left by an earlier launch
 * does not satisfy them.
 */
#include "ApplicationUnderTest.h"

#include "DesktopSupport.h"
#include "core/AppRuntimeMetadata.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/UserDefaults.h"
#include "storage/LogHistoryStore.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <iostream>

namespace quillmot::test {

// The folder follows the test process's own environment at the time of the call, so the test's
// home must be set up before this is used.
QString userDefaultsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf");
}

void sealKeyAndFinishOnboarding(const QString &configFolder)
{
    OpenAIAPIKeyStore(configFolder).saveAPIKey(QStringLiteral("sk-e2e-key"));
    UserDefaults defaults(userDefaultsFile());
    defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
    defaults.sync();
}

QJsonArray storedHistory(const QString &configFolder)
{
    QJsonArray entries;
    try {
        for (const RunHistoryEntry &entry : LogHistoryStore(configFolder).load())
            entries.append(entry.toJson());
    } catch (const std::exception &error) {
        // When load() throws, the array stays empty and the reason goes to standard error, so the
        // caller gets no exception.
        std::cerr << "the history could not be read: " << error.what() << '\n';
    }
    return entries;
}

void printLogTail(const QString &log, int lines)
{
    const QStringList all = log.split(QLatin1Char('\n'));
    // With 200 pieces and `lines` 50 the print starts at piece 150; with only 10 pieces max()
    // keeps the start at 0. A final line feed makes an empty last piece, which counts as one of
    // the lines.
    std::cerr << "--- the application's log, last lines ---\n"
              << all.mid(std::max(0, int(all.size()) - lines)).join(QLatin1Char('\n')).toStdString() << '\n';
}

void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(5000))
        return;
    // Still running until the kill is seen: a start right after would find it "already running".
    process.kill();
    process.waitForFinished(5000);
}

QString waitForSetupWizard(int timeoutMs)
{
    QString window;
    waitUntil(
        [&] {
            // Several windows may match, one id on each line; section() keeps the first.
            window = xdotoolOutput({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Quillmot Setup Wizard$") })
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        },
        timeoutMs);
    return window;
}

bool closeSetupWizard()
{
    const QString window = waitForSetupWizard();
    if (window.isEmpty())
        return false;
    // Keys go to the active window, so the wizard has to be active before Alt+F4 is sent.
    keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    keys({ QStringLiteral("key"), QStringLiteral("alt+F4") });
    // The inner wait gets 0 so that the outer 5 seconds alone set the limit.
    return waitUntil([] { return waitForSetupWizard(0).isEmpty(); }, 5000);
}

AppProcess::AppProcess(QString documents)
    : m_documents(std::move(documents))
{
}

AppProcess::~AppProcess()
{
    stop();
}

void AppProcess::start(const QUrl &server, const QString &executable)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMOT_OPENAI_BASE_URL"), server.toString());
    environment.insert(QStringLiteral("QUILLMOT_UPDATE_FEED_URL"), server.toString() + QStringLiteral("/feed"));
    if (!m_firstOnPath.isEmpty())
        environment.insert(
            QStringLiteral("PATH"), m_firstOnPath + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    m_process.setProcessEnvironment(environment);
    // Read before the launch: afterwards the new process could already have written lines, which
    // would then be taken for old ones.
    const QByteArray logBefore = readFile(configFolder() + QStringLiteral("/logs/quillmot.log"));
    m_logMark = logBefore.size();
    m_logHead = logBefore.left(logHeadBytes);
    m_process.start(executable.isEmpty() ? quillmotExecutable() : executable, {});
}

void AppProcess::stop()
{
    endProcess(m_process);
}

QString AppProcess::configFolder() const
{
    return m_documents + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName();
}

QString AppProcess::log() const
{
    return QString::fromUtf8(readFile(configFolder() + QStringLiteral("/logs/quillmot.log")));
}

QString AppProcess::logSinceStart() const
{
    // The application starts a new log file when it starts (the last one becomes the previous
    // log): a file that does not begin as the one seen before the start is all new, however long
    // it has grown since.
    const QByteArray all = readFile(configFolder() + QStringLiteral("/logs/quillmot.log"));
    // If the log had 5000 bytes before the start and now has 5600 with the same beginning, the
    // last 600 are returned. With another beginning, or no log before the start, the whole file
    // is.
    const bool sameFile = !m_logHead.isEmpty() && all.startsWith(m_logHead);
    return QString::fromUtf8(sameFile && all.size() >= m_logMark ? all.mid(m_logMark) : all);
}

bool AppProcess::waitForLog(const QString &text, int timeoutMs) const
{
    return waitUntil([&] { return logSinceStart().contains(text); }, timeoutMs);
}

ApplicationUnderTest::ApplicationUnderTest(QString documents, const QString &outputMode, Key key)
    : AppProcess(std::move(documents))
{
    const QString config = configFolder();
    writeFile(config + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true})");
    writeFile(config + QStringLiteral("/helpers/fix.md"), helperFile(outputMode));
    if (key != Key::firstStart)
        sealKeyAndFinishOnboarding(config);
    // This case also went through sealKeyAndFinishOnboarding() for its onboarding mark; only the
    // key is taken back here.
    if (key == Key::none)
        OpenAIAPIKeyStore(config).saveAPIKey(std::nullopt);
}

// The name and the hotkey here must agree with the registration text waitUntilReady() looks for:
// `command + shift + g` shows up there as Super+Shift+G.
QByteArray ApplicationUnderTest::helperFile(const QString &outputMode)
{
    return QStringLiteral("---\nname: Fix\nsource: selectedText\nworkflow: transform\nkind: custom\nhotkeyMode: press\n"
                          "order: 0\nsymbolName: sparkles\naccent: blue\noutputMode: %1\n"
                          "pressHotkey: command + shift + g\n---\nCorrect the spelling of the text.\n")
        .arg(outputMode)
        .toUtf8();
}

bool ApplicationUnderTest::waitUntilReady(int timeoutMs, const QString &title)
{
    // The two waits add up: as much as 10 seconds for the process to start, then `timeoutMs` for
    // the log. A failed start returns false without polling.
    return process().waitForStarted(10000)
        && waitUntil(
            [&] {
                const QString text = logSinceStart();
                return text.contains(QStringLiteral("registrations=helper:Fix=Super+Shift+G"))
                    && text.contains(QStringLiteral("title=") + title);
            },
            timeoutMs);
}

} // namespace quillmot::test
