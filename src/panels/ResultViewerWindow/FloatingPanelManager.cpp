/*
 * Shows results in a separate viewer process and exchanges messages with it, one per line, over
 * its standard input and output. showResultFile() gets a process from ensureHost(), gives the
 * viewer an id and sends it an open command; answers pass through readHostOutput() to
 * handleHostEvent(). When the last viewer has closed, the process is retired by closing its input,
 * and hostFinished() clears up once it has ended. A retired process may still be running while a
 * newer one serves, so m_hosts can hold several, the current one last. Callbacks can reopen files
 * or destroy the manager, which the order of steps allows for.
 */
#include "panels/ResultViewerWindow/FloatingPanelManager.h"

#include "BuildPaths.h" // generated into the build folder

#include "core/DebugLogger.h"
#include "panels/ResultViewerWindow/ResultViewerProtocol.h"
#include "platform/Pasteboard.h"
#include "platform/SystemColorScheme.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace quillmot {

namespace Protocol = ResultViewerProtocol;

// One viewer process with the state tied to it. It stays in m_hosts until hostFinished() removes
// it, also while it is retiring.
struct FloatingPanelManager::Host {
    // Deleted later, not at once: hostFinished() drops the host inside a slot of this very
    // process, which must not be destroyed while it is still emitting.
    std::unique_ptr<QProcess, void (*)(QProcess *)> process { nullptr, [](QProcess *p) { p->deleteLater(); } };
    // Stays 0 until the process has started; hostFinished() reads 0 as a failed start.
    qint64 processIdentifier = 0;
    // Kept between reads, because one read can end in the middle of a line.
    QByteArray buffer;
    // Ids from the open command until the viewer's closed event or the end of the process; while
    // there are some, the host is not retired.
    QSet<int> viewers;
    // Its write channel is closed: it ends once its windows are closed.
    bool retiring = false;
    // Callbacks waiting for their result, by request id. Those still waiting when the process ends
    // are called with undefined.
    QHash<int, std::function<void(const QJsonValue &)>> evaluations;
    QHash<int, QElapsedTimer> openedAt;
    // Ends a prepared process that no viewer came to.
    QTimer idleTimer;
};

namespace {

const QString viewerExecutableName = QStringLiteral("quillmot-result-viewer");

// A field that is absent or not a string reads as an empty string, so callers get no sign of the
// difference.
QString fieldString(const QJsonObject &fields, const QString &name)
{
    return fields.value(name).toString();
}

} // namespace

// Fills in the desktop's own service wherever the caller gave none. m_services holds plain
// pointers, so a pasteboard or settings object passed in must outlive this manager; a pasteboard
// made here is owned by m_ownPasteboard.
FloatingPanelManager::FloatingPanelManager(CopySuccessHandler onCopySuccess,
    AppearanceProvider appearancePreferenceProvider, ContinueHandler onContinueInChatGPT, FailureHandler onFailure,
    Services services)
    : m_onCopySuccess(std::move(onCopySuccess))
    , m_appearancePreferenceProvider(std::move(appearancePreferenceProvider))
    , m_onContinueInChatGPT(std::move(onContinueInChatGPT))
    , m_onFailure(std::move(onFailure))
    , m_services(std::move(services))
{
    if (!m_services.pasteboard) {
        m_ownPasteboard = x11::createPasteboard();
        m_services.pasteboard = m_ownPasteboard.get();
    }
    if (!m_services.defaults)
        m_services.defaults = &UserDefaults::standard();
    if (!m_services.openURL)
        m_services.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!m_services.systemPrefersDark)
        m_services.systemPrefersDark = [] { return SystemColorScheme::prefersDark(); };
    if (m_services.viewerExecutable.isEmpty())
        m_services.viewerExecutable = defaultViewerExecutable();
}

FloatingPanelManager::FloatingPanelManager(CopySuccessHandler onCopySuccess,
    AppearanceProvider appearancePreferenceProvider, ContinueHandler onContinueInChatGPT, FailureHandler onFailure)
    : FloatingPanelManager(std::move(onCopySuccess), std::move(appearancePreferenceProvider),
        std::move(onContinueInChatGPT), std::move(onFailure), Services())
{
}

FloatingPanelManager::~FloatingPanelManager()
{
    // The viewer process writes pending edits when its input ends; give it the time to.
    for (const auto &host : m_hosts) {
        QProcess *process = host->process.get();
        // Disconnected first: waitForFinished() emits finished, whose slot would remove the host
        // from m_hosts in the middle of this loop.
        disconnect(process, nullptr, this, nullptr);
        if (process->state() == QProcess::NotRunning)
            continue;
        process->closeWriteChannel();
        // Blocks the calling thread. The hosts are waited for one after another, and one that does
        // not respond can take about six seconds: five for its own end and one after the kill.
        if (!process->waitForFinished(5000)) {
            DebugLogger::log(QStringLiteral("Result viewer process did not end in time; stopping it"));
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

QString FloatingPanelManager::defaultViewerExecutable()
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + viewerExecutableName;
    // The program beside this one is preferred if it can be run. Without a build path the same
    // location is returned even if nothing is there; the start then fails and hostFinished()
    // reports it.
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef QUILLMOT_BUILD_VIEWER_EXECUTABLE
    // Test and benchmark programs live in sub-folders of the build.
    return QStringLiteral(QUILLMOT_BUILD_VIEWER_EXECUTABLE);
#else
    return beside;
#endif
}

QString FloatingPanelManager::themeMode(AppAppearancePreference preference) const
{
    return toString(preference);
}

bool FloatingPanelManager::systemPrefersDark() const
{
    return m_services.systemPrefersDark && m_services.systemPrefersDark();
}

// Returns the process new viewers go to, starting one if needed. Looking at the last host is
// enough: a new one is appended only after the last has retired or stopped, so those before it
// take no more viewers.
FloatingPanelManager::Host *FloatingPanelManager::ensureHost()
{
    if (!m_hosts.empty()) {
        Host *current = m_hosts.back().get();
        if (!current->retiring && current->process->state() != QProcess::NotRunning)
            return current;
    }

    auto host = std::make_unique<Host>();
    host->process.reset(new QProcess);
    QProcess *process = host->process.get();
    QStringList arguments = m_services.viewerArguments;
    // Given once, as the process starts; a later change of the system's scheme does not alter this
    // argument.
    if (systemPrefersDark())
        arguments << QStringLiteral("--system-prefers-dark");
    process->setProgram(m_services.viewerExecutable);
    process->setArguments(arguments);
    // Its diagnostics go where ours go; its messages come on standard output.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The viewer ends with us, however we end (a crash, a kill -9) and whatever its web engine is
    // busy with: the kernel kills it when we go. Should we be gone before this runs, it ends at once.
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, where just async-signal-safe calls are allowed, so
    // it does no more than these system calls. The parent's id is taken beforehand and copied in,
    // because a child whose parent is gone would see another one. Linux ties the signal to the
    // thread that forked, so the process has to be started from a thread that lives as long as the
    // program.
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });

    // The slots capture the process and look its host up in m_hosts, so a signal for a host
    // already removed finds nothing and does nothing.
    connect(process, &QProcess::started, this, [this, process] {
        for (const auto &candidate : m_hosts) {
            if (candidate->process.get() == process)
                candidate->processIdentifier = process->processId();
        }
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        for (const auto &candidate : m_hosts) {
            if (candidate->process.get() == process) {
                readHostOutput(candidate.get());
                return;
            }
        }
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        for (const auto &candidate : m_hosts) {
            if (candidate->process.get() == process) {
                // hostFinished() erases from m_hosts, which invalidates this loop's iterator; the
                // return right after it is required.
                hostFinished(candidate.get(),
                    status == QProcess::CrashExit ? QStringLiteral("it stopped unexpectedly")
                                                  : QStringLiteral("it ended with status %1").arg(exitCode));
                return;
            }
        }
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A process that fails to start emits no finished signal, so this case ends the host here.
        // A crash emits both signals and is left to the slot above, so it is not handled twice.
        if (error != QProcess::FailedToStart)
            return;
        for (const auto &candidate : m_hosts) {
            if (candidate->process.get() == process) {
                hostFinished(candidate.get(), QStringLiteral("it could not start: ") + process->errorString());
                return;
            }
        }
    });

    Host *started = host.get();
    // Added before start(), because the slots above find their host through this list.
    m_hosts.push_back(std::move(host));
    DebugLogger::log(QStringLiteral("Starting the result viewer process: ") + m_services.viewerExecutable);
    process->start();
    return started;
}

void FloatingPanelManager::send(Host *host, const QString &type, const QJsonObject &fields)
{
    // Messages to a host that takes no more input are dropped without notice. A process still
    // starting passes this check, and QProcess buffers what is written to it, so callers need not
    // wait for the start.
    if (host->retiring || host->process->state() == QProcess::NotRunning)
        return;
    host->process->write(Protocol::encode(type, fields));
}

void FloatingPanelManager::showResultFile(const QUrl &fileURL)
{
    const AppAppearancePreference preference
        = m_appearancePreferenceProvider ? m_appearancePreferenceProvider() : AppAppearancePreference::system;
    // Checked before ensureHost(), so a URL that is not a local file starts no process.
    if (!fileURL.isLocalFile()) {
        const QString detail = fileURL.toDisplayString() + QStringLiteral(" is not a file on this computer.");
        DebugLogger::log(QStringLiteral("Could not open the result: ") + detail);
        if (m_onFailure)
            m_onFailure(QStringLiteral("Could not open the result"), detail);
        return;
    }
    Host *host = ensureHost();
    // The process now has a viewer, so the countdown from prepare() must not run on.
    host->idleTimer.stop();
    // One counter serves all hosts, so an id names one viewer whichever process it lives in.
    const int id = ++m_nextViewerID;
    host->viewers.insert(id);
    host->openedAt[id].start();
    // This list spans the hosts, while host->viewers belongs to one of them; the closed event
    // takes the id out of both.
    m_controllers.append(OpenViewer { id, fileURL });
    // Without a stored width the viewer is sent 0.
    const std::optional<double> storedWidth = m_services.defaults->number(storedWidthKey);
    send(host, Protocol::command::open,
        QJsonObject {
            { QStringLiteral("id"), id },
            { QStringLiteral("path"), fileURL.toLocalFile() },
            { QStringLiteral("theme"), themeMode(preference) },
            { QStringLiteral("storedWidth"), storedWidth.value_or(0) },
            // Lets the viewer log each step's time since this call.
            { QStringLiteral("requestedAt"), double(QDateTime::currentMSecsSinceEpoch()) },
        });
    DebugLogger::log(QStringLiteral("Result viewer opening: path=") + fileURL.toLocalFile());
}

// Starts the process ahead of need, so that a following showResultFile() finds it running. If no
// viewer comes within a minute, it is retired again.
void FloatingPanelManager::prepare()
{
    Host *host = ensureHost();
    if (!host->viewers.isEmpty())
        return;
    host->idleTimer.setSingleShot(true);
    host->idleTimer.setInterval(std::chrono::minutes(1));
    // The timer may still be connected from an earlier call, and a second connection would run the
    // slot twice. The timer is part of the host, so the captured pointer does not outlive what it
    // points to.
    disconnect(&host->idleTimer, nullptr, this, nullptr);
    connect(&host->idleTimer, &QTimer::timeout, this, [this, host] { retireHostIfIdle(host); });
    // Starting a running timer restarts it, so a repeated prepare() gives the process a full
    // minute again.
    host->idleTimer.start();
}

void FloatingPanelManager::setAppearancePreference(AppAppearancePreference preference)
{
    for (const auto &host : m_hosts)
        send(host.get(), Protocol::command::appearance,
            QJsonObject { { QStringLiteral("theme"), themeMode(preference) } });
}

// Just asks: the ids stay in the lists until each viewer's closed event arrives, or its process
// ends.
void FloatingPanelManager::closeAll()
{
    for (const auto &host : m_hosts) {
        for (const int id : std::as_const(host->viewers))
            send(host.get(), Protocol::command::close, QJsonObject { { QStringLiteral("id"), id } });
    }
}

void FloatingPanelManager::closeViewer(int id)
{
    for (const auto &host : m_hosts) {
        if (host->viewers.contains(id))
            send(host.get(), Protocol::command::close, QJsonObject { { QStringLiteral("id"), id } });
    }
}

void FloatingPanelManager::evaluateInViewer(int id, const QString &script, std::function<void(const QJsonValue &)> done)
{
    for (const auto &host : m_hosts) {
        if (!host->viewers.contains(id))
            continue;
        const int requestID = ++m_nextRequestID;
        // Moved from only on this path, which returns; if no host has the viewer, done is still
        // intact after the loop and is called at once with undefined. It is stored before sending
        // so that the answer finds it.
        host->evaluations.insert(requestID, std::move(done));
        send(host.get(), Protocol::command::evaluate,
            QJsonObject {
                { QStringLiteral("id"), id },
                { QStringLiteral("requestId"), requestID },
                { QStringLiteral("script"), script },
            });
        return;
    }
    if (done)
        done(QJsonValue(QJsonValue::Undefined));
}

QList<qint64> FloatingPanelManager::viewerProcessIdentifiers() const
{
    QList<qint64> identifiers;
    for (const auto &host : m_hosts) {
        // Leaves out a process that has no id yet, but includes one that is retiring and still
        // running.
        if (host->process->state() != QProcess::NotRunning && host->processIdentifier > 0)
            identifiers.append(host->processIdentifier);
    }
    return identifiers;
}

void FloatingPanelManager::readHostOutput(Host *host)
{
    host->buffer += host->process->readAllStandardOutput();
    for (const QByteArray &line : Protocol::takeLines(host->buffer)) {
        if (line.trimmed().isEmpty())
            continue;
        const auto decoded = Protocol::decode(line);
        // decode() yields either an error text or a message. An unreadable line is logged and
        // skipped, and the lines after it are still handled.
        if (const QString *error = std::get_if<QString>(&decoded)) {
            DebugLogger::log(QStringLiteral("Result viewer sent an unreadable message: ") + *error);
            continue;
        }
        const Protocol::Message &message = std::get<Protocol::Message>(decoded);
        // A handler may end this manager's hosts (a hand-off that reopens); look the host up again.
        std::weak_ptr<char> alive = m_alive;
        handleHostEvent(host, message.type, message.fields);
        // Expired means the manager was destroyed inside the handler, and the host with it;
        // nothing of either may be touched from here on.
        if (alive.expired())
            return;
    }
}

void FloatingPanelManager::handleHostEvent(Host *host, const QString &type, const QJsonObject &fields)
{
    const int id = fields.value(QStringLiteral("id")).toInt();
    if (type == Protocol::event::log) {
        DebugLogger::log(fieldString(fields, QStringLiteral("message")));
    } else if (type == Protocol::event::shown) {
        // -1 stands for an id with no start time, such as a viewer already closed.
        const qint64 elapsed = host->openedAt.contains(id) ? host->openedAt.value(id).elapsed() : -1;
        DebugLogger::log(QStringLiteral("perf: result viewer shown durationMs=%1").arg(elapsed));
        emit viewerShown(id, elapsed);
    } else if (type == Protocol::event::copy) {
        const QString text = fieldString(fields, QStringLiteral("text"));
        if (m_services.pasteboard->writeString(text)) {
            if (m_onCopySuccess)
                m_onCopySuccess(fieldString(fields, QStringLiteral("confirmation")));
        } else {
            DebugLogger::log(QStringLiteral("Result viewer copy failed: the clipboard did not take the text"));
            if (m_onFailure)
                m_onFailure(QStringLiteral("Could not copy"), QStringLiteral("The clipboard did not take the text."));
        }
    } else if (type == Protocol::event::htmlSaved) {
        if (m_onCopySuccess)
            m_onCopySuccess(QStringLiteral("HTML saved"));
    } else if (type == Protocol::event::continueInChat) {
        const QUrl fileURL = QUrl::fromLocalFile(fieldString(fields, QStringLiteral("path")));
        const QString markdown = fieldString(fields, QStringLiteral("markdown"));
        std::weak_ptr<char> alive = m_alive;
        // Keeps retireHostIfIdle() from ending the process while the hand-off is undecided, even
        // if the viewer closes meanwhile. On failure the file can then reopen in the process that
        // is still running.
        ++m_pendingHandoffs;
        // Has to be called once per hand-off, since each call lowers the counter. It may come
        // late, after the manager is gone, which the weak pointer detects.
        auto done = [this, alive, fileURL](bool opened) {
            if (alive.expired())
                return;
            --m_pendingHandoffs;
            if (!opened) {
                showResultFile(fileURL);
                return;
            }
            // Catches up on a retirement held back before: a closed event that came with the
            // counter at 1 did nothing, and now at 0 the idle process can end.
            if (!m_hosts.empty())
                retireHostIfIdle(m_hosts.back().get());
        };
        if (m_onContinueInChatGPT)
            m_onContinueInChatGPT(markdown, done);
        else
            done(false);
    } else if (type == Protocol::event::openURL) {
        // Strict mode rejects a malformed address instead of repairing it. Schemes other than http
        // and https, such as file, are ignored without a message.
        const QUrl url(fieldString(fields, QStringLiteral("url")), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
            return;
        if (!m_services.openURL(url)) {
            DebugLogger::log(QStringLiteral("Could not open link from result viewer: ") + url.toString());
            if (m_onFailure)
                m_onFailure(QStringLiteral("Could not open the link"), url.toDisplayString());
        }
    } else if (type == Protocol::event::storeWidth) {
        // An absent or non-numeric width becomes -1 and fails the check below: 319 is ignored, 320
        // is stored.
        const double width = fields.value(QStringLiteral("width")).toDouble(-1);
        if (std::isfinite(width) && width >= 320)
            m_services.defaults->setNumber(storedWidthKey, width);
    } else if (type == Protocol::event::failure) {
        const QString title = fieldString(fields, QStringLiteral("title"));
        const QString detail = fieldString(fields, QStringLiteral("detail"));
        DebugLogger::log(title + QStringLiteral(": ") + detail);
        if (m_onFailure)
            m_onFailure(title, detail);
    } else if (type == Protocol::event::closed) {
        // Removed before the idle check, which would otherwise still count this viewer and keep
        // the process.
        host->viewers.remove(id);
        host->openedAt.remove(id);
        forgetViewer(id);
        retireHostIfIdle(host);
    } else if (type == Protocol::event::evaluated) {
        // take() removes the entry, so a callback runs at most once; an unknown request id yields
        // an empty function and is ignored.
        const auto done = host->evaluations.take(fields.value(QStringLiteral("requestId")).toInt());
        if (done)
            done(fields.value(QStringLiteral("result")));
    } else {
        DebugLogger::log(QStringLiteral("Result viewer sent an unknown message: ") + type);
    }
}

// Emits viewerClosed at most once per viewer: an id already removed is no longer found. The signal
// comes after the removal, and the loop ends there, as a slot may change the list.
void FloatingPanelManager::forgetViewer(int id)
{
    for (qsizetype i = 0; i < m_controllers.size(); ++i) {
        if (m_controllers[i].id == id) {
            m_controllers.removeAt(i);
            emit viewerClosed(id);
            return;
        }
    }
}

// Ends a process with no viewers, no retirement under way and no hand-off pending; otherwise does
// nothing, so callers may try it whenever one of these changes.
void FloatingPanelManager::retireHostIfIdle(Host *host)
{
    if (!host->viewers.isEmpty() || host->retiring || m_pendingHandoffs > 0)
        return;
    // Its input ends, so it closes and ends with all of its web engine processes. The next
    // viewer starts a new one.
    host->retiring = true;
    // The host stays in m_hosts until the process has really ended; with the flag set, send()
    // skips it and ensureHost() starts another.
    host->process->closeWriteChannel();
}

void FloatingPanelManager::hostFinished(Host *host, const QString &reason)
{
    // Reads the last output first: a closed event written just before the end still counts, and
    // its viewer is not reported as lost.
    readHostOutput(host);
    // Copied because the host is erased before the signal at the end needs the id.
    const qint64 processIdentifier = host->processIdentifier;
    const QList<int> lost(host->viewers.cbegin(), host->viewers.cend());
    // A retired process without viewers ends quietly. One that stops by itself while empty is
    // logged, and the user is told only if viewers were lost.
    const bool expected = host->retiring && lost.isEmpty();
    for (const int id : lost)
        forgetViewer(id);
    for (const auto &done : std::as_const(host->evaluations)) {
        if (done)
            done(QJsonValue(QJsonValue::Undefined));
    }
    if (!expected) {
        const QString detail = QStringLiteral("The result viewer program (%1) closed because %2.")
                                   .arg(m_services.viewerExecutable, reason);
        DebugLogger::log(QStringLiteral("Result viewer failed: ") + detail);
        if (!lost.isEmpty() && m_onFailure) {
            m_onFailure(processIdentifier == 0 ? QStringLiteral("Could not open the result viewer")
                                               : QStringLiteral("The result viewer closed"),
                detail);
        }
    }
    for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
        if (it->get() == host) {
            // The process object lives on until its deferred deletion, so it is disconnected to
            // keep late signals away. After the erase, host points to nothing valid.
            disconnect(host->process.get(), nullptr, this, nullptr);
            m_hosts.erase(it);
            break;
        }
    }
    emit viewerProcessFinished(processIdentifier);
}

} // namespace quillmot
