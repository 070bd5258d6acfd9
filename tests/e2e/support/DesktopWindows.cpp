/*
 * Asks the X desktop about its windows by running xdotool, xprop and xwininfo as child processes
 * and parsing what they print. The two helpers at the top start a tool, wait for its end by
 * polling, and hand back its text or the numbers in it. The geometry functions turn those into
 * rectangles, and the work-area check combines two of them. A tool that fails mostly shows up as
 * an empty string, list or rectangle, which callers have to test for.
 */
#include "e2e/support/DesktopWindows.h"

#include "platform_e2e/DesktopSupport.h"
#include "support/VirtualClock.h"

#include <QMargins>
#include <QProcess>
#include <QRegularExpression>

namespace quillmot::test {
namespace {

QString xdotoolPrinted(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // Polling the state, rather than blocking in waitForFinished, lets our events be handled
    // meanwhile. The result is ignored: after 5 s the caller gets whatever was printed so far.
    waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The numbers after the "=" of an xprop line.
QList<int> xpropNumbers(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xprop"), arguments);
    waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 5000);
    // Without an "=" in the output this is empty, so digits in a message about a missing property
    // are not taken for values.
    const QString values = QString::fromUtf8(tool.readAllStandardOutput()).section(QLatin1Char('='), 1);
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    QList<int> numbers;
    for (auto match = number.globalMatch(values); match.hasNext();)
        numbers << match.next().captured().toInt();
    return numbers;
}

} // namespace

QRect workArea()
{
    const QList<int> area = xpropNumbers({ QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA") });
    // The property lists four numbers per virtual desktop: x, y, width and height. The first four
    // are the first desktop's.
    return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
}

QRect framedWindowGeometry(const QString &window)
{
    QProcess tool;
    tool.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window });
    waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 5000);
    const QString info = QString::fromUtf8(tool.readAllStandardOutput());
    const auto value = [&](const char *label) {
        // A label that is not found captures nothing and reads as 0.
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(label)));
        return line.match(info).captured(1).toInt();
    };
    const QRect content(
        value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    // Left, right, top, bottom; a frameless panel has none.
    const QList<int> extents = xpropNumbers({ QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS") });
    if (extents.size() != 4)
        return content;
    // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
    // bottom, hence the swapped indexes. Extents 1, 1, 24, 2 around content at 100,100 of 400x300
    // give 99,76 and 402x326.
    return content.marginsAdded(QMargins(extents[0], extents[2], extents[1], extents[3]));
}

::testing::AssertionResult fitsTheWorkArea(const QString &window)
{
    const QRect area = workArea();
    const QRect framed = framedWindowGeometry(window);
    if (area.isEmpty() || framed.isEmpty())
        return ::testing::AssertionFailure() << "no geometry for window " << window.toStdString();
    // A frame that just touches the edge of the work area still counts as inside.
    if (!area.contains(framed))
        return ::testing::AssertionFailure()
            << "the window with its frame at " << framed.x() << "," << framed.y() << " " << framed.width() << "x"
            << framed.height() << " is not within the work area " << area.x() << "," << area.y() << " " << area.width()
            << "x" << area.height();
    return ::testing::AssertionSuccess();
}

QStringList visibleWindowsNamed(const QString &pattern)
{
    return xdotoolPrinted(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern })
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString visibleWindowTitled(const QString &title)
{
    // Escaped and anchored, "a.b" becomes "^a\.b$", so a longer title does not match.
    return visibleWindowsNamed(QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')).value(0);
}

QRect windowGeometry(const QString &window)
{
    // Position and geometry are printed on separate lines, so the dot has to match newlines too.
    static const QRegularExpression geometry(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = geometry.match(xdotoolPrinted({ QStringLiteral("getwindowgeometry"), window }));
    if (!match.hasMatch())
        return {};
    return { match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
        match.captured(4).toInt() };
}

QString activeWindow()
{
    return xdotoolPrinted({ QStringLiteral("getactivewindow") }).trimmed();
}

::testing::AssertionResult runXdotool(const QStringList &arguments)
{
    const auto tool = startXdotool(arguments);
    if (!waitUntil([&] { return tool->state() == QProcess::NotRunning; }, 10000))
        return ::testing::AssertionFailure() << "xdotool did not end: " << arguments.join(' ').toStdString();
    if (tool->exitCode() != 0)
        return ::testing::AssertionFailure()
            << "xdotool exited with " << tool->exitCode() << ": " << arguments.join(' ').toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace quillmot::test
