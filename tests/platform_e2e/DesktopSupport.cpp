/*
 * Drives a real X11 desktop for the end-to-end tests: it sends key and mouse input, starts
 * programs to act on, and reads back selections, windows and speaker output. Each target runs as a
 * child process and reports through its output, a file or its window title. Handlers for that
 * output run only while the event loop does, so most waits poll through waitUntil or pump. A
 * target has to be ready, and usually in front, before input is sent, because the keys go to
 * whichever window has the focus.
 */
#include "DesktopSupport.h"
#include "DockedTrayIcon.h"

#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <X11/Xlib.h>

#include <X11/extensions/XTest.h>
#include <cstdlib>

#include <csignal>

namespace quillmot::test {
namespace {

const QString gtkTarget = testSourcePath(QStringLiteral("tests/platform_e2e/target-app/gtk-target.py"));
const QString xtermRecorder = testSourcePath(QStringLiteral("tests/platform_e2e/target-app/xterm-recorder.py"));

// Without an accessibility bus a program cannot expose anything.
void withoutAccessibility(QProcessEnvironment &environment)
{
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // With the variable merely unset, a D-Bus library may find the session bus another way. An
    // address that leads nowhere makes the connection fail.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
}

// Polls until the frontmost application belongs to this process. No frontmost application counts
// as not yet, and the result is false once the time is up.
bool waitUntilInFront(qint64 pid, int timeoutMs)
{
    auto workspace = x11::createWorkspace();
    return waitUntil(
        [&] {
            const auto front = workspace->frontmostApplication();
            return front && front->processIdentifier == qint32(pid);
        },
        timeoutMs);
}

} // namespace

// Looks only at whether DISPLAY is set and not empty; no connection is tried.
bool haveDesktop()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Blocks without running the event loop, so a window of the test's own process can't react until
// xdotool has ended. Use keys() where it must. A program that fails to start, crashes, exits
// nonzero or takes over 5 seconds gives false.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A failure gives whatever was printed until then, often an empty string, so it can't be told from
// a command that prints nothing.
QString xdotoolOutput(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The caller owns the running process and must keep it until the input is done: destroying a
// QProcess kills its program, which could leave keys pressed down.
std::unique_ptr<QProcess> startXdotool(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("xdotool"), arguments);
    return process;
}

QString toString(ReleaseOrder order)
{
    switch (order) {
    case ReleaseOrder::letterFirst:
        return QStringLiteral("letterFirst");
    case ReleaseOrder::modifiersFirst:
        return QStringLiteral("modifiersFirst");
    case ReleaseOrder::modifiersHeldAfterLetter:
        return QStringLiteral("modifiersHeldAfterLetter");
    }
    return {};
}

// Builds one xdotool command line for the whole press, so the pauses don't depend on how long a
// new process takes to start. The orders differ in what is still held at the end: in
// modifiersFirst the letter stays down alone for 30 ms, in modifiersHeldAfterLetter the modifiers
// stay down 300 ms after it.
QStringList superShiftHArguments(ReleaseOrder order, const QString &letter)
{
    // A person's press: the modifiers go down first, the letter a moment later.
    QStringList arguments = { "keydown", "super", "sleep", "0.02", "keydown", "shift", "sleep", "0.02", "keydown",
        letter, "sleep", "0.06" };
    switch (order) {
    case ReleaseOrder::letterFirst:
        arguments << QStringList { "keyup", letter, "sleep", "0.03", "keyup", "shift", "keyup", "super" };
        break;
    case ReleaseOrder::modifiersFirst:
        arguments << QStringList { "keyup", "shift", "keyup", "super", "sleep", "0.03", "keyup", letter };
        break;
    case ReleaseOrder::modifiersHeldAfterLetter:
        arguments << QStringList { "keyup", letter, "sleep", "0.3", "keyup", "shift", "keyup", "super" };
        break;
    }
    return arguments;
}

// Finds the tray icon by reading the window tree that xwininfo prints, where deeper indentation
// means a child window. Gives nothing when no window of the instance is inside the tray panel, or
// when xwininfo printed nothing.
std::optional<QRect> dockedIconGeometry(const QString &instance, const QProcessEnvironment &environment)
{
    QProcess xwininfo;
    xwininfo.setProcessEnvironment(environment);
    xwininfo.start(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
    xwininfo.waitForFinished(10000);
    const QString tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
    // Captures the indentation, then width and height, then the last pair of offsets, which is the
    // position on the screen; the pair before it is relative to the parent. A row ending in
    // "22x22+0+0 +1200+3" gives the rectangle at 1200, 3 of size 22 x 22. The instance is escaped
    // so that its characters match literally.
    const QRegularExpression line(QStringLiteral(R"(^(\s+)0x[0-9a-f]+ (?:"[^"]*"|\(has no name\)): \(")")
            + QRegularExpression::escape(instance)
            + QStringLiteral(R"(" "[^"]*"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"),
        QRegularExpression::MultilineOption);
    // Only a window inside the tray's panel is the docked icon: our floating panels are windows of
    // the same instance, framed by the window manager as deep in the tree.
    const QRegularExpression trayPanel(
        QStringLiteral(R"(^(\s+)0x[0-9a-f]+ .*\("panel" "trayer"\))"), QRegularExpression::MultilineOption);
    const QRegularExpression anyWindow(QStringLiteral(R"(^(\s+)0x[0-9a-f]+ )"));
    // Indentation of the panel whose children are being read, or none outside a panel.
    std::optional<qsizetype> trayIndent;
    for (const QString &row : tree.split(QLatin1Char('\n'))) {
        const auto window = anyWindow.match(row);
        if (!window.hasMatch())
            continue;
        const qsizetype indent = window.captured(1).size();
        // A row no deeper than the panel ends it: with the panel at 8, a row at 11 is inside and
        // the next one at 8 is not. This comes before the panel check, so that a following panel
        // can start afresh.
        if (trayIndent && indent <= *trayIndent)
            trayIndent.reset();
        if (trayPanel.match(row).hasMatch()) {
            trayIndent = indent;
            continue;
        }
        const auto match = line.match(row);
        if (trayIndent && match.hasMatch()) {
            return QRect(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(2).toInt(),
                match.captured(3).toInt());
        }
    }
    return std::nullopt;
}

// Takes a hardware keycode, not a keysym, and sends a press or a release alone, so the caller
// pairs them.
void fakeKeycode(unsigned int keycode, bool press)
{
    // Opened on the first call and kept until the program ends. If that first attempt fails, later
    // calls do nothing either.
    static Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event goes out at
    // once.
    XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
    // Waits until the server has handled the event, so the key has changed state when this
    // returns. Events already queued are kept.
    XSync(display, False);
}

// Runs the event loop for the full time, with no condition to end it early. A slow handler can
// make it run over.
void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns at once when nothing is pending, so without this pause the loop
        // would keep a core busy.
        QThread::msleep(1);
    }
}

// Gives the selection's bytes in one target format. Nothing means that xclip failed or hung, while
// an empty array means that it succeeded with no data.
std::optional<QByteArray> xclipRead(const QString &selection, const QString &target)
{
    QProcess process;
    process.start(QStringLiteral("xclip"), { "-o", "-selection", selection, "-t", target });
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { output += process.readAllStandardOutput(); });
    // The event loop must run here: if the test's own process owns the selection, it has to answer
    // xclip's request, and a blocking wait would leave both waiting for each other.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 5000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    // Picks up bytes that arrived with the exit and that the handler hasn't taken yet.
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output;
}

// Gives the owner's window, or 0 both when nobody owns the selection and when no display could be
// opened.
unsigned long selectionOwner(const char *selection)
{
    static Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    return XGetSelectionOwner(display, XInternAtom(display, selection, False));
}

// Starts the chosen program with its text and selection on the command line. It returns before a
// window exists, so call waitUntilReady before sending input.
TargetApplication::TargetApplication(const Options &options)
    : m_text(options.text) // until the program reports a change
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (options.accessibility)
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        withoutAccessibility(environment);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Connected before the start, so that the first lines are not missed.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    QStringList arguments = { QStringLiteral("--text"), options.text };
    // A negative start means that no selection is asked for.
    if (options.selectStart >= 0)
        arguments << QStringLiteral("--select") << QString::number(options.selectStart)
                  << QString::number(options.selectLength);
    if (options.kind == Kind::qtLineEdit) {
        m_process.start(testTargetExecutable(), arguments);
    } else {
        arguments << QStringLiteral("--widget")
                  << (options.kind == Kind::gtkEntry ? QStringLiteral("entry") : QStringLiteral("textview"));
        m_process.start(QStringLiteral("/usr/bin/python3"), QStringList { gtkTarget } + arguments);
    }
}

TargetApplication::~TargetApplication()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

// Splits the output into lines and acts on "ready" and "text". One read can end in the middle of a
// line, so the rest stays in m_buffer: "ready 12" followed by "3\n" gives window 123. Every
// complete line is also kept in m_output.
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
            // The text comes as a JSON string, which keeps its line breaks escaped and so on one
            // line. The brackets make it an array, since QJsonDocument expects an array or an
            // object at the top.
            const QJsonDocument doc = QJsonDocument::fromJson("[" + line.mid(5) + "]");
            m_text = doc.array().at(0).toString();
        }
    }
}

// Both waits get the full timeout, so this can take up to twice timeoutMs.
bool TargetApplication::waitUntilReady(int timeoutMs)
{
    if (!waitUntil([this] { return m_window != 0; }, timeoutMs))
        return false;
    // The window manager may still be busy mapping it: wait until it is the active window.
    return waitUntilInFront(pid(), timeoutMs);
}

// Compares the last reported text. Before any report that is the starting text, so waiting for
// that one succeeds at once.
bool TargetApplication::waitForText(const QString &expected, int timeoutMs)
{
    return waitUntil([&] { return m_text == expected; }, timeoutMs);
}

// Starts a program that owns the clipboard with a text and a picture. The picture travels in a
// temporary file, which the destructor removes.
std::unique_ptr<ClipboardOwner> ClipboardOwner::qt(const QString &text, const QByteArray &png)
{
    std::unique_ptr<ClipboardOwner> owner(new ClipboardOwner);
    // Together with the process id this keeps the names apart, both between owners in one run and
    // between test programs running side by side.
    static int counter = 0;
    owner->m_pngPath = QStringLiteral("%1/quillmot-owner-%2-%3.png")
                           .arg(QDir::tempPath())
                           .arg(QCoreApplication::applicationPid())
                           .arg(++counter);
    QFile file(owner->m_pngPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(png);
    // Closed before the start, so that the program finds the whole picture on disk.
    file.close();
    owner->start(testTargetExecutable(), { QStringLiteral("--own-clipboard"), text, owner->m_pngPath });
    return owner;
}

// The picture is described by its size, such as "640x480", and the script supplies it. No file is
// written, so m_pngPath stays empty and the destructor removes nothing.
std::unique_ptr<ClipboardOwner> ClipboardOwner::gtkImage(int width, int height, bool noisy)
{
    std::unique_ptr<ClipboardOwner> owner(new ClipboardOwner);
    QStringList arguments
        = { gtkTarget, QStringLiteral("--own-image"), QStringLiteral("%1x%2").arg(width).arg(height) };
    if (noisy)
        arguments << QStringLiteral("--noise");
    owner->start(QStringLiteral("/usr/bin/python3"), arguments);
    return owner;
}

void ClipboardOwner::start(const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    withoutAccessibility(environment);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    m_process.setProcessEnvironment(environment);
    // Counts the "owned" lines instead of setting a flag, which lets retake tell a new report from
    // an earlier one.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        m_buffer += m_process.readAllStandardOutput();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            if (m_buffer.left(end).trimmed() == "owned")
                ++m_ownedLines;
            m_buffer.remove(0, end + 1);
        }
    });
    m_process.start(program, arguments);
}

ClipboardOwner::~ClipboardOwner()
{
    thaw();
    m_process.kill();
    m_process.waitForFinished(3000);
    if (!m_pngPath.isEmpty())
        QFile::remove(m_pngPath);
}

bool ClipboardOwner::waitUntilOwning(int timeoutMs)
{
    return waitUntil([this] { return m_ownedLines > 0; }, timeoutMs);
}

// Asks the running program to take the clipboard again. The count is read before the request is
// written, so the answer can't slip in between. A frozen owner can't answer, so thaw it first.
bool ClipboardOwner::retake(int timeoutMs)
{
    const int before = m_ownedLines;
    m_process.write("own\n");
    return waitUntil([&] { return m_ownedLines > before; }, timeoutMs);
}

// Stops the program while its X connection stays open: it still owns the clipboard, but requests
// to it get no answer until thaw.
void ClipboardOwner::freeze()
{
    // The id is 0 when no process runs, and kill with 0 would signal the test's own process group.
    if (m_process.processId() > 0 && !m_frozen) {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
        m_frozen = true;
    }
}

void ClipboardOwner::thaw()
{
    if (m_process.processId() > 0 && m_frozen) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_frozen = false;
    }
}

XtermTarget::XtermTarget()
    : m_folder(std::make_unique<QTemporaryDir>())
{
    // What a program prints inside xterm goes to the terminal, not to xterm's own output, so the
    // recorder passes on the bytes it received in this file.
    m_recordPath = m_folder->filePath(QStringLiteral("received"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    m_process.setProcessEnvironment(environment);
    // The default font is 6 x 13 pixels with a 2-pixel border: "hello" is at the top left.
    m_process.start(QStringLiteral("xterm"),
        { "-geometry", "60x8+120+120", "-title", "Quillmot Xterm Target", "-e", "/usr/bin/python3", xtermRecorder,
            m_recordPath });
}

XtermTarget::~XtermTarget()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

// The recorder's "<ready>" mark shows that it is listening; keys sent earlier could be lost. The
// mark stays in the record, so received() contains it.
bool XtermTarget::waitUntilReady(int timeoutMs)
{
    if (!waitUntil([this] { return received().contains("<ready>"); }, timeoutMs))
        return false;
    return waitUntilInFront(pid(), timeoutMs);
}

// Selects the word with a double click and needs the xterm window in front, since it takes the
// window from the frontmost application.
bool XtermTarget::selectHello()
{
    auto workspace = x11::createWorkspace();
    const auto front = workspace->frontmostApplication();
    if (!front || !front->windowNumber)
        return false;
    const QString window = QString::number(*front->windowNumber);
    // With the border of 2, x 12 falls into the second 6-pixel column and y 8 into the first
    // 13-pixel row, which is the "e" of "hello".
    if (!xdotool({ "mousemove", "--window", window, "12", "8", "click", "--repeat", "2", "--delay", "80", "1" }))
        return false;
    return waitUntil(
        [] { return xclipRead(QStringLiteral("primary"), QStringLiteral("UTF8_STRING")) == "hello"; }, 3000);
}

// Reads the whole record each time. A file that doesn't exist yet counts as empty, so polling can
// begin right after the start.
QByteArray XtermTarget::received() const
{
    QFile file(m_recordPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks anywhere in the record, so bytes received before this call count as well.
bool XtermTarget::waitForReceived(const QByteArray &expected, int timeoutMs) const
{
    return waitUntil([&] { return received().contains(expected); }, timeoutMs);
}

bool installed(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Does what xdotool() does but waits with waitUntil, and allows 10 seconds. On a timeout the
// process is destroyed, which kills xdotool with the remaining keys unsent.
bool keys(const QStringList &arguments)
{
    const auto process = startXdotool(arguments);
    return waitUntil([&] { return process->state() == QProcess::NotRunning; }, 10000) && process->exitCode() == 0;
}

// The point is counted from the window's top left corner.
bool clickInWindow(const QString &window, QPoint point)
{
    return keys({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(point.x()),
        QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1") });
}

// For "Right" and 2 this gives "key --delay 30 Right Right": one run with 30 ms between presses,
// not one process for each.
QStringList repeated(const QString &key, int times)
{
    QStringList list { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30") };
    for (int i = 0; i < times; ++i)
        list << key;
    return list;
}

QString activeWindowName()
{
    QProcess query;
    query.start(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow"), QStringLiteral("getwindowname") });
    waitUntil([&] { return query.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

QString ForeignEditor::program(Kind kind)
{
    switch (kind) {
    case Kind::chromium:
        return QStringLiteral("chromium");
    case Kind::firefox:
        return QStringLiteral("firefox-esr");
    case Kind::kate:
        return QStringLiteral("kate");
    }
    return {};
}

// Prepares a text document for Kate and a page with two fields for the browsers, then starts the
// program on one of them with settings in its own folder where it is a browser.
ForeignEditor::ForeignEditor(Kind kind, const QString &firstLine)
    : m_kind(kind)
{
    const QString dir = m_folder.path();
    m_document = dir + QStringLiteral("/document.txt");
    writeFile(m_document, firstLine.toUtf8() + "\nsecond line\n");
    const QString page = dir + QStringLiteral("/page.html");
    // The page puts both values into its title as JSON, where fields() can read them without a
    // connection to the browser. It does so on load and on each input, and starts with the caret
    // at the front of the first field.
    writeFile(page,
        QStringLiteral(
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>fields</title><style>"
            "body{margin:0} input,textarea{display:block;font:20px monospace;width:600px;margin:10px}"
            "</style></head><body><input id=\"i\" value=\"%1\"><textarea id=\"t\" rows=\"3\"></textarea><script>"
            "const i=document.getElementById('i'),t=document.getElementById('t');"
            "function report(){document.title='fields:'+JSON.stringify([i.value,t.value]);}"
            "i.addEventListener('input',report);t.addEventListener('input',report);"
            "window.addEventListener('load',()=>{i.focus();i.setSelectionRange(0,0);report();});"
            "</script></body></html>")
            .arg(firstLine)
            .toUtf8());
    QStringList arguments;
    switch (kind) {
    case Kind::chromium:
        // As root Chromium runs only without its sandbox; the rest keeps it off the network.
        arguments = { "--no-sandbox", "--user-data-dir=" + dir + "/profile", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-gpu",
            "--password-store=basic", "--app=file://" + page };
        break;
    case Kind::firefox:
        QDir().mkpath(dir + "/profile");
        // Firefox reads user.js when it starts, so the file must be there first. The settings turn
        // off first-run pages, prompts and background requests, which could cover the page or take
        // the focus.
        writeFile(dir + "/profile/user.js",
            "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
            "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
            "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
            "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
            "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
            "user_pref(\"app.update.enabled\", false);\n"
            "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
            "user_pref(\"network.captive-portal-service.enabled\", false);\n"
            "user_pref(\"network.connectivity-service.enabled\", false);\n"
            "user_pref(\"extensions.update.enabled\", false);\n"
            "user_pref(\"browser.startup.page\", 0);\n");
        arguments = { "--no-remote", "--new-instance", "--profile", dir + "/profile", "file://" + page };
        break;
    case Kind::kate:
        arguments = { "--new", m_document };
        break;
    }
    // Errors go into the same file as normal output, and output() reads it. With a file there is
    // no pipe to empty while the program runs.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(dir + QStringLiteral("/output.log"));
    m_process.start(program(kind), arguments);
}

ForeignEditor::~ForeignEditor()
{
    // Browsers start helper processes of their own: the whole group goes.
    if (m_process.processId() > 0)
        ::kill(-pid_t(m_process.processId()), SIGKILL);
    m_process.kill();
    // Lets the program end before m_folder, which holds its files, is destroyed with this object.
    m_process.waitForFinished(5000);
}

bool ForeignEditor::waitUntilReady(int timeoutMs)
{
    // Browsers may add their own name to the title, so it is only searched. "fields:" appears once
    // the page's script has run, which shows that the page has loaded.
    const QString title = m_kind == Kind::kate ? QStringLiteral("document.txt") : QStringLiteral("fields:");
    if (!waitUntil([&] { return activeWindowName().contains(title); }, timeoutMs))
        return false;
    pump(m_kind == Kind::kate ? 800 : 300); // the first field takes the focus once shown
    // The page places its caret itself; in Kate a key press has to do it.
    return m_kind != Kind::kate || keys({ "key", "ctrl+Home" });
}

// Gives the text of both fields, or nothing when they can't be read.
std::optional<std::pair<QString, QString>> ForeignEditor::fields()
{
    if (m_kind == Kind::kate) {
        // Kate has no title to read, so each call saves the document and takes the first line from
        // disk. The second value is then empty.
        if (!keys({ "key", "ctrl+s" }))
            return std::nullopt;
        pump(500);
        const QString text = QString::fromUtf8(readFile(m_document));
        return std::make_pair(text.section(QLatin1Char('\n'), 0, 0), QString());
    }
    const QString name = activeWindowName();
    const qsizetype start = name.indexOf(QStringLiteral("fields:"));
    if (start < 0)
        return std::nullopt;
    QString json = name.mid(start + 7);
    // Cuts off what the browser adds after the values: 'fields:["a","b"] - Browser' becomes
    // '["a","b"]'. The last bracket is taken because a value can contain one too.
    json = json.left(json.lastIndexOf(QLatin1Char(']')) + 1);
    const QJsonArray values = QJsonDocument::fromJson(json.toUtf8()).array();
    if (values.size() != 2)
        return std::nullopt;
    return std::make_pair(values.at(0).toString(), values.at(1).toString());
}

// For Kate each check saves the file and takes at least half a second, so a short timeout allows
// only a few checks.
bool ForeignEditor::waitForFirstField(const QString &expected, int timeoutMs)
{
    return waitUntil(
        [&] {
            const auto now = fields();
            return now && now->first == expected;
        },
        timeoutMs);
}

// Puts the caret at the start and extends the selection by n characters. The final wait shows that
// the primary selection can be read as text, not which text it holds.
bool ForeignEditor::selectFirstCharacters(int n)
{
    return keys({ "key", m_kind == Kind::kate ? "ctrl+Home" : "Home" }) && keys(repeated("shift+Right", n))
        && waitUntil(
            [] { return xclipRead(QStringLiteral("primary"), QStringLiteral("UTF8_STRING")).has_value(); }, 3000);
}

// Replaces the first field by typing over its selected text, and leaves the caret at the start.
// The field must already have the focus. In Kate only the first line is selected, so the second
// one stays; in a browser the page's report is awaited as well.
bool ForeignEditor::resetFirstField(const QString &text)
{
    if (m_kind == Kind::kate) {
        // Escape closes the word completion that typing may open (it would hold the keyboard).
        return keys({ "key", "ctrl+Home", "shift+End" }) && keys({ "type", "--delay", "20", text })
            && keys({ "key", "Escape", "ctrl+Home" });
    }
    return keys({ "key", "ctrl+a" }) && keys({ "type", "--delay", "20", text }) && keys({ "key", "Home" })
        && waitForFirstField(text);
}

QString ForeignEditor::output() const
{
    return QString::fromUtf8(readFile(m_folder.path() + QStringLiteral("/output.log")));
}

// Records one channel of 16-bit samples, so an index in m_samples measures time: 44100 samples are
// one second. The rate asked for here must equal the rate constant that audibleSpan divides by.
SpeakerRecording::SpeakerRecording()
{
    m_process.start(QStringLiteral("parec"),
        { QStringLiteral("--device=speakers.monitor"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10") });
}

SpeakerRecording::~SpeakerRecording()
{
    m_process.kill();
    m_process.waitForFinished(2000);
}

bool SpeakerRecording::waitUntilRecording()
{
    return waitUntil(
        [&] {
            read();
            // A tenth of a second of samples shows that the recording runs; silence counts too.
            return m_samples.size() > rate / 10;
        },
        5000);
}

// Gives the current end of the recording, to pass to audibleSpan later. It reads first, so that
// samples already waiting fall before the mark.
qsizetype SpeakerRecording::mark()
{
    read();
    return m_samples.size();
}

// Gives the first and last audible moment in seconds after the mark. With a mark of 44100, loud
// samples from 48510 to 92610 give 0.1 and 1.1. Quiet gaps between them are part of the span, and
// nothing is returned when no sample is loud enough.
std::optional<std::pair<double, double>> SpeakerRecording::audibleSpan(qsizetype from)
{
    read();
    qsizetype first = -1, last = -1;
    for (qsizetype i = from; i < m_samples.size(); ++i) {
        if (std::abs(m_samples.at(i)) > audible) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return std::nullopt;
    return std::pair { double(first - from) / rate, double(last - from) / rate };
}

// Moves the output that has arrived into m_samples. Samples are only added, never removed, so
// earlier marks stay valid.
void SpeakerRecording::read()
{
    m_pending += m_process.readAllStandardOutput();
    // A read can end inside a sample. Of 5 bytes, 4 are decoded and the last waits in m_pending;
    // dropping it would shift all later samples by one byte.
    const qsizetype whole = m_pending.size() / 2 * 2;
    for (qsizetype i = 0; i < whole; i += 2)
        m_samples << qFromLittleEndian<qint16>(m_pending.constData() + i);
    m_pending.remove(0, whole);
}

} // namespace quillmot::test
