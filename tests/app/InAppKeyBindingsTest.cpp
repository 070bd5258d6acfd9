#include "app/InAppKeyBindings.h"

#include "app/SystemTrayStatusItem.h"
#include "system/HotkeyCaptureShield.h"

#include <QAction>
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

// The open tray menu takes the keys its rows show.
TEST(InAppKeyBindings, TheTrayMenuRowsCarryTheirKeys)
{
    SystemTrayStatusItem item;
    StatusMenuModel model;
    StatusMenuItem settings;
    settings.title = QStringLiteral("Settings");
    settings.action = StatusMenuAction::openSettings;
    settings.keyEquivalent = MenuKeyEquivalent { QStringLiteral(","), { HotkeyModifier::control } };
    StatusMenuItem feedback;
    feedback.title = QStringLiteral("Feedback");
    model.items << settings << feedback;
    item.setMenu(model);

    const QList<QAction *> rows = item.menu()->actions();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Comma)));
    EXPECT_EQ(rows[0]->text(), QStringLiteral("Settings\tCtrl+,"));
    EXPECT_TRUE(rows[1]->shortcut().isEmpty());
}

} // namespace
