#include "app/SystemTrayStatusItem.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>

#include <gtest/gtest.h>

using namespace quillmot;

TEST(SystemTrayStatusItem, TheMenuTakesTheDarkAppearanceWhenTheModelAsksAndTheAppsPaletteOtherwise)
{
    SystemTrayStatusItem item; // no tray is asked for until it is shown
    StatusMenuModel model;
    StatusMenuItem row;
    row.title = QStringLiteral("Quit Quillmot");
    row.type = StatusMenuItem::Type::action;
    model.items << row;

    model.dark = true;
    item.setMenu(model);
    const QPalette dark = item.menu()->palette();
    EXPECT_LT(dark.color(QPalette::Window).lightness(), 80);
    EXPECT_GT(dark.color(QPalette::WindowText).lightness(), 200);
    EXPECT_LT(dark.color(QPalette::Disabled, QPalette::Text).alpha(), dark.color(QPalette::Text).alpha());

    model.dark = false;
    item.setMenu(model);
    EXPECT_EQ(item.menu()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(item.menu()->actions().size(), 1);
}
