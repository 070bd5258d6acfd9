#include "app/SystemTrayStatusItem.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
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

namespace {

// What a tray host hears of the menu: rows added or removed are a new layout, a row's changed
// words or state only its properties.
struct MenuChanges : QObject {
    int rowsAddedOrRemoved = 0;
    int rowsChanged = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)
            ++rowsAddedOrRemoved;
        if (event->type() == QEvent::ActionChanged)
            ++rowsChanged;
        return false;
    }
};

StatusMenuModel menuWithRecentRuns(const QStringList &runs)
{
    StatusMenuModel model;
    StatusMenuItem header;
    header.type = StatusMenuItem::Type::header;
    header.title = QStringLiteral("ACTIVITY");
    model.items << header;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        StatusMenuItem run;
        run.title = runs[i];
        run.action = StatusMenuAction::openHistoryEntry;
        run.tag = StatusMenuModel::firstActivityTag + i;
        model.items << run;
    }
    StatusMenuItem separator;
    separator.type = StatusMenuItem::Type::separator;
    StatusMenuItem quit;
    quit.title = QStringLiteral("Quit Quillmot");
    quit.action = StatusMenuAction::quitApp;
    model.items << separator << quit;
    return model;
}

} // namespace

// The menu is rebuilt from the model whenever it opens and after most runs; its rows are
// replaced only when they change, and a row whose words change keeps its place and its action.
TEST(SystemTrayStatusItem, RowsAreReplacedOnlyWhenTheMenuChangesItsRows)
{
    SystemTrayStatusItem item;
    MenuChanges changes;
    item.menu()->installEventFilter(&changes);
    int quits = 0;
    QObject::connect(&item, &StatusItem::actionTriggered, &item,
        [&](StatusMenuAction action, qint64) { quits += action == StatusMenuAction::quitApp; });

    item.setMenu(menuWithRecentRuns({ QStringLiteral("Fix: teh") }));
    EXPECT_EQ(changes.rowsAddedOrRemoved, 4);
    QAction *firstRun = item.menu()->actions().at(1);

    struct Step {
        const char *what;
        QStringList runs;
        bool rowsReplaced;
        QString secondRowText;
    };
    const Step steps[] = {
        { "the same menu again", { QStringLiteral("Fix: teh") }, false, QStringLiteral("Fix: teh") },
        { "a run's title changed", { QStringLiteral("Fix: the") }, false, QStringLiteral("Fix: the") },
        { "a second run", { QStringLiteral("Fix: the"), QStringLiteral("Dictate") }, true, QStringLiteral("Fix: the") },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        changes.rowsAddedOrRemoved = 0;
        changes.rowsChanged = 0;
        item.setMenu(menuWithRecentRuns(step.runs));
        EXPECT_EQ(changes.rowsAddedOrRemoved > 0, step.rowsReplaced);
        EXPECT_EQ(item.menu()->actions().size(), step.runs.size() + 3);
        EXPECT_EQ(item.menu()->actions().at(1)->text(), step.secondRowText);
        if (!step.rowsReplaced) {
            EXPECT_EQ(item.menu()->actions().at(1), firstRun);
            EXPECT_EQ(changes.rowsChanged > 0, step.runs != QStringList { QStringLiteral("Fix: teh") });
        }
    }

    // A title changed in place is what the next identical model is compared with.
    item.setMenuItemTitle(StatusMenuModel::firstActivityTag, QStringLiteral("Fix: renamed"));
    item.setMenu(menuWithRecentRuns({ QStringLiteral("Fix: the"), QStringLiteral("Dictate") }));
    EXPECT_EQ(item.menu()->actions().at(1)->text(), QStringLiteral("Fix: the"));

    item.menu()->actions().constLast()->trigger();
    EXPECT_EQ(quits, 1);
}
