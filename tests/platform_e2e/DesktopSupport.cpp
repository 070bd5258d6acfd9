#include "DesktopSupport.h"

#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quillmot::test {

bool haveDesktop()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void fakeKeycode(unsigned int keycode, bool press)
{
    static Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
    XSync(display, False);
}

void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

TargetApplication::TargetApplication(const Options &options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (options.accessibility) {
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    } else {
        // No session bus, so no accessibility bus: the program cannot expose anything.
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    QStringList arguments = { QStringLiteral("--text"), options.text };
    if (options.selectStart >= 0)
        arguments << QStringLiteral("--select") << QString::number(options.selectStart)
                  << QString::number(options.selectLength);
    m_process.start(QStringLiteral(QUILLMOT_TEST_TARGET), arguments);
}

TargetApplication::~TargetApplication()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

void TargetApplication::readOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    int end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        m_output += QString::fromUtf8(line) + QLatin1Char('\n');
        if (line.startsWith("ready "))
            m_window = line.mid(6).toUInt();
        else if (line.startsWith("text ")) {
            const QJsonDocument doc = QJsonDocument::fromJson("[" + line.mid(5) + "]");
            m_text = doc.array().at(0).toString();
        }
    }
}

bool TargetApplication::waitUntilReady(int timeoutMs)
{
    if (!waitUntil([this] { return m_window != 0; }, timeoutMs))
        return false;
    auto workspace = x11::createWorkspace();
    // The window manager may still be busy mapping it: wait until it is the active window.
    return waitUntil(
        [&] {
            const auto front = workspace->frontmostApplication();
            return front && front->processIdentifier == qint32(pid());
        },
        timeoutMs);
}

bool TargetApplication::waitForText(const QString &expected, int timeoutMs)
{
    return waitUntil([&] { return m_text == expected; }, timeoutMs);
}

} // namespace quillmot::test
