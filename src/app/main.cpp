#include "app/AppDelegate.h"
#include "app/ApplicationActivityWatcher.h"
#include "app/CommandLine.h"
#include "app/SystemTrayStatusItem.h"
#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogSink.h"
#include "core/DebugLogger.h"
#include "core/SetAsideFiles.h"
#include "core/SingleInstanceGuard.h"
#include "platform/AccessibilityClient.h"
#include "platform/ApplicationActivation.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/HotKeyCenter.h"
#include "platform/KeyEventMonitor.h"
#include "platform/KeyboardSynthesizer.h"
#include "platform/Pasteboard.h"
#include "platform/QtSoundPlayer.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"
#include "ui/CaretBlinkRest.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using quillmot::AppRuntimeMetadata;
using quillmot::DebugLogger;

int signalPipe[2] = { -1, -1 };

void forwardSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so the controller shuts down, the log
// is flushed and the process exits 0.
// The handler only writes to a pipe (nothing else is safe there); the event loop reads it. The
// handlers go in before the application object exists, so a signal that comes early is kept in
// the pipe and acted on as soon as the event loop runs.
void catchTerminationSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        DebugLogger::log(QStringLiteral("Termination signals not handled: cannot create the signal pipe"));
        return;
    }
    struct sigaction action { };
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("SIGTERM");
    }
}

void quitOnTerminationSignals(QCoreApplication &app)
{
    if (signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
            DebugLogger::log(QStringLiteral("Received %1, quitting").arg(signalName(byte)));
            QCoreApplication::quit();
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything else exists, the command line: help, the version and a mistyped option are
    // answered in the terminal, without the lock, a display or a log.
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    const quillmot::CommandLineRequest request = quillmot::readCommandLine(arguments);
    switch (request.action) {
    case quillmot::CommandLineRequest::Action::help:
        std::fputs(quillmot::commandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case quillmot::CommandLineRequest::Action::version:
        std::fputs(quillmot::commandLineVersion().toLocal8Bit().constData(), stdout);
        return 0;
    case quillmot::CommandLineRequest::Action::refuse:
        std::fputs(request.message.toLocal8Bit().constData(), stderr);
        return 2;
    case quillmot::CommandLineRequest::Action::run:
        break;
    }

    // Then: one instance per user.
    std::unique_ptr<quillmot::SingleInstanceGuard> instanceGuard;
    try {
        instanceGuard = std::make_unique<quillmot::SingleInstanceGuard>(AppRuntimeMetadata::bundleIdentifier());
    } catch (const quillmot::SingleInstanceError &error) {
        if (error.kind() == quillmot::SingleInstanceError::Kind::alreadyRunning) {
            DebugLogger::log(QStringLiteral("Second instance detected, exiting."));
            std::fputs("Quillmot is already running. Second instance will exit.\n", stderr);
            return 0;
        }
        const QString message
            = QStringLiteral("Failed to initialize single-instance guard: ") + error.errorDescription();
        DebugLogger::log(message);
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return 1;
    }

    catchTerminationSignals();
    // A frame a window asks for is drawn as soon as the event loop is free rather than 5 ms later
    // (Qt's default where no compositor paces frames): the wait cost a wake-up of its own for
    // every frame, two where drawing a frame asks for another, while the panel follows the
    // microphone's level many times a second.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // Windows and the tray icon are painted into shared memory by default, and every frame then
    // waits for a round trip to the X server before it may paint over the previous one: while
    // the panel and the tray follow the microphone, those waits were half of the main thread's
    // wake-ups. Our windows repaint small regions, which cost less sent over the socket.
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppRuntimeMetadata::appName());
    QApplication::setApplicationVersion(AppRuntimeMetadata::shortVersion());
    // Before any file of the app's is opened (the preferences are, as the controller is made): a
    // file set aside by this launch is told at the next one should this one end before telling
    // it, and what an earlier launch set aside and never told is told now.
    const QString configurationFolder = AppRuntimeMetadata::configurationDirectory();
    const QString supportFolder = AppRuntimeMetadata::applicationSupportDirectory();
    quillmot::SetAsideFiles::keepRecordIn(supportFolder + QStringLiteral("/set-aside-files.json"),
        { configurationFolder, quillmot::DebugLogSink::logsFolder(configurationFolder), supportFolder,
            AppRuntimeMetadata::preferencesDirectory() });
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals(app);
    const quillmot::CaretBlinkRest caretBlinkRest;

    // The controller, with the desktop's tray and activation. Everything else starts from its
    // launch, once the event loop runs.
    quillmot::SystemTrayStatusItem statusItem;
    quillmot::DesktopApplicationActivation activation;
    const std::unique_ptr<quillmot::HotKeyCenter> hotKeyCenter = quillmot::x11::createHotKeyCenter();
    const std::unique_ptr<quillmot::KeyEventMonitor> keyEventMonitor = quillmot::x11::createKeyEventMonitor();
    const std::unique_ptr<quillmot::Workspace> workspace = quillmot::x11::createWorkspace();
    const std::unique_ptr<quillmot::AccessibilityClient> accessibility = quillmot::x11::createAccessibilityClient();
    const std::unique_ptr<quillmot::Pasteboard> pasteboard = quillmot::x11::createPasteboard();
    const std::unique_ptr<quillmot::KeyboardSynthesizer> keyboard = quillmot::x11::createKeyboardSynthesizer();
    const std::unique_ptr<quillmot::ScreenCapture> screenCapture = quillmot::x11::createScreenCapture();
    quillmot::AppDelegate::Services services;
    services.statusItem = &statusItem;
    services.activation = &activation;
    services.hotKeyCenter = hotKeyCenter.get();
    services.keyEventMonitor = keyEventMonitor.get();
    services.workspace = workspace.get();
    services.accessibility = accessibility.get();
    services.pasteboard = pasteboard.get();
    services.keyboard = keyboard.get();
    services.screenCapture = screenCapture.get();
    services.isAccessibilityTrusted = [] { return quillmot::x11::hasKeyboardAccess(); };
    services.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    services.openURLConfirmed = [](QUrl url) { return quillmot::openURLThroughDesktopOpener(std::move(url)); };
    services.terminate = [] { QCoreApplication::quit(); };
    services.makeSoundPlayer = [] { return std::make_unique<quillmot::QtSoundPlayer>(); };
    quillmot::AppDelegate delegate(services);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &quillmot::AppDelegate::applicationWillTerminate);
    // The session is ending (log-out, shutdown): quit like "Quit Quillmot" does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [](QSessionManager &) {
        DebugLogger::log(QStringLiteral("Session is ending, quitting"));
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, &delegate, [&] {
        // The icon first, in the figure of an idle launch (a setup still to finish shows the same
        // one), so the tray shows the application while the rest of the launch runs; the launch
        // then sets the figure it ends on.
        delegate.applyIdleStatus();
        statusItem.show();
        statusItem.whenIconShown([&] {
            delegate.applicationDidFinishLaunching();
            auto *activity = new quillmot::ApplicationActivityWatcher(&delegate);
            QObject::connect(activity, &quillmot::ApplicationActivityWatcher::becameActive, &delegate,
                &quillmot::AppDelegate::applicationDidBecomeActive);
        });
    });

    const int status = app.exec();
    DebugLogger::log(QStringLiteral("Event loop ended, exiting with status %1").arg(status));
    DebugLogger::flush();
    return status;
}
