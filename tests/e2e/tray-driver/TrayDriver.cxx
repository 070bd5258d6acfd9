// The program's own controller and tray icon, docked in the test desktop's tray and told from
// standard input which of the controller's status-item operations to run, the way the statuses
// call them:
//   animate sparkles | waveform | countdown   an in-progress status
//   succeed                                   a success status: the ready icon and the burst
//   idle                                      the dismissal: back to the idle icon
//   quit
// Each command is answered with "ok <command>" once it ran.
#include "app/AppDelegate.h"
#include "app/SystemTrayStatusItem.h"
#include "platform/ApplicationActivation.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace quillmot;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    SystemTrayStatusItem statusItem;
    DesktopApplicationActivation activation;
    AppDelegate::Services services;
    services.statusItem = &statusItem;
    services.activation = &activation;
    services.isAccessibilityTrusted = [] { return false; };
    AppDelegate delegate(services);
    delegate.applyIdleStatus();
    statusItem.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        const QString line = in.readLine();
        if (line.isNull()) {
            QCoreApplication::quit(); // the test went away
            return;
        }
        const QString command = line.trimmed();
        if (command == QLatin1String("animate sparkles")) {
            delegate.startStatusAnimation(StatusAnimationKind::aiProcessing);
        } else if (command == QLatin1String("animate waveform")) {
            delegate.startStatusAnimation(StatusAnimationKind::voiceRecording);
        } else if (command == QLatin1String("animate countdown")) {
            delegate.startStatusAnimation(StatusAnimationKind::holdDelayCountdown);
        } else if (command == QLatin1String("succeed")) {
            delegate.stopStatusAnimation();
            delegate.applyIndicatorSymbol(QStringLiteral("checkmark.circle"));
            delegate.playCompletionEffect();
        } else if (command == QLatin1String("idle")) {
            delegate.stopStatusAnimation();
            delegate.cleanupCompletionEffect();
            delegate.applyIdleStatus();
        } else if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else {
            std::fprintf(stdout, "unknown %s\n", qPrintable(command));
            std::fflush(stdout);
            return;
        }
        std::fprintf(stdout, "ok %s\n", qPrintable(command));
        std::fflush(stdout);
    });
    return app.exec();
}
