/*
 * Runs the viewer process around one web profile, a map of open windows by id, and one spare
 * window whose page loads ahead of need. Bytes from the input descriptor pass through readInput
 * and handleLine to open or to the window with the given id; windows report back through send,
 * which writes to the output descriptor. Shutdown starts when the input ends or a write fails.
 * Both lead to inputEnded, and the process quits once windowClosed has removed the last window.
 */
#include "panels/ResultViewerWindow/host/ResultViewerHost.h"

#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"
#include "panels/ResultViewerWindow/ResultPageAccess.h"
#include "panels/ResultViewerWindow/ResultViewerProtocol.h"
#include "panels/ResultViewerWindow/host/ResultViewerWindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillmot {

namespace Protocol = ResultViewerProtocol;

namespace {

// Serves the viewer's page from memory; it is the only thing under our scheme.
class ResultPageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // Query and fragment are dropped before comparing, so the page's address with either one
        // added still gets the page. Another path or a method other than GET fails.
        if (job->requestMethod() != "GET"
            || job->requestUrl().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) != ResultPageAccess::pageURL()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The engine reads the buffer after this method has returned, so it belongs to the job and
        // is deleted with it.
        auto *buffer = new QBuffer(job);
        buffer->setData(MarkdownResultRenderer::viewerPageDocument());
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", buffer);
    }
};

// The page reaches nothing outside itself: no file (next to the result or anywhere else) and
// nothing on the network.
class ResultPageRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    ResultPageRequestInterceptor(std::function<void(const QUrl &)> refused, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_refused(std::move(refused))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (ResultPageAccess::mayLoad(info.requestUrl()))
            return;
        // A refused request is reported as well as blocked, so an image or script missing from a
        // page can be traced in the log.
        info.block(true);
        m_refused(info.requestUrl());
    }

private:
    std::function<void(const QUrl &)> m_refused;
};

} // namespace

// The page's scheme must be registered before the QApplication is made, which main does. Here the
// scheme handler and the interceptor have to be installed before makeSpareWindow, because a window
// starts loading its page in its constructor.
ResultViewerHost::ResultViewerHost(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Without a storage name the profile keeps nothing on disk: no cache, no cookies.
    m_profile = new QWebEngineProfile(this);
    // Set on the profile, so the pages of all windows made with it start from these values.
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);

    m_profile->installUrlSchemeHandler(ResultPageAccess::schemeName, new ResultPageSchemeHandler(this));
    m_profile->setUrlRequestInterceptor(new ResultPageRequestInterceptor(
        [this](const QUrl &url) {
            log(QStringLiteral("Result page was refused ") + url.toDisplayString(QUrl::RemoveQuery)
                + QStringLiteral(": it may load only its own page and inlined images"));
        },
        this));

    // The first viewer's window and page are made while its command is still on the way.
    makeSpareWindow();

    ::fcntl(m_options.inputFd, F_SETFL, ::fcntl(m_options.inputFd, F_GETFL) | O_NONBLOCK);
    // The descriptor is made non-blocking first because readInput reads until nothing is left;
    // otherwise its last read would stall the event loop.
    m_inputNotifier = new QSocketNotifier(m_options.inputFd, QSocketNotifier::Read, this);
    connect(m_inputNotifier, &QSocketNotifier::activated, this, &ResultViewerHost::readInput);
}

ResultViewerHost::~ResultViewerHost()
{
    // Pages go before their profile, also those of windows already closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto &[id, window] : m_windows)
        delete window;
    m_windows.clear();
    // The spare's page uses the profile too. The profile is a child of this object, so it is
    // destroyed only after this body has ended.
    delete m_spareWindow;
}

void ResultViewerHost::send(const QString &type, QJsonObject fields)
{
    if (m_outputBroken)
        return;
    const QByteArray line = Protocol::encode(type, std::move(fields));
    qsizetype written = 0;
    // A write may take only part of the line, so this goes on from the first unwritten byte.
    // Stopping early would run the next message into this one.
    while (written < line.size()) {
        const ssize_t result = ::write(m_options.outputFd, line.constData() + written, size_t(line.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            // The application is gone: nobody hears us any more.
            m_outputBroken = true;
            std::fprintf(stderr, "quillmot-result-viewer: the application stopped listening\n");
            // Left to the event loop because send can be called from inside a window's own method
            // or while a command is being handled, and inputEnded deletes the spare and closes
            // windows.
            QTimer::singleShot(0, this, &ResultViewerHost::inputEnded);
            return;
        }
        written += result;
    }
}

void ResultViewerHost::log(const QString &message)
{
    send(Protocol::event::log, QJsonObject { { QStringLiteral("message"), message } });
}

void ResultViewerHost::storeWidth(double width)
{
    // 320 is also the narrowest frame the geometry allows, so a smaller value is not kept as the
    // user's choice.
    if (!std::isfinite(width) || width < 320)
        return;
    m_storedWidth = width;
    // From now on open ignores the width in its command, which may have been sent before the
    // application heard of this one.
    m_widthStoredHere = true;
    send(Protocol::event::storeWidth, QJsonObject { { QStringLiteral("width"), width } });
}

void ResultViewerHost::readInput()
{
    char chunk[65536];
    // Drains the input before handling anything. A read can end in the middle of a line or hold
    // several, so the bytes are gathered in m_inputBuffer and cut into lines afterwards.
    for (;;) {
        const ssize_t count = ::read(m_options.inputFd, chunk, sizeof chunk);
        if (count > 0) {
            m_inputBuffer.append(chunk, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of input (or an error that ends it just the same).
        m_inputNotifier->setEnabled(false);
        // Commands that arrived whole before the end are still carried out; a last line without
        // its line break is dropped. The notifier is off by now because a descriptor at its end
        // stays readable and would fire again and again.
        for (const QByteArray &line : Protocol::takeLines(m_inputBuffer))
            handleLine(line);
        inputEnded();
        return;
    }
    for (const QByteArray &line : Protocol::takeLines(m_inputBuffer))
        handleLine(line);
}

void ResultViewerHost::handleLine(const QByteArray &line)
{
    if (line.trimmed().isEmpty())
        return;
    const auto decoded = Protocol::decode(line);
    if (const QString *error = std::get_if<QString>(&decoded)) {
        log(QStringLiteral("Result viewer ignored an unreadable command: ") + *error);
        return;
    }
    const Protocol::Message &message = std::get<Protocol::Message>(decoded);
    const QJsonObject &fields = message.fields;
    // A missing id, or one that is not a whole number, reads as 0.
    const int id = fields.value(QStringLiteral("id")).toInt();
    if (message.type == Protocol::command::open) {
        open(fields);
    } else if (message.type == Protocol::command::appearance) {
        const QString theme = fields.value(QStringLiteral("theme")).toString();
        // The spare is left out: it has no controller yet and gets its theme from the open command
        // that takes it.
        for (auto &[windowID, window] : m_windows)
            window->setThemeMode(theme);
    } else if (message.type == Protocol::command::close) {
        // Only asks the window to close. It may first read its editor or stay open, so it remains
        // in the map until windowClosed. An unknown id is ignored, since the user may have closed
        // that window already.
        if (auto it = m_windows.find(id); it != m_windows.end())
            it->second->close();
    } else if (message.type == Protocol::command::evaluate) {
        const int requestID = fields.value(QStringLiteral("requestId")).toInt();
        auto it = m_windows.find(id);
        if (!m_options.testHooks || it == m_windows.end()) {
            // Answers without a result, so that whoever waits for this requestId is not left
            // waiting.
            send(Protocol::event::evaluated, QJsonObject { { QStringLiteral("requestId"), requestID } });
            return;
        }
        it->second->evaluate(requestID, fields.value(QStringLiteral("script")).toString());
    } else {
        log(QStringLiteral("Result viewer ignored an unknown command: ") + message.type);
    }
}

void ResultViewerHost::open(const QJsonObject &fields)
{
    if (m_inputEnded)
        return;
    const double storedWidth = fields.value(QStringLiteral("storedWidth")).toDouble();
    // The application's stored width, unless a viewer of this process set a newer one.
    if (!m_widthStoredHere && std::isfinite(storedWidth) && storedWidth > 0)
        m_storedWidth = storedWidth;
    ResultViewerWindow::Options options;
    options.id = fields.value(QStringLiteral("id")).toInt();
    options.filePath = fields.value(QStringLiteral("path")).toString();
    options.themeMode = fields.value(QStringLiteral("theme")).toString();
    // JSON numbers arrive as doubles, which hold present-day milliseconds since 1970 exactly.
    options.requestedAtMs = qint64(fields.value(QStringLiteral("requestedAt")).toDouble());
    // The spare saves the wait for a page load. It may be gone if a second open comes before the
    // previous viewer has shown its answer; then a new window is made and loads its page now.
    ResultViewerWindow *window = m_spareWindow;
    m_spareWindow = nullptr;
    if (!window)
        window = new ResultViewerWindow(*this);
    m_windows[options.id] = window;
    // Queued because the window emits this from its own closeEvent. Removing it at once would also
    // change m_windows under the loop in inputEnded.
    connect(window, &ResultViewerWindow::closed, this, &ResultViewerHost::windowClosed, Qt::QueuedConnection);
    // The next spare waits until this viewer shows its answer, so as not to slow it down.
    connect(window, &ResultViewerWindow::shown, this, &ResultViewerHost::makeSpareWindow, Qt::QueuedConnection);
    window->open(options);
}

void ResultViewerHost::makeSpareWindow()
{
    // Each viewer that shows its answer calls this, so a spare may already be waiting.
    if (m_spareWindow || m_inputEnded)
        return;
    m_spareWindow = new ResultViewerWindow(*this);
}

void ResultViewerHost::windowClosed(int id)
{
    auto it = m_windows.find(id);
    if (it == m_windows.end())
        return;
    // Deleted later, once control is back in the event loop; the destructor sends any such
    // deletion still pending before the profile goes.
    it->second->deleteLater();
    m_windows.erase(it);
    send(Protocol::event::closed, QJsonObject { { QStringLiteral("id"), id } });
    // With input still open the process stays, its spare ready, even when no viewer is left.
    if (m_inputEnded && m_windows.empty())
        QCoreApplication::quit();
}

void ResultViewerHost::inputEnded()
{
    // The end of input and a failed write can both lead here, so the second call does nothing.
    if (m_inputEnded)
        return;
    m_inputEnded = true;
    // No viewer has taken the spare, so it holds no edit to write and can go without being closed.
    delete m_spareWindow;
    m_spareWindow = nullptr;
    if (m_windows.empty()) {
        QCoreApplication::quit();
        return;
    }
    // A forced close does not wait for the page's editor and goes ahead even if saving fails. Each
    // window then reports closed, and windowClosed quits after the last one.
    for (auto &[id, window] : m_windows)
        window->closeForShutdown();
}

} // namespace quillmot
