// The Usage Statistics window offscreen, in both appearances, without a QML warning: the loading
// card before the first figures, the statistics with every section, a range picked through the
// picker (an empty range, then all time), a range of assistant runs only, the figures counting up
// (and jumping with reduced motion), the explanation bubble, and the mascot's geometry. In each
// state a screen reader reads every shown text, and the keyboard reaches every control.
// QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps a picture of each state.
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsWindowController.h"

#include "core/DebugLogger.h"
#include "model/Helper.h"
#include "storage/RunHistoryEntry.h"
#include "support/AccessibleTree.h"
#include "support/QmlWarnings.h"
#include "support/ReviewPicture.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word");
    return list.join(u' ');
}

// The virtual clock's start is 2026-03-05 14:07:09 UTC; every entry is some days before it, so
// "Today" holds none of them.
RunHistoryEntry usageEntry(const char *source, const char *helper, int inputWords, int outputWords, int daysAgo,
    std::optional<double> audioSeconds = std::nullopt)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC).addDays(-daysAgo);
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.sourceLabel = QString::fromUtf8(source);
    entry.helperName = QString::fromUtf8(helper);
    entry.inputText = words(inputWords);
    entry.outputText = words(outputWords);
    entry.audioDurationSeconds = audioSeconds;
    return entry;
}

QList<RunHistoryEntry> everyKindOfUse()
{
    return {
        usageEntry("Voice", "Dictate", 0, 70, 1, 12.0),
        // No recorded duration: its speaking time is estimated, and the note says so.
        usageEntry("Voice", "Dictate", 0, 40, 2),
        usageEntry("Selected Text", "Polish", 120, 90, 1),
        usageEntry("Selected Text", "Polish", 120, 90, 2),
        usageEntry("Selected Text", "Polish", 120, 90, 3),
        usageEntry("Clipboard", "Summarize", 200, 40, 1),
        usageEntry("Selected Text", "Summarize", 200, 40, 4),
        usageEntry("Screenshot", "Describe Screen", 50, 120, 2),
        usageEntry("Ask", "Ask AI", 0, 300, 1),
        usageEntry("Assistant", "Ask AI", 0, 280, 3),
    };
}

QList<Helper> usageHelpers()
{
    return {
        Helper({ .name = QStringLiteral("Dictate"), .source = Helper::Source::voice }),
        Helper({ .name = QStringLiteral("Polish"), .source = Helper::Source::selectedText }),
        Helper({ .name = QStringLiteral("Summarize"), .source = Helper::Source::selectedText }),
        Helper({ .name = QStringLiteral("Describe Screen"), .source = Helper::Source::screenshot }),
        Helper({ .name = QStringLiteral("Ask AI"), .source = Helper::Source::assistant }),
    };
}

void usageNamedItems(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            found << child;
        usageNamedItems(child, name, found);
    }
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

class UsageStatisticsWindowViewTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }
    void TearDown() override
    {
        controller.reset();
        QCoreApplication::processEvents();
        Theme::instance()->setDark(false);
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    // Opens the window; it shows its loading card until the clock lets the first figures in.
    void open(QList<RunHistoryEntry> entries = everyKindOfUse(), bool reduceMotion = false,
        UsageStatisticsRange range = UsageStatisticsRange::last7)
    {
        UsageStatisticsWindowController::Setup setup;
        setup.entries = std::move(entries);
        setup.helpers = usageHelpers();
        setup.selectedRange = range;
        setup.onSelectedRangeChange = [this](UsageStatisticsRange picked) { pickedRanges << picked; };
        setup.clock = &clock;
        setup.timeZone = QTimeZone::utc();
        setup.reduceMotion = reduceMotion;
        setup.makeWindow = &UsageStatisticsWindowController::makeQuickWindow;
        controller = std::make_unique<UsageStatisticsWindowController>(std::move(setup));
        controller->showWindow();
        ASSERT_TRUE(quick().hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick().quickWindow()));
    }
    // The deferred first computation, then the counts run to their end.
    void settle(bool counts = true)
    {
        clock.advance(1ms);
        QTest::qWait(counts ? model().countDurationMs() + 150 : 40);
    }

    QuickAppWindow &quick() const { return *static_cast<QuickAppWindow *>(controller->appWindow()); }
    UsageStatisticsModel &model() const { return *controller->model(); }
    QQuickWindow *window() const { return quick().quickWindow(); }
    QStringList texts() const { return shownTexts(window()->contentItem()); }
    QQuickItem *drawn(const char *name) const
    {
        QList<QQuickItem *> found;
        usageNamedItems(window()->contentItem(), QLatin1String(name), found);
        return found.isEmpty() ? nullptr : found.first();
    }
    QList<QQuickItem *> allDrawn(const char *name) const
    {
        QList<QQuickItem *> found;
        usageNamedItems(window()->contentItem(), QLatin1String(name), found);
        return found;
    }
    QString figure(const char *name) const { return drawn(name)->property("text").toString(); }
    // What a screen reader is told of the shown elements with that role, in the order drawn.
    QStringList accessibleNamesShown(QAccessible::Role role) const
    {
        QStringList names;
        for (const AccessibleNode &node : accessibleNodes(window())) {
            if (node.role == role)
                names << node.name;
        }
        return names;
    }
    // The picker's choice a screen reader names `title`.
    QQuickItem *rangeChoice(const QString &title) const
    {
        for (int i = 0; i < 4; ++i) {
            for (QQuickItem *segment : allDrawn(qPrintable(QStringLiteral("segment%1").arg(i)))) {
                if (segment->isVisible() && accessibleName(segment) == title)
                    return segment;
            }
        }
        return nullptr;
    }
    void click(QQuickItem *item) const
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
        QTest::qWait(20);
    }
    void scrollToEnd() const
    {
        QQuickItem *statistics = drawn("statistics");
        const double end = statistics->property("contentHeight").toDouble() - statistics->height();
        statistics->setProperty("contentY", std::max(0.0, end));
        QTest::qWait(40);
    }
    void picture(const QString &name) const { keepReviewPicture(window(), QStringLiteral("usage-statistics"), name); }

    VirtualClock clock;
    QmlWarnings warnings;
    QList<UsageStatisticsRange> pickedRanges;
    std::unique_ptr<UsageStatisticsWindowController> controller;
};

TEST_F(UsageStatisticsWindowViewTest, EveryStateDrawsInBothAppearances)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        pickedRanges.clear();
        open();
        EXPECT_EQ(window()->title(), QStringLiteral("Quillmot Usage Statistics"));
        EXPECT_EQ(window()->size(), QSize(860, 720));
        EXPECT_EQ(window()->minimumSize(), QSize(760, 600));

        // Before the first figures: the loading card, and no statistics.
        QTest::qWait(40);
        QStringList shown = texts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Loading local activity")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Usage Statistics")));
        EXPECT_FALSE(shown.contains(QStringLiteral("TOTAL SAVED TIME")));
        picture(QStringLiteral("loading"));
        EXPECT_EQ(accessibilityFaults(window()).join(u'\n').toStdString(), "");

        settle();
        shown = texts();
        EXPECT_FALSE(shown.contains(QStringLiteral("Loading local activity")));
        for (const char *text : { "TOTAL SAVED TIME", "Today", "7 Days", "30 Days", "All Time", "FROM DICTATION",
                 "FROM TRANSFORM", "Helpers used", "Active days", "DICTATION", "SPEAKING TIME", "TYPING TIME",
                 "YOU'VE SAVED", "Words dictated", "Dictations", "Avg dictation time", "Avg words per dictation",
                 "Some dictations are missing recorded speaking time.", "TRANSFORM", "Polish", "Summarize", "Before",
                 "After", "ASSISTANT", "Words generated", "OVERVIEW", "Helper Type Mix", "Input Source Mix" })
            EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
        // The counted figures end on the model's wording of the values.
        EXPECT_EQ(figure("totalSaved"), model().savedDurationText(model().totalSavedSeconds()));
        EXPECT_EQ(drawn("helpersUsed")->property("valueText").toString(), QStringLiteral("10"));
        EXPECT_EQ(accessibleName(drawn("activeDays")), QStringLiteral("Active days"));
        // Two before/after cards at most, the most used helpers.
        EXPECT_EQ(allDrawn("beforeAfterCard").size(), 2);
        EXPECT_FALSE(shown.contains(QStringLiteral("Describe Screen")))
            << "a helper that is neither of the two most used has no card";

        // The sections stand in the model's order, one below the other.
        const QStringList kinds = model().sectionKinds();
        ASSERT_EQ(kinds.size(), 3);
        double previousBottom = -1;
        for (const QString &kind : kinds) {
            QQuickItem *section = drawn(qPrintable(kind + QStringLiteral("Section")));
            ASSERT_NE(section, nullptr) << kind.toStdString();
            EXPECT_TRUE(section->isVisible());
            EXPECT_GT(section->y(), previousBottom) << kind.toStdString();
            previousBottom = section->y() + section->height();
        }
        picture(QStringLiteral("statistics"));
        EXPECT_EQ(accessibilityFaults(window()).join(u'\n').toStdString(), "");
        scrollToEnd();
        picture(QStringLiteral("statistics-end"));
        EXPECT_EQ(accessibilityFaults(window()).join(u'\n').toStdString(), "");
        drawn("statistics")->setProperty("contentY", 0);
        QTest::qWait(40);

        // "Today" through the picker: the owner hears of it, and the range holds nothing. (The
        // checks above walked the picker with the arrows and put its range back.)
        pickedRanges.clear();
        QQuickItem *today = rangeChoice(QStringLiteral("Today"));
        ASSERT_NE(today, nullptr) << "the range picker's choices are named for a screen reader";
        click(today);
        EXPECT_EQ(pickedRanges, QList<UsageStatisticsRange> { UsageStatisticsRange::today });
        EXPECT_EQ(model().selectedRange(), UsageStatisticsRange::today);
        QTest::qWait(40);
        shown = texts();
        EXPECT_TRUE(shown.contains(QStringLiteral("No completed helper activity in this range")));
        EXPECT_FALSE(shown.contains(QStringLiteral("TOTAL SAVED TIME")));
        picture(QStringLiteral("empty"));
        EXPECT_EQ(accessibilityFaults(window()).join(u'\n').toStdString(), "");

        // The empty card keeps the picker, so the range can be changed back.
        const QList<QQuickItem *> pickers = allDrawn("emptyRangePicker");
        EXPECT_TRUE(std::any_of(pickers.begin(), pickers.end(), [](QQuickItem *p) { return p->isVisible(); }));
        // Picking the range already shown tells nobody.
        pickedRanges.clear();
        click(rangeChoice(QStringLiteral("Today")));
        EXPECT_TRUE(pickedRanges.isEmpty());

        // All time: the statistics again, counting up anew.
        click(rangeChoice(QStringLiteral("All Time")));
        EXPECT_EQ(model().selectedRange(), UsageStatisticsRange::allTime);
        QTest::qWait(model().countDurationMs() + 150);
        EXPECT_TRUE(texts().contains(QStringLiteral("TOTAL SAVED TIME")));
        EXPECT_EQ(figure("totalSaved"), model().savedDurationText(model().totalSavedSeconds()));
        controller.reset();
    }
}

// Without a mouse: Tab reaches the range picker once, at the chosen range, with its ring; an arrow
// moves the choice and the keyboard together, and Space keeps the one it is on.
TEST_F(UsageStatisticsWindowViewTest, TabReachesTheChosenRangeAndTheArrowsMoveIt)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        pickedRanges.clear();
        open();
        settle();
        const QStringList titles { QStringLiteral("Today"), QStringLiteral("7 Days"), QStringLiteral("30 Days"),
            QStringLiteral("All Time") };
        QQuickItem *chosen = tabUntil(window(),
            [&](const QQuickItem *item) { return titles.contains(accessibleName(const_cast<QQuickItem *>(item))); });
        ASSERT_NE(chosen, nullptr) << "Tab never reached the range picker";
        const int at = titles.indexOf(accessibleName(chosen));
        EXPECT_EQ(at, int(model().selectedRange())) << "Tab stopped at a range not chosen";
        QTest::qWait(40);
        picture(QStringLiteral("focus-range"));
        QTest::keyClick(window(), Qt::Key_Left);
        const int before = (at + titles.size() - 1) % titles.size();
        EXPECT_EQ(accessibleName(window()->activeFocusItem()), titles.at(before));
        EXPECT_EQ(int(model().selectedRange()), before);
        QTest::keyClick(window(), Qt::Key_Space);
        EXPECT_EQ(pickedRanges, QList<UsageStatisticsRange> { UsageStatisticsRange(before) });
        controller.reset();
    }
}

// A screen reader names every heading the window draws: the window's title, each section's
// title in its own case (the capitals are only drawn), and the overview's two panels.
TEST_F(UsageStatisticsWindowViewTest, EveryHeadingIsNamedForAScreenReader)
{
    open();
    settle(false);
    QStringList headings = accessibleNamesShown(QAccessible::Heading);
    headings.sort();
    EXPECT_EQ(headings,
        QStringList({ QStringLiteral("Assistant"), QStringLiteral("Dictation"), QStringLiteral("Helper Type Mix"),
            QStringLiteral("Input Source Mix"), QStringLiteral("Overview"), QStringLiteral("Transform"),
            QStringLiteral("Usage Statistics") }));
}

// The loading and the empty card say what they show to a screen reader as well.
TEST_F(UsageStatisticsWindowViewTest, TheStateCardsAreReadToAScreenReader)
{
    open({}, false, UsageStatisticsRange::today);
    QTest::qWait(40);
    EXPECT_TRUE(accessibleNamesShown(QAccessible::StaticText).contains(QStringLiteral("Loading local activity")));
    settle(false);
    const QStringList shown = accessibleNamesShown(QAccessible::StaticText);
    EXPECT_TRUE(shown.contains(QStringLiteral("No completed helper activity in this range")))
        << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Completed helper activity will appear here with saved time, word "
                                              "counts, source mix, and local patterns.")));
}

// Assistant runs save no time: the total reads "0m" (not the menu's least "1m"), no split row,
// and the assistant section is the only one.
TEST_F(UsageStatisticsWindowViewTest, ARangeOfAssistantRunsOnly)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        open({ usageEntry("Ask", "Ask AI", 0, 300, 1), usageEntry("Assistant", "Ask AI", 0, 12345, 2) });
        settle();
        const QStringList shown = texts();
        EXPECT_EQ(figure("totalSaved"), QStringLiteral("0m"));
        EXPECT_FALSE(drawn("splitRow")->isVisible());
        EXPECT_FALSE(drawn("dictationSection")->isVisible());
        EXPECT_FALSE(drawn("transformSection")->isVisible());
        EXPECT_TRUE(drawn("assistantSection")->isVisible());
        EXPECT_EQ(drawn("wordsGenerated")->property("valueText").toString(), QStringLiteral("13k"));
        EXPECT_FALSE(shown.contains(QStringLiteral("DICTATION")));
        picture(QStringLiteral("assistant-only"));
        EXPECT_EQ(accessibilityFaults(window()).join(u'\n').toStdString(), "");
        controller.reset();
    }
}

// A figure counts up from nothing when the statistics first show, and a bar grows from empty;
// with reduced motion both are at their end at once.
TEST_F(UsageStatisticsWindowViewTest, FiguresCountUpUnlessMotionIsReduced)
{
    for (const bool reduceMotion : { false, true }) {
        SCOPED_TRACE(reduceMotion ? "reduced motion" : "motion");
        open(everyKindOfUse(), reduceMotion);
        settle(false);
        const QString final = model().savedDurationText(model().totalSavedSeconds());
        QQuickItem *bar = drawn("barBefore");
        ASSERT_NE(bar, nullptr);
        const double ratio = bar->property("targetRatio").toDouble();
        ASSERT_GT(ratio, 0.0);
        if (reduceMotion) {
            EXPECT_EQ(figure("totalSaved"), final);
            EXPECT_DOUBLE_EQ(bar->property("displayedRatio").toDouble(), ratio);
        } else {
            EXPECT_NE(figure("totalSaved"), final) << "the count has only begun";
            EXPECT_LT(bar->property("displayedRatio").toDouble(), ratio);
            QTest::qWait(model().countDurationMs() + 150);
            EXPECT_EQ(figure("totalSaved"), final);
            EXPECT_DOUBLE_EQ(bar->property("displayedRatio").toDouble(), ratio);
        }
        controller.reset();
    }
}

// A bar whose figures change but whose length does not empties and grows again, so the change is
// seen; a bar whose figures stay the same is left alone.
TEST_F(UsageStatisticsWindowViewTest, ABarGrowsAgainWhenItsFiguresChange)
{
    open();
    settle();
    QQuickItem *before = drawn("barBefore");
    ASSERT_NE(before, nullptr);
    const double full = before->property("displayedRatio").toDouble();
    ASSERT_DOUBLE_EQ(full, 1.0);

    // The same history again: same figures, nothing moves.
    controller->update(everyKindOfUse(), usageHelpers());
    QTest::qWait(60);
    EXPECT_DOUBLE_EQ(before->property("displayedRatio").toDouble(), full);

    // Polish's averages double (its input still the longer side): the bar regrows to full.
    QList<RunHistoryEntry> longer = everyKindOfUse();
    for (RunHistoryEntry &entry : longer) {
        if (entry.helperName == QStringLiteral("Polish")) {
            entry.inputText = words(240);
            entry.outputText = words(180);
        }
    }
    controller->update(longer, usageHelpers());
    QTest::qWait(60);
    EXPECT_LT(before->property("displayedRatio").toDouble(), full) << "the bar starts again from empty";
    QTest::qWait(model().countDurationMs() + 150);
    EXPECT_DOUBLE_EQ(before->property("displayedRatio").toDouble(), full);
}

// The explanation opens while the pointer rests on the info symbol and goes when it leaves.
TEST_F(UsageStatisticsWindowViewTest, TheExplanationFollowsThePointer)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        open();
        settle();
        QQuickItem *info = drawn("transformInfo");
        ASSERT_NE(info, nullptr);
        // The transform section may lie below the fold: bring it into view first.
        QQuickItem *statistics = drawn("statistics");
        const QPointF inPage = info->mapToItem(statistics, QPointF(0, 0));
        statistics->setProperty("contentY",
            std::max(0.0, statistics->property("contentY").toDouble() + inPage.y() - statistics->height() / 3));
        QTest::qWait(40);
        QObject *bubble = info->findChild<QObject *>(QStringLiteral("explanation"));
        ASSERT_NE(bubble, nullptr);
        EXPECT_FALSE(bubble->property("opened").toBool());

        QTest::mouseMove(window(), info->mapToScene(QPointF(info->width() / 2, info->height() / 2)).toPoint());
        EXPECT_TRUE(waitUntil([&] { return bubble->property("opened").toBool(); }));
        // The bubble lies in the window's overlay, among the page's items.
        const QStringList shown = texts();
        EXPECT_TRUE(shown.contains(model().transformSavedInfoTitle()));
        EXPECT_TRUE(shown.contains(model().transformSavedInfoText()));
        picture(QStringLiteral("explanation"));
        EXPECT_EQ(accessibilityFaults(window()).join(u'\n').toStdString(), "");

        QTest::mouseMove(window(), QPoint(5, 5));
        EXPECT_TRUE(waitUntil([&] { return !bubble->property("opened").toBool(); }));
        controller.reset();
    }
}

// The mascot keeps its document centred at any size, its lines no thinner than what still reads.
TEST_F(UsageStatisticsWindowViewTest, TheMascotsGeometry)
{
    open();
    settle(false);
    QQuickItem *mascot = drawn("mascot");
    ASSERT_NE(mascot, nullptr);
    struct Case {
        QSizeF frame;
        double documentHeight, documentX, documentY, lineWidth, eyeDiameter;
    };
    const Case cases[] = {
        { { 34, 34 }, 29.92, 5.032, 2.04, 1.07712, 1.73536 },
        { { 10, 10 }, 8.8, 1.48, 0.6, 0.85, 0.5104 },
        { { 100, 34 }, 29.92, 38.032, 2.04, 1.07712, 1.73536 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.frame.width()).arg(c.frame.height()).toStdString());
        mascot->setSize(c.frame);
        EXPECT_NEAR(mascot->property("documentHeight").toDouble(), c.documentHeight, 1e-9);
        EXPECT_NEAR(mascot->property("documentWidth").toDouble(), 0.8 * c.documentHeight, 1e-9);
        EXPECT_NEAR(mascot->property("documentX").toDouble(), c.documentX, 1e-9);
        EXPECT_NEAR(mascot->property("documentY").toDouble(), c.documentY, 1e-9);
        EXPECT_NEAR(mascot->property("lineWidth").toDouble(), c.lineWidth, 1e-9);
        EXPECT_NEAR(mascot->property("eyeDiameter").toDouble(), c.eyeDiameter, 1e-9);
    }
}

} // namespace
