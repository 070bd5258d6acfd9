#include "e2e/support/TrayMenu.h"

#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/VirtualClock.h"

#include <QStringList>

namespace quillmot::test {

::testing::AssertionResult chooseTrayMenuRow(const AppProcess &app, int rowsFromBottom)
{
    std::optional<QRect> icon;
    const bool docked = waitUntil(
        [&] {
            icon = dockedIconGeometry();
            return icon && icon->x() >= 0 && icon->y() >= 0;
        },
        15000);
    if (!docked)
        return ::testing::AssertionFailure() << "the tray icon never docked";
    // The menu is rebuilt each time it opens; once that is logged its rows are the current ones.
    const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
    const qsizetype before = app.logSinceStart().count(rebuilt);
    if (!keys({ QStringLiteral("mousemove"), QString::number(icon->center().x()), QString::number(icon->center().y()),
            QStringLiteral("click"), QStringLiteral("3") }))
        return ::testing::AssertionFailure() << "xdotool could not click the tray icon";
    if (!waitUntil([&] { return app.logSinceStart().count(rebuilt) > before; }, 5000))
        return ::testing::AssertionFailure() << "the tray menu did not open";
    QStringList arguments { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60") };
    for (int i = 0; i < rowsFromBottom; ++i)
        arguments << QStringLiteral("Up");
    arguments << QStringLiteral("Return");
    // The rebuild is logged before the menu is mapped and takes the keyboard; nothing tells when
    // it has, so the keys wait the moment a menu takes to appear.
    pump(300);
    if (!keys(arguments))
        return ::testing::AssertionFailure() << "xdotool could not pick the row";
    return ::testing::AssertionSuccess();
}

} // namespace quillmot::test
