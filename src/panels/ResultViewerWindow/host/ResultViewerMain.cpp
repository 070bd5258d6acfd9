// The result viewer process. The application starts it when a viewer opens and closes its input
// when the last viewer closed; the web engine then ends with every process it started.
//
//   quillmot-result-viewer [--system-prefers-dark] [--test-hooks] [--choose-export-path <file>]
#include "panels/ResultViewerWindow/ResultPageAccess.h"
#include "panels/ResultViewerWindow/host/ResultViewerHost.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QWebEngineUrlScheme>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void appendChromiumFlag(const char *flag)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}

} // namespace

int main(int argc, char **argv)
{
    quillmot::ResultViewerHost::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--system-prefers-dark") == 0)
            options.systemPrefersDark = true;
        else if (std::strcmp(argv[i], "--test-hooks") == 0)
            options.testHooks = true;
        else if (std::strcmp(argv[i], "--choose-export-path") == 0 && i + 1 < argc)
            options.exportPath = QString::fromLocal8Bit(argv[++i]);
    }

    // Messages go out on a private copy of standard output; anything a library prints goes to
    // standard error instead of into the messages.
    options.outputFd = ::dup(STDOUT_FILENO);
    if (options.outputFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("quillmot-result-viewer: standard output");
        return 1;
    }
    options.inputFd = STDIN_FILENO;
    // A write to an application that is gone fails instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The web engine's sandbox refuses to run as root; everywhere else it stays on.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const bool sandboxed = !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        && !qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
    if (sandboxed) {
        // Every viewer shows our own page, so they share one renderer process: the second
        // viewer opens about twice as fast and the process set stays smaller.
        appendChromiumFlag("--renderer-process-limit=1");
    } else {
        // Without a sandbox a renderer process of its own adds little: the viewers would share
        // one anyway, and its crash would take every page just the same. Starting it (with its
        // zygote) is most of the first viewer's wait, so the pages run in this process.
        appendChromiumFlag("--single-process");
    }
    // The page's "system" colours follow the desktop's scheme.
    if (options.systemPrefersDark)
        appendChromiumFlag("--force-dark-mode");
    // The engine describes its set-up at every start; the application's log has no use for it.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    // The engine keeps a page's contents off the accessibility bus on Linux unless asked; a
    // screen reader must be able to read the answer and reach the window's buttons.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // A text page needs no GPU: software drawing starts the process several times faster
    // (no GL driver to load) and keeps it smaller. Set before the application exists.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The page is served from memory under a scheme of its own (no file, so no access to files).
    QWebEngineUrlScheme scheme(quillmot::ResultPageAccess::schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmot"));
    QApplication::setQuitOnLastWindowClosed(false);

    quillmot::ResultViewerHost host(options);
    return app.exec();
}
