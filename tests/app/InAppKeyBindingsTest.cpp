#include "app/InAppKeyBindings.h"

#include "system/HotkeyCaptureShield.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

struct KeyCountingWindow : QWindow {
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    int keys = 0;
};

// Ctrl+, acts once, where a window receives it, and only when nothing else is taking keys.
TEST(InAppKeyBindings, CtrlCommaActsOnceAtTheWindowAndNotWhileARecorderTakesKeys)
{
    int opened = 0;
    InAppKeyBindings keys({ { QKeyCombination(Qt::ControlModifier, Qt::Key_Comma), [&] { ++opened; } } });
    KeyCountingWindow window;
    QObject item; // what the window hands the key down to

    struct Case {
        const char *name;
        QObject *target;
        Qt::KeyboardModifiers modifiers;
        bool recording;
        bool acts;
    };
    const QList<Case> cases {
        { "Ctrl+, at a window", &window, Qt::ControlModifier, false, true },
        { "Ctrl+, on the keypad", &window, Qt::ControlModifier | Qt::KeypadModifier, false, true },
        { "Ctrl+Shift+,", &window, Qt::ControlModifier | Qt::ShiftModifier, false, false },
        { "a plain comma", &window, Qt::NoModifier, false, false },
        { "passed down to an item", &item, Qt::ControlModifier, false, false },
        { "while a recorder records", &window, Qt::ControlModifier, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened = 0;
        window.keys = 0;
        if (c.recording)
            HotkeyCaptureShield::instance().begin();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, c.modifiers, QStringLiteral(","));
        QCoreApplication::sendEvent(c.target, &press);
        if (c.recording)
            HotkeyCaptureShield::instance().end();
        EXPECT_EQ(opened, c.acts ? 1 : 0);
        // A key that acted goes no further.
        if (c.target == &window)
            EXPECT_EQ(window.keys, c.acts ? 0 : 1);
    }
}

// In the open tray menu the key runs its row's command and the menu goes, as after a click.
TEST(InAppKeyBindings, CtrlCommaInAnOpenMenuClosesItAndActs)
{
    int opened = 0;
    InAppKeyBindings keys({ { QKeyCombination(Qt::ControlModifier, Qt::Key_Comma), [&] { ++opened; } } });
    QMenu menu;
    menu.addAction(QStringLiteral("Settings\tCtrl+,"));
    menu.popup(QPoint(10, 10));
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    QCoreApplication::sendEvent(menu.windowHandle(), &press);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(menu.isVisible());
}

} // namespace
