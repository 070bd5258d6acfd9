// Result viewers opened the way the application opens them (through FloatingPanelManager, which
// starts the viewer process), on the test desktop: what the window shows, real keystrokes and
// clicks, the clipboard, the exported file, the window's size, and the web engine's processes
// ending with the last viewer. Run inside scripts/with-test-desktop.
#include "core/DebugLogger.h"
#include "e2e/support/AccessibleStates.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "support/TestPaths.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Names the result file, the image folder beside it and, through windowOf, the window title
// searched for. Two viewers opened on this result therefore carry the same title.
const QString resultName = QStringLiteral("2026-03-05_14-07-09_ask_1a2b3c4d");
// The quote block put before an answer. Tests that use it expect the question line to be shown
// apart from the answer, and the block itself to be absent from copied text.
const QString header = QStringLiteral("> **Quillmot output** · Ask\n> Created: Mar 5, 2026 at 2:07:09 PM\n"
                                      "> Question: Summarise the notes");

// One process as its /proc status file describes it. Parent and size stay 0 when the file has no
// such line; kernel threads, for example, have no VmRSS.
struct ProcessInfo {
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 rssKiB = 0;
};

// Takes a snapshot that is not atomic: a process may end between the listing of /proc and the
// opening of its status file, and is then left out.
QList<ProcessInfo> allProcesses()
{
    QList<ProcessInfo> processes;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Entries such as "self" or "meminfo" are not processes.
        if (!numeric)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ProcessInfo info { pid, 0, 0 };
        // Files under /proc report a size of 0, so the whole text is read at once instead of
        // looping on the end of the file. A line "VmRSS:   5120 kB" loses its label and blanks,
        // and the part before the next space gives 5120.
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                info.parent = line.mid(5).trimmed().toLongLong();
            else if (line.startsWith("VmRSS:"))
                info.rssKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        processes.append(info);
    }
    return processes;
}

// A process and everything it started, with their resident sizes.
QList<ProcessInfo> processTree(qint64 root)
{
    // The whole walk uses one snapshot, so parents and children come from the same listing.
    const QList<ProcessInfo> processes = allProcesses();
    QList<ProcessInfo> tree;
    // Walks breadth first: root 100 with children 101 and 102, and 103 under 101, comes out as
    // 100, 101, 102, 103. A root that no longer exists and has no children left gives an empty
    // list.
    QList<qint64> frontier { root };
    while (!frontier.isEmpty()) {
        const qint64 pid = frontier.takeFirst();
        for (const ProcessInfo &info : processes) {
            if (info.pid == pid)
                tree.append(info);
            if (info.parent == pid)
                frontier.append(info.pid);
        }
    }
    return tree;
}

// Adds up KiB before dividing, so rounding down happens once: 700 and 700 KiB make 1 MiB, not 0.
// Pages shared between processes count once for each of them, so the sum is an upper figure.
qint64 totalRssMiB(const QList<ProcessInfo> &processes)
{
    qint64 kib = 0;
    for (const ProcessInfo &info : processes)
        kib += info.rssKiB;
    return kib / 1024;
}

// A process that has ended keeps its /proc entry until its parent has collected it, so false means
// both ended and collected.
bool processExists(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1/status").arg(pid));
}

// Owns a manager whose callbacks and signals only append to the lists at the bottom. Tests act on
// the page through evaluate and on the window through desktop tools, then wait for a list, a file
// or the page to change. The waits keep the event loop running, which is what lets the callbacks
// arrive.
class ResultViewerE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Skipping here leaves manager null, and TearDown still runs afterwards.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        DebugLogger::configure(home.file(QStringLiteral("logs")));
        outputs = home.file(QStringLiteral("Documents/Quillmot/outputs"));
        QDir().mkpath(outputs);
        // Only the path is made up here; the folder does not exist until a test creates it.
        exportPath = home.file(QStringLiteral("exports/answer.html"));
        defaults = std::make_unique<UserDefaults>(home.file(QStringLiteral("defaults.conf")));

        FloatingPanelManager::Services services;
        // The manager gets a plain pointer; the fixture keeps ownership and must keep the object
        // alive as long as the manager.
        services.defaults = defaults.get();
        services.openURL = [this](const QUrl &url) {
            openedURLs << url;
            return true;
        };
        // Together with the light preference below, this fixes the starting theme whatever the
        // desktop is set to. The exported page's data-theme and the search for dark pixels on the
        // screen rely on it.
        services.systemPrefersDark = [] { return false; };
        // The viewer is a process of its own, so the export path reaches it on the command line,
        // and the export test knows where to look for the file.
        services.viewerArguments
            = { QStringLiteral("--test-hooks"), QStringLiteral("--choose-export-path"), exportPath };
        manager = std::make_unique<FloatingPanelManager>([this](const QString &detail) { confirmations << detail; },
            [] { return AppAppearancePreference::light; },
            [this](const QString &markdown, std::function<void(bool)> done) {
                continued << markdown;
                // The application's hand-off is asynchronous; this one fails.
                QTimer::singleShot(50, [done] { done(false); });
            },
            [this](const QString &title, const QString &detail) { failures << title + QStringLiteral(": ") + detail; },
            services);
        // No receiver object is given, so these connections last as long as the manager does and
        // must not outlive the lists they write to.
        QObject::connect(manager.get(), &FloatingPanelManager::viewerShown, [this](int id, qint64) { shown << id; });
        QObject::connect(manager.get(), &FloatingPanelManager::viewerClosed, [this](int id) { closed << id; });
    }

    void TearDown() override
    {
        if (manager) {
            // The process ids have to be read before the reset, as the manager is the only one to
            // give them.
            const QList<qint64> hosts = manager->viewerProcessIdentifiers();
            // The lists are declared after the manager and would be destroyed before it, while its
            // callbacks still write to them. Ending it here keeps them valid for anything it
            // reports on its way out.
            manager.reset();
            // There is no waiting here: the manager's destructor is expected to return only once
            // its viewer processes are gone.
            for (const qint64 pid : hosts)
                EXPECT_FALSE(processExists(pid));
        }
        // This holds for each test, including the one whose hand-off fails: that failure is
        // expected to show as a reopened viewer, not as a message through this callback.
        EXPECT_EQ(failures, QStringList());
    }

    // Flushes first, so that the file read here holds what has been logged up to now.
    QString debugLog() const
    {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(DebugLogger::logFilePath()));
    }

    // The path is the same on every call, so a second call in one test replaces the first result.
    QString writeResult(const QString &markdown)
    {
        const QString path = outputs + QLatin1Char('/') + resultName + QStringLiteral(".md");
        writeFile(path, markdown.toUtf8());
        return path;
    }

    // Opens a viewer and waits until it shows its answer.
    int open(const QString &path)
    {
        manager->showResultFile(QUrl::fromLocalFile(path));
        // Relies on the manager having appended the new viewer to its list by the time
        // showResultFile returns.
        const int id = manager->controllers().last().id;
        // The limit is generous because the first viewer may also have to start the process and
        // the web engine. A fatal assertion cannot be used in a function that returns a value, so
        // a timeout is recorded and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return shown.contains(id); }, 30000)) << "viewer " << id << " never showed";
        return id;
    }

    // Turns the asynchronous answer into a return value by running the event loop until the
    // callback has come. After 10 seconds the test is marked failed and the caller gets null,
    // which reads as an empty string, 0 or false.
    QJsonValue evaluate(int id, const QString &script)
    {
        std::optional<QJsonValue> result;
        manager->evaluateInViewer(id, script, [&](const QJsonValue &value) { result = value; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10000)) << script.toStdString();
        return result.value_or(QJsonValue());
    }

    // Runs a desktop tool without blocking the event loop.
    QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // The manager's signals keep arriving while the tool runs, and should this process own the
        // clipboard, it can still answer a tool that asks for it. A program that cannot be started
        // also counts as not running, and then the output is empty.
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000))
            << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    quint32 windowOf(int id)
    {
        // The search goes by title alone, so the id cannot tell apart two viewers of the same
        // result. The helper suits tests with a single window.
        Q_UNUSED(id)
        QString found;
        waitUntil([&] {
            found = run(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Quillmot Result - ") + resultName + QLatin1Char('$') })
                        .trimmed();
            return !found.isEmpty();
        });
        // If several windows match, the last one listed is taken. If none appeared in time, the
        // empty text converts to 0.
        return found.split(QLatin1Char('\n')).last().toUInt();
    }

    // The window's inside on the screen.
    QRect clientGeometry(quint32 window)
    {
        // Each value is found by its full label, because xwininfo prints relative positions as
        // well as absolute ones. "Width: 700" gives 700, negative positions are allowed, and a
        // label that is absent gives 0.
        const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) });
        auto field = [&](const QString &name) {
            const QRegularExpressionMatch match
                = QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return match.captured(1).toInt();
        };
        return QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
            field(QStringLiteral("Width")), field(QStringLiteral("Height")));
    }

    // The window manager's decorations: left, right, top, bottom.
    QList<int> frameExtents(quint32 window)
    {
        // The answer looks like "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 24, 4", and the part after
        // the equals sign is split at the commas. A window without the property has no equals sign
        // in its answer, which leaves one empty part.
        const QString text = run(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_FRAME_EXTENTS") });
        QList<int> values;
        for (const QString &part : text.section(QLatin1Char('='), 1).split(QLatin1Char(',')))
            values.append(part.trimmed().toInt());
        // Anything other than four numbers counts as a window without decorations.
        return values.size() == 4 ? values : QList<int> { 0, 0, 0, 0 };
    }

    // An element's rectangle in the page, as the page lays it out.
    QRect pageRect(int id, const QString &selector)
    {
        // The first match is used, so a selector such as "#preview li" means the first item. The
        // selector is inserted as a quoted string literal, so quotes inside it do not break the
        // script. Coordinates are relative to the page's visible area and fractions are cut off.
        const QJsonObject rect = evaluate(id,
            QStringLiteral("(() => { const r = document.querySelector(%1).getBoundingClientRect();"
                           " return {x: r.x, y: r.y, width: r.width, height: r.height}; })()")
                .arg(MarkdownResultRenderer::jsonString(selector)))
                                     .toObject();
        return QRect(int(rect.value(QStringLiteral("x")).toDouble()), int(rect.value(QStringLiteral("y")).toDouble()),
            int(rect.value(QStringLiteral("width")).toDouble()), int(rect.value(QStringLiteral("height")).toDouble()));
    }

    // Waits until the window stopped following its page: same place twice in a row, and the
    // page laid out for the window's height.
    QRect settledClientGeometry(int id)
    {
        const quint32 window = windowOf(id);
        QRect previous;
        QRect current;
        // The first round compares against an empty rectangle, so at least two readings 150 ms
        // apart are needed. The page is asked for its height only once the window has stood still;
        // the comparison takes one page pixel as one screen pixel.
        waitUntil([&] {
            previous = current;
            QTest::qWait(150);
            current = clientGeometry(window);
            return current == previous
                && evaluate(id, QStringLiteral("window.innerHeight")).toInt() == current.height();
        });
        return current;
    }

    void click(int id, const QString &selector)
    {
        // The window has to settle before the element is measured; a resize in between could move
        // either one and the click would miss.
        const QRect client = settledClientGeometry(id);
        const QRect inPage = pageRect(id, selector);
        // A window whose inside starts at (100, 50) and an element at (20, 10) of 40 by 20 have
        // the centre (39, 19) in the page, so the click goes to (139, 69).
        const QPoint point = client.topLeft() + inPage.center();
        // Returns when xdotool has finished, which may be before the page has handled the click.
        // Callers wait for the effect themselves.
        run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                QStringLiteral("click"), QStringLiteral("1") });
    }

    void waitClosed(int id)
    {
        EXPECT_TRUE(waitUntil([&] { return closed.contains(id); }, 10000)) << "viewer " << id;
    }

    QString outputs;
    QString exportPath;
    // Declared before the manager, so it is destroyed after it.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FloatingPanelManager> manager;
    // Viewer ids in the order they were shown. A viewer that is reopened adds an entry of its own.
    QList<int> shown;
    QList<int> closed;
    QStringList confirmations;
    // The Markdown texts given to the hand-off callback, one entry for each call.
    QStringList continued;
    QStringList failures;
    QList<QUrl> openedURLs;
};

// Counts pixels with a lightness below 110 out of 255, which on the light theme stand for drawn
// text.
int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // An area partly off the screen counts only its visible part. One wholly outside becomes an
    // empty rectangle, so the loops do not run and the result is 0.
    const QRect inside = area.intersected(image.rect());
    // QRect's bottom and right still belong to the rectangle, hence the inclusive comparisons.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (QColor(image.pixel(x, y)).lightness() < 110)
                ++count;
        }
    }
    return count;
}

} // namespace

// Checks the same answer at three levels: what the page's elements hold, what is drawn on the
// screen, and where clicks on its links lead. The script tags in the Markdown would end a script
// element early if the answer were put into the page unescaped.
TEST_F(ResultViewerE2ETest, OpensWithTheRenderedAnswer)
{
    const QString path = writeResult(header
        + QStringLiteral("\n\n# Heading\n\nSome text.\n\n- first item\n- second item\n\n"
                         "</script><script>window.injected = 1</script>\n\n[web](https://example.org/page) "
                         "[local](other.md)\n"));
    const int id = open(path);

    EXPECT_EQ(evaluate(id, QStringLiteral("document.querySelector('#preview h1').textContent")).toString(),
        QStringLiteral("Heading"));
    EXPECT_EQ(evaluate(id, QStringLiteral("document.querySelectorAll('#preview li').length")).toInt(), 2);
    // A new viewer starts with the markdown-it renderer.
    EXPECT_TRUE(
        evaluate(id, QStringLiteral("document.getElementById('markdownItRendererButton').classList.contains('active')"))
            .toBool());
    EXPECT_EQ(evaluate(id, QStringLiteral("document.querySelector('.question.plain').textContent")).toString(),
        QStringLiteral("Summarise the notes"));
    // The script tags are text on the page, and nothing ran.
    EXPECT_EQ(evaluate(id, QStringLiteral("typeof window.injected")).toString(), QStringLiteral("undefined"));
    EXPECT_TRUE(evaluate(id, QStringLiteral("document.getElementById('preview').textContent"))
                    .toString()
                    .contains(QStringLiteral("</script><script>window.injected = 1</script>")));

    // The screen shows the heading and the list where the page laid them out.
    const QRect client = settledClientGeometry(id);
    // Page coordinates are moved by the window's position, because the grab below covers the whole
    // screen.
    const QRect heading = pageRect(id, QStringLiteral("#preview h1")).translated(client.topLeft());
    const QRect item = pageRect(id, QStringLiteral("#preview li")).translated(client.topLeft());
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(testBuildPath(QStringLiteral("result-viewer-e2e.png")));
    // The limits are low since letters fill only a small part of their rectangle; an undrawn page
    // would give about none.
    EXPECT_GT(darkPixels(screen, heading), 40) << "heading at " << heading.x() << "," << heading.y();
    EXPECT_GT(darkPixels(screen, item), 15) << "list item at " << item.x() << "," << item.y();

    // Web links go to the browser; a link to a file next to the result opens nothing.
    click(id, QStringLiteral("a[href^='https']"));
    click(id, QStringLiteral("a[href$='other.md']"));
    EXPECT_TRUE(waitUntil([&] { return !openedURLs.isEmpty(); }));
    // Something that must not happen cannot be waited for, so a link wrongly opened gets 300 ms to
    // turn up before the list is compared.
    QTest::qWait(300);
    EXPECT_EQ(openedURLs, QList<QUrl> { QUrl(QStringLiteral("https://example.org/page")) });
    // The heading is still there, so the click on the local link did not lead the page away from
    // the answer.
    EXPECT_EQ(evaluate(id, QStringLiteral("document.querySelectorAll('#preview h1').length")).toInt(), 1);
    // The page asked for nothing it may not have, and its script ran without an error.
    EXPECT_FALSE(debugLog().contains(QStringLiteral("Result page was refused"))) << debugLog().toStdString();
    EXPECT_FALSE(debugLog().contains(QStringLiteral("Result page script error"))) << debugLog().toStdString();
}

TEST_F(ResultViewerE2ETest, EditsReachTheFileAfter700MillisecondsAndAtClose)
{
    const QString path = writeResult(QStringLiteral("start"));
    const int id = open(path);
    click(id, QStringLiteral("#editButton"));
    // xdotool types into whatever has the focus, so the keys must wait until the editor has it.
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(id, QStringLiteral("document.activeElement.id")).toString() == QStringLiteral("editor");
    }));
    // Puts the caret at the end, so that " typed" lands after "start".
    evaluate(id, QStringLiteral("editor.setSelectionRange(editor.value.length, editor.value.length)"));
    // The delay runs from the page's last change to the file's write, both by the wall clock: the
    // viewer's own, however late a busy machine brings it the keys or lets this test look.
    evaluate(id, QStringLiteral("document.addEventListener('input', () => { window.lastEditAt = Date.now(); }, true)"));

    // Keys 40 ms apart stay well below the 700 ms delay, so the six of them count as one spell of
    // typing.
    run(QStringLiteral("xdotool"),
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral(" typed") });
    ASSERT_TRUE(waitUntil([&] { return readFile(path) == "start typed"; }, 5000)) << readFile(path).constData();
    const qint64 written = QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    // With the last change at 1000 and the file written at 1712, the delay is 712 ms.
    const qint64 delay = written - qint64(evaluate(id, QStringLiteral("window.lastEditAt")).toDouble());
    RecordProperty("saveDelayMs", int(delay));
    // The range leaves 100 ms below the nominal 700 for coarse clocks and 800 above it for a slow
    // machine.
    EXPECT_GE(delay, 600);
    EXPECT_LE(delay, 1500);

    // Typing and closing at once: the close writes it.
    run(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral(" more") });
    // Escape follows the last key directly, without a pause for the delayed save.
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
    waitClosed(id);
    EXPECT_EQ(readFile(path), "start typed more");
}

TEST_F(ResultViewerE2ETest, CopyPutsThePlainAnswerOnTheClipboard)
{
    // Has a header, a heading mark, a list mark and bold text, none of which may survive in the
    // plain text.
    const int id = open(writeResult(header + QStringLiteral("\n\n# Plan\n\n- **Buy** milk\n")));
    click(id, QStringLiteral("#copyButton"));
    // Copying also closes the viewer. The paste comes after that, and as an X11 selection is
    // served by its owner, the text must still be on offer once the window is gone.
    waitClosed(id);
    EXPECT_EQ(confirmations, QStringList { QStringLiteral("Text copied") });
    // Another program pastes it.
    EXPECT_EQ(run(QStringLiteral("xclip"),
                  { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard") }),
        QStringLiteral("Plan\n\nBuy milk"));
}

TEST_F(ResultViewerE2ETest, SaveHTMLWritesTheExportFile)
{
    QDir().mkpath(QFileInfo(exportPath).absolutePath());
    const int id = open(writeResult(header + QStringLiteral("\n\n# Exported\n\nText with `code`.\n")));
    click(id, QStringLiteral("#saveHTMLButton"));
    waitClosed(id);
    EXPECT_EQ(confirmations, QStringList { QStringLiteral("HTML saved") });
    const QString html = QString::fromUtf8(readFile(exportPath));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html>\n<html data-theme=\"light\">")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<div class=\"question plain\">Summarise the notes</div><h1>Exported</h1>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<code>code</code>")));
    // The export must stand alone, without the page's channel to the application.
    EXPECT_FALSE(html.contains(QStringLiteral("quillmotMessageHandlers")));
}

TEST_F(ResultViewerE2ETest, WindowFollowsThePageHeightUntilTheUserResizesIt)
{
    const int id = open(writeResult(QStringLiteral("Short.")));
    const quint32 window = windowOf(id);
    // The limits checked here apply to the whole window, so the title bar and bottom border, the
    // third and fourth extents, are added to the inside height.
    auto frameHeight = [&] {
        const QList<int> extents = frameExtents(window);
        return clientGeometry(window).height() + extents[2] + extents[3];
    };
    // The page reports its own height after every resize; here the test alone gives heights.
    evaluate(id, QStringLiteral("window.removeEventListener('resize', notifyContentHeight)"));
    // 50 is less than the smallest window allowed, so the frame stops at 180.
    evaluate(id, QStringLiteral("window.quillmotMessageHandlers.quillmotContentHeight.postMessage(50)"));
    EXPECT_TRUE(waitUntil([&] { return frameHeight() == 180; })) << frameHeight();

    // A very long page stops at three quarters of the screen's visible height.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    evaluate(id, QStringLiteral("window.quillmotMessageHandlers.quillmotContentHeight.postMessage(5000)"));
    // The result is rounded down: a visible height of 1050 gives 787.5 and so 787.
    EXPECT_TRUE(waitUntil([&] { return frameHeight() == int(std::floor(visible.height() * 0.75)); }))
        << frameHeight() << " of " << visible.height();

    // The user's size wins from now on, and its width is kept for the next viewer.
    run(QStringLiteral("xdotool"),
        { QStringLiteral("windowsize"), QString::number(window), QStringLiteral("700"), QStringLiteral("300") });
    ASSERT_TRUE(waitUntil([&] { return defaults->number(FloatingPanelManager::storedWidthKey).has_value(); }));
    // The stored width may include the side borders, so it can be more than the 700 set for the
    // inside.
    EXPECT_GE(*defaults->number(FloatingPanelManager::storedWidthKey), 700);
    evaluate(id, QStringLiteral("window.quillmotMessageHandlers.quillmotContentHeight.postMessage(50)"));
    // The page's request must now change nothing, so the test gives it time to act before it looks
    // at the size.
    QTest::qWait(500);
    EXPECT_EQ(clientGeometry(window).size(), QSize(700, 300));
}

// Follows one viewer process from its early start through two viewers to its end. Its id and its
// process tree are recorded while it runs, since afterwards they could no longer be looked up.
TEST_F(ResultViewerE2ETest, WebEngineProcessesEndWithTheLastViewer)
{
    // Started ahead of the viewers, as for a run whose answer will be shown; both use it.
    manager->prepare();
    ASSERT_TRUE(waitUntil([&] { return !manager->viewerProcessIdentifiers().isEmpty(); }));
    const QList<qint64> hosts = manager->viewerProcessIdentifiers();
    const QString path = writeResult(header + QStringLiteral("\n\n# One\n"));
    const int first = open(path);
    const int second = open(path);
    ASSERT_EQ(manager->controllers().size(), 2);
    // Both viewers share the process started by prepare; no other was added.
    ASSERT_EQ(manager->viewerProcessIdentifiers(), hosts);
    // Without a sandbox the page runs inside the viewer process; with one, helpers run beside it.
    const QList<ProcessInfo> tree = processTree(hosts.first());
    ASSERT_GE(tree.size(), 1);
    // The viewer process is a child of this one and so is part of its tree. With 500 MiB in the
    // whole tree and 380 in the viewer's, 120 is this process's own share.
    const qint64 ownBefore = totalRssMiB(processTree(QCoreApplication::applicationPid())) - totalRssMiB(tree);
    RecordProperty("viewerProcessesWhileOpenMiB", int(totalRssMiB(tree)));
    std::printf("memory: two viewers open: viewer processes %lld MiB in %lld processes; this process %lld MiB\n",
        totalRssMiB(tree), qint64(tree.size()), ownBefore);

    // The first viewer is closed by the application and the second from the keyboard, so both ways
    // of closing are covered.
    manager->closeViewer(first);
    waitClosed(first);
    EXPECT_TRUE(processExists(hosts.first())) << "one viewer is still open";
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
    waitClosed(second);

    QElapsedTimer sinceClose;
    sinceClose.start();
    // Checks the ids recorded while both viewers were open, so a helper still counts if its parent
    // ends first and it is attached to another process.
    const bool allGone = waitUntil(
        [&] {
            for (const ProcessInfo &info : tree) {
                if (processExists(info.pid))
                    return false;
            }
            return true;
        },
        5000);
    EXPECT_TRUE(allGone);
    std::printf("memory: all viewer processes gone %lld ms after the last viewer closed; this process %lld MiB\n",
        sinceClose.elapsed(), totalRssMiB(processTree(QCoreApplication::applicationPid())));
    EXPECT_TRUE(manager->viewerProcessIdentifiers().isEmpty());
}

TEST_F(ResultViewerE2ETest, AppearanceChangeShowsTheEditedTextAfreshInPreview)
{
    const QString path = writeResult(header + QStringLiteral("\n\n# Before\n"));
    const int id = open(path);
    // Moves both pairs of switches away from their starting state; otherwise a fresh start could
    // not be told from no change.
    evaluate(id, QStringLiteral("setRendererMode('legacy'); setMode('edit')"));
    const QString edited = header + QStringLiteral("\n\n# After\n");
    // Setting the value from a script raises no input event, so one is sent by hand for the page
    // to notice the edit.
    evaluate(id,
        QStringLiteral("editor.value = %1; editor.dispatchEvent(new Event('input'))")
            .arg(MarkdownResultRenderer::jsonString(edited)));

    manager->setAppearancePreference(AppAppearancePreference::dark);
    // One script collects all five values, so they describe the same moment of the page.
    const QString state = QStringLiteral(
        "[document.documentElement.getAttribute('data-theme'), document.body.classList.contains('editing'),"
        " document.querySelector('#preview h1').textContent,"
        " document.getElementById('markdownItRendererButton').classList.contains('active'), editor.value]");
    QJsonArray seen;
    EXPECT_TRUE(waitUntil([&] {
        seen = evaluate(id, state).toArray();
        // While the page is not ready the answer may be no array at all. Its first entry then
        // reads as an empty string and the wait goes on.
        return seen.at(0).toString() == QStringLiteral("dark");
    }));
    EXPECT_FALSE(seen.at(1).toBool()) << "still editing";
    EXPECT_EQ(seen.at(2).toString(), QStringLiteral("After"));
    EXPECT_TRUE(seen.at(3).toBool()) << "the renderer starts afresh";
    EXPECT_EQ(seen.at(4).toString(), edited);
    // The edit still reaches the file.
    manager->closeViewer(id);
    waitClosed(id);
    EXPECT_EQ(readFile(path), edited.toUtf8());
}

// Each switch of the two pairs tells a screen reader whether it is the one on, and a click moves
// that with the switch's colour: on the bus, each is checked while on, and the change is heard.
TEST_F(ResultViewerE2ETest, EachSwitchOfAPairSaysWhetherItIsOn)
{
    const int id = open(writeResult(header + QStringLiteral("\n\n# Heading\n")));
    // Gives "aria-checked/active" for each switch in the order Markdown-it, Legacy, Preview, Edit,
    // the same order as the bus text below. At the start that is "true/true false/false true/true
    // false/false".
    const QString onInPage = QStringLiteral(
        "['markdownItRendererButton', 'legacyRendererButton', 'previewButton', 'editButton'].map(name => {"
        " const button = document.getElementById(name);"
        " return button.getAttribute('aria-checked') + '/' + button.classList.contains('active'); }).join(' ')");
    const qint64 viewer = manager->viewerProcessIdentifiers().value(0);
    const QString window = QStringLiteral("Quillmot Result - ") + resultName;
    // Each switch as the bus has it: 1 checked, 0 not, - not found.
    const auto onOverTheBus = [&] {
        QString said;
        for (const char *name : { "Markdown-it", "Legacy", "Preview", "Edit" }) {
            const std::optional<AccessibleElementStates> states
                = accessibleElementStates(viewer, window, QString::fromLatin1(name));
            // Not found is kept apart from unchecked, so a switch missing from the bus cannot pass
            // for one that is off.
            said += states ? (states->checked ? u'1' : u'0') : u'-';
        }
        return said;
    };
    // Has to exist before the first click, as it can only report changes made while it listens.
    const AccessibleStateWatch heard(viewer, QStringLiteral("checked"));
    EXPECT_EQ(evaluate(id, onInPage).toString().toStdString(), "true/true false/false true/true false/false");
    // The bus may lag behind the page, so its states are waited for, not read once.
    EXPECT_TRUE(waitUntil([&] { return onOverTheBus() == QStringLiteral("1010"); })) << onOverTheBus().toStdString();

    click(id, QStringLiteral("#legacyRendererButton"));
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(id, onInPage).toString() == QStringLiteral("false/false true/true true/true false/false");
    })) << evaluate(id, onInPage).toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return onOverTheBus() == QStringLiteral("0110"); })) << onOverTheBus().toStdString();
    click(id, QStringLiteral("#editButton"));
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(id, onInPage).toString() == QStringLiteral("false/false true/true false/false true/true");
    })) << evaluate(id, onInPage).toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return onOverTheBus() == QStringLiteral("0101"); })) << onOverTheBus().toStdString();
    // Each switch turned on or off was heard so, as it changed.
    const QList<QPair<QString, bool>> changes { { QStringLiteral("Legacy"), true },
        { QStringLiteral("Markdown-it"), false }, { QStringLiteral("Edit"), true },
        { QStringLiteral("Preview"), false } };
    // Each change must have been heard at some point; their order and any further events are not
    // checked.
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(
            changes.cbegin(), changes.cend(), [&](const auto &change) { return heard.heard().contains(change); });
    })) <<
        [&] {
            // Builds the list of heard changes for the message; it runs only if the expectation
            // fails.
            QStringList said;
            for (const auto &[name, on] : heard.heard())
                said << name + (on ? QStringLiteral(" on") : QStringLiteral(" off"));
            return said.join(QStringLiteral(", ")).toStdString();
        }();
}

// The fixture's hand-off answers false after 50 ms, when the viewer is already closing, so the
// edited text has to come back in a new viewer.
TEST_F(ResultViewerE2ETest, FailedHandOffReopensTheEditedText)
{
    const QString path = writeResult(header + QStringLiteral("\n\nOriginal answer\n"));
    const int id = open(path);
    const QString edited = header + QStringLiteral("\n\nEdited answer\n");
    evaluate(id,
        QStringLiteral("editor.value = %1; editor.dispatchEvent(new Event('input'))")
            .arg(MarkdownResultRenderer::jsonString(edited)));
    click(id, QStringLiteral("#continueButton"));
    waitClosed(id);
    // Exactly one hand-off took place, and it carried the edited text and not the one the viewer
    // was opened with.
    EXPECT_EQ(continued, QStringList { edited });
    EXPECT_EQ(readFile(path), edited.toUtf8());

    // Two viewers shown in all but one in the list means that the old one is gone and its
    // replacement is ready.
    ASSERT_TRUE(waitUntil([&] { return manager->controllers().size() == 1 && shown.size() == 2; }, 30000));
    const int reopened = manager->controllers().first().id;
    EXPECT_NE(reopened, id);
    EXPECT_EQ(evaluate(reopened, QStringLiteral("editor.value")).toString(), edited);
}

TEST_F(ResultViewerE2ETest, ImageResultShowsItsLargeImage)
{
    // Noise does not compress: more than 2 MB, more than the engine takes in a page's address.
    QImage noise(900, 900, QImage::Format_RGB32);
    // A fixed start value makes the same picture on every run.
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition. The shift drops the lowest 8
            // bits, which repeat soonest in this kind of generator, and leaves 24 for the colour.
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, state >> 8);
        }
    }
    QDir().mkpath(outputs + QLatin1Char('/') + resultName);
    ASSERT_TRUE(noise.save(outputs + QLatin1Char('/') + resultName + QStringLiteral("/image-1.png")));
    // Makes sure the picture really is large; a small one would pass without testing anything of
    // interest.
    ASSERT_GT(QFileInfo(outputs + QLatin1Char('/') + resultName + QStringLiteral("/image-1.png")).size(), 1500 * 1024);

    const int id = open(writeResult(
        header + QStringLiteral("\n\n![Generated image](") + resultName + QStringLiteral("/image-1.png)\n")));
    // Empty until the image has finished loading. The first 22 characters are exactly
    // "data:image/png;base64,", which shows that the image is inlined, and the natural width shows
    // that it was decoded.
    const QString script
        = QStringLiteral("(() => { const image = document.querySelector('#preview img');"
                         " return image.complete ? image.src.slice(0, 22) + ' ' + image.naturalWidth : ''; })()");
    QString described;
    EXPECT_TRUE(waitUntil([&] {
        described = evaluate(id, script).toString();
        return !described.isEmpty();
    })) << described.toStdString();
    EXPECT_EQ(described, QStringLiteral("data:image/png;base64, 900"));
}

// The five images carry their way of access as alternative text, so each width in the result can
// be traced to one of them. The picture is 6 pixels wide; an image that failed to load has a
// natural width of 0.
TEST_F(ResultViewerE2ETest, PageShowsNoFileTheImageInlinerRefuses)
{
    // A picture outside the outputs folder, reached by climbing out, by its absolute path, as a
    // file address and through a link beside the result; and one inside, which is inlined.
    QImage picture(6, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString secret = home.file(QStringLiteral("secret.png"));
    ASSERT_TRUE(picture.save(secret));
    ASSERT_TRUE(picture.save(outputs + QStringLiteral("/inside.png")));
    ASSERT_TRUE(QFile::link(secret, outputs + QStringLiteral("/link.png")));
    // From Documents/Quillmot/outputs this comes to "../../../secret.png". The check below makes
    // sure that the path really leaves the folder.
    const QString up = QDir(outputs).relativeFilePath(secret);
    ASSERT_TRUE(up.startsWith(QStringLiteral("../")));

    const int id = open(writeResult(header
        + QStringLiteral("\n\n![inside](inside.png)\n\n![up](%1)\n\n![absolute](%2)\n\n![address](%3)\n\n"
                         "![link](link.png)\n")
              .arg(up, secret, QUrl::fromLocalFile(secret).toString())));
    // Every image has loaded or failed. markdown-it makes no image of a file address; the page's
    // own renderer does.
    const QString widths = QStringLiteral(
        "(() => { const images = [...document.querySelectorAll('#preview img')];"
        " return images.length > 0 && images.every(i => i.complete) ? images.map(i => i.alt + '=' + i.naturalWidth)"
        " : null; })()");
    const QStringList refused = { QStringLiteral("up=0"), QStringLiteral("absolute=0"), QStringLiteral("link=0") };
    // Both renderers must refuse the same files, since each makes its image elements in its own
    // way.
    for (const QString &renderer : { QStringLiteral("markdown-it"), QStringLiteral("legacy") }) {
        SCOPED_TRACE(renderer.toStdString());
        evaluate(id, QStringLiteral("setRendererMode('%1')").arg(renderer));
        QJsonValue described;
        ASSERT_TRUE(waitUntil([&] {
            described = evaluate(id, widths);
            return described.isArray();
        })) << evaluate(id, QStringLiteral("document.getElementById('preview').innerHTML")).toString().toStdString();
        QStringList seen;
        for (const QJsonValue &value : described.toArray())
            seen << value.toString();
        QStringList expected = QStringList { QStringLiteral("inside=6") } + refused;
        // Images are listed in document order, so the address comes after inside, up and absolute
        // and before link.
        if (renderer == QStringLiteral("legacy"))
            expected.insert(3, QStringLiteral("address=0"));
        EXPECT_EQ(seen.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    }
    // The page did ask for the linked file under its own address and was turned down, so the width
    // of 0 comes from a refusal and not from a request never made.
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Result page was refused quillmot-result://viewer/link.png")))
        << debugLog().toStdString();
}
