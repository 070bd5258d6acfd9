#include "e2e/support/WindowClosing.h"

#include "e2e/support/DesktopWindows.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace quillmot::test {

void closeWindowAsAPerson(const QString &pattern)
{
    const QString window = visibleWindowsNamed(pattern).value(0);
    ASSERT_FALSE(window.isEmpty()) << "no window named " << pattern.toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
        QStringLiteral("alt+F4") }));
    ASSERT_TRUE(waitUntil([&] { return visibleWindowsNamed(pattern).isEmpty(); }, 5000))
        << pattern.toStdString() << " did not close";
    // The application goes back to being a tray program meanwhile, which would close a menu
    // opened at that instant.
    pump(1200);
}

} // namespace quillmot::test
