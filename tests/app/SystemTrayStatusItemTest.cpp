#include "app/SystemTrayStatusItem.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPalette>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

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

// The menu is rebuilt from the model whenever it opens and after most runs. A tray host hears of
// each row added or removed as a new layout and of each changed row as new properties: rows keep
// their place, a new run adds one row instead of replacing them all, and a row whose words change
// announces only that.
TEST(SystemTrayStatusItem, RowsKeepTheirPlaceAndOnlyWhatChangesIsAnnounced)
{
    SystemTrayStatusItem item;
    MenuChanges changes;
    item.menu()->installEventFilter(&changes);
    QList<std::pair<StatusMenuAction, qint64>> chosen;
    QObject::connect(&item, &StatusItem::actionTriggered, &item, [&](StatusMenuAction action, qint64 tag) {
        chosen.append({ action, tag });
    });

    item.setMenu(menuWithRecentRuns({ QStringLiteral("Fix: teh") }));
    EXPECT_EQ(changes.rowsAddedOrRemoved, 4);
    QAction *firstRun = item.menu()->actions().at(1);

    struct Step {
        const char *what;
        QStringList runs;
        int rowsAddedOrRemoved;
        std::optional<int> rowsChanged; // where the count is the point
    };
    const Step steps[] = {
        { "the same menu again", { QStringLiteral("Fix: teh") }, 0, 0 },
        { "a run's title changed", { QStringLiteral("Fix: the") }, 0, 1 },
        { "a second run", { QStringLiteral("Fix: the"), QStringLiteral("Dictate") }, 1, std::nullopt },
        { "back to one run", { QStringLiteral("Fix: the") }, 1, std::nullopt },
        { "the second run again", { QStringLiteral("Fix: the"), QStringLiteral("Dictate") }, 1, std::nullopt },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        changes.rowsAddedOrRemoved = 0;
        changes.rowsChanged = 0;
        item.setMenu(menuWithRecentRuns(step.runs));
        EXPECT_EQ(changes.rowsAddedOrRemoved, step.rowsAddedOrRemoved);
        if (step.rowsChanged)
            EXPECT_EQ(changes.rowsChanged, *step.rowsChanged);
        const QList<QAction *> actions = item.menu()->actions();
        ASSERT_EQ(actions.size(), step.runs.size() + 3);
        EXPECT_EQ(actions.at(1), firstRun);
        for (qsizetype i = 0; i < step.runs.size(); ++i)
            EXPECT_EQ(actions.at(i + 1)->text(), step.runs[i]);
        EXPECT_TRUE(actions.at(step.runs.size() + 1)->isSeparator());
        // A row's action that became the separator keeps none of the row's words, which the menu
        // would draw as the separator's heading.
        EXPECT_EQ(actions.at(step.runs.size() + 1)->text(), QString());
        EXPECT_FALSE(actions.constLast()->isSeparator());
        EXPECT_EQ(actions.constLast()->text(), QStringLiteral("Quit Quillmot"));
    }

    // A title changed in place is what the next identical model is compared with.
    item.setMenuItemTitle(StatusMenuModel::firstActivityTag, QStringLiteral("Fix: renamed"));
    item.setMenu(menuWithRecentRuns({ QStringLiteral("Fix: the"), QStringLiteral("Dictate") }));
    EXPECT_EQ(item.menu()->actions().at(1)->text(), QStringLiteral("Fix: the"));

    // Each row does what the row now in its place does, whichever row it was made for.
    item.menu()->actions().at(2)->trigger();
    item.menu()->actions().constLast()->trigger();
    item.menu()->actions().at(0)->trigger(); // the header does nothing
    const QList<std::pair<StatusMenuAction, qint64>> expected = {
        { StatusMenuAction::openHistoryEntry, StatusMenuModel::firstActivityTag + 1 },
        { StatusMenuAction::quitApp, 0 },
    };
    EXPECT_EQ(chosen, expected);
}
