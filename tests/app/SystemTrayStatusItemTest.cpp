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

// The launch's work after the icon: run once, never inside the call that asks for it, at once
// where no tray shows the icon, and before the menu is built when the menu opens first.
TEST(SystemTrayStatusItem, WhatWaitsForTheIconRunsOnceAndBeforeAMenuThatOpensFirst)
{
    SystemTrayStatusItem item; // not shown: no tray to wait for
    int runs = 0;
    item.whenIconShown([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    item.whenIconShown([&] { ++runs; });
    int runsWhenTheMenuWasBuilt = -1;
    QObject::connect(&item, &StatusItem::menuAboutToShow, &item, [&] { runsWhenTheMenuWasBuilt = runs; });
    Q_EMIT item.menu()->aboutToShow();
    EXPECT_EQ(runsWhenTheMenuWasBuilt, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}
