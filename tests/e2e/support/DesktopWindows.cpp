#include "e2e/support/DesktopWindows.h"

#include "platform_e2e/DesktopSupport.h"
#include "support/VirtualClock.h"

#include <QProcess>
#include <QRegularExpression>

namespace quillmot::test {
namespace {

QString xdotoolPrinted(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

QStringList visibleWindowsNamed(const QString &pattern)
{
    return xdotoolPrinted(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern })
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString visibleWindowTitled(const QString &title)
{
    return visibleWindowsNamed(QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')).value(0);
}

QRect windowGeometry(const QString &window)
{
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
