// The caret rests after a spell without input, blinks again at the next key and the desktop's
// blink rate comes back whole, also when the rest ends with the app.
#include "ui/CaretBlinkRest.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quillmot;

TEST(CaretBlinkRestTest, RestsWithoutInputAndBlinksAgainAtTheNextKey)
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const int desktopFlashTime = hints->cursorFlashTime();
    ASSERT_GT(desktopFlashTime, 0);
    QWindow window;
    window.show();
    {
        CaretBlinkRest rest(50);
        EXPECT_EQ(hints->cursorFlashTime(), desktopFlashTime);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.resting(); }, 2000));
        EXPECT_EQ(hints->cursorFlashTime(), 0);

        QTest::keyClick(&window, Qt::Key_A);
        EXPECT_FALSE(rest.resting());
        EXPECT_EQ(hints->cursorFlashTime(), desktopFlashTime);
        // Each key starts the spell again; a key that keeps coming keeps the caret blinking.
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(20);
            QTest::keyClick(&window, Qt::Key_B);
        }
        EXPECT_FALSE(rest.resting());

        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.resting(); }, 2000));
    }
    EXPECT_EQ(hints->cursorFlashTime(), desktopFlashTime);
}
