// A window opened as a person opens it (a row of the tray menu, a shortcut, the helpers panel)
// comes to the front with one of its controls holding the keyboard: the first key typed or Tab
// pressed there acts in it, and a screen reader says where it is. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowClosing.h"
#include "e2e/support/WindowE2ETest.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <optional>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class WindowsOpenWithFocusE2ETest : public WindowE2ETest {
protected:
    WindowsOpenWithFocusE2ETest()
        : WindowE2ETest(QStringLiteral("Quillmot Settings"))
    {
    }
};

TEST_F(WindowsOpenWithFocusE2ETest, EachWindowOpensWithAControlHoldingTheKeyboard)
{
    // The Ask window on Super+Shift+K, opening for voice as it was left.
    writeFile(app->configFolder() + QStringLiteral("/settings.json"), R"({"askHelperMigrationCompleted": true,
        "windowHotkeys": {"ask": {"key": "k", "modifiers": ["command", "shift"], "enabled": true}},
        "singletons": {"ask": {"name": "Ask AI", "symbolName": "sparkles", "accent": "amber", "baselinePrompt": "",
            "lastInputMode": "voice", "lastCompactView": false}, "capture": {}}})");
    ASSERT_NO_FATAL_FAILURE(launch(QStringLiteral("window:ask=Super+Shift+K")));
    // The tray menu then has the saved time, whose row opens the usage statistics.
    ASSERT_NO_FATAL_FAILURE(finishOneFixRunOnALongSelection());

    const auto trayRow
        = [&](int fromBottom) { return [&, fromBottom] { ASSERT_TRUE(chooseTrayMenuRow(*app, fromBottom)); }; };
    const struct {
        const char *what;
        QString name;
        std::function<void()> open;
    } windows[] = {
        { "Settings", QStringLiteral("^Quillmot Settings$"), trayRow(2) },
        { "Prompt Sandbox", QStringLiteral("^Quillmot Prompt Sandbox$"), trayRow(6) },
        { "Usage Statistics", QStringLiteral("^Quillmot Usage Statistics$"), trayRow(4) },
        // Fix, the helpers panel's first row, opened for editing with Ctrl+Return.
        { "Edit Helper", QStringLiteral("^Edit Helper$"),
            [&] {
                ASSERT_TRUE(keys(superShiftHArguments(ReleaseOrder::letterFirst)));
                ASSERT_TRUE(waitUntil(
                    [&] {
                        const QString panel = visibleWindowTitled(QStringLiteral("Quillmot helpers"));
                        return !panel.isEmpty() && activeWindow() == panel;
                    },
                    10000))
                    << "the helpers panel did not come to the front";
                ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
            } },
        { "Ask in voice mode", QStringLiteral("^Quillmot Assistant$"),
            [&] {
                ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("super+shift+k") }));
            } },
    };
    for (const auto &row : windows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(row.open());
        QString window;
        ASSERT_TRUE(waitUntil(
            [&] {
                window = visibleWindowsNamed(row.name).value(0);
                return !window.isEmpty() && activeWindow() == window;
            },
            15000))
            << "no window named " << row.name.toStdString() << " in front";
        const QString title = xdotoolOutput({ QStringLiteral("getwindowname"), window }).trimmed();
        std::optional<QString> focused;
        EXPECT_TRUE(waitUntil(
            [&] {
                focused = accessibleFocusedName(pid(), title);
                return focused.has_value();
            },
            5000))
            << "nothing in " << title.toStdString()
            << " holds the keyboard: " << accessibleTexts(pid(), title).join(QStringLiteral(" | ")).toStdString();
        std::printf("[measure] %s opens with the keyboard on \"%s\"\n", row.what,
            qPrintable(focused.value_or(QStringLiteral("<nothing>"))));
        ASSERT_NO_FATAL_FAILURE(closeWindowAsAPerson(row.name));
        // The edit window hands back to the helpers panel; it goes too.
        if (const QString panel = visibleWindowTitled(QStringLiteral("Quillmot helpers")); !panel.isEmpty())
            ASSERT_NO_FATAL_FAILURE(closeWindowAsAPerson(QStringLiteral("^Quillmot helpers$")));
    }
}

} // namespace
