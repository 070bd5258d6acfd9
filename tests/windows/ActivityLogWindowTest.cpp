// The Activity Log's real page around its model, offscreen, light and dark, without a QML warning:
// the toolbar and the day-grouped cards of a fixture history, the pickers and the search field
// narrowing the list, "Load more", the keyboard (arrows, Escape while typing), and the grip that
// drags the list's width within its limits. The detail pane: each content (nothing selected, a
// finished run's sections, the error card, the interrupted-run card), the two-click Delete, the
// run-prompt popover by mouse and keys, the result editor and the grip between two sections. The
// page at the width a small screen at scale 2 leaves it. QUILLMOT_SCREENSHOT_DIR
// (scripts/screenshots) keeps pictures of a 120-entry history and of each content of the detail.
#include "windows/ActivityLog/ActivityLogDetailModel.h"
#include "windows/ActivityLog/ActivityLogModel.h"

#include "support/AccessibleTree.h"
#include "support/QmlWarnings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"
#include "ui/WindowPlacement.h"
#include "voice/VoiceRecoveryStore.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

void qml_register_types_Quillmot_Windows();

using namespace quillmot;
using namespace quillmot::test;

namespace {

using Kind = RunHistoryEntry::EntryKind;
using State = RunHistoryEntry::PipelineState;

// The texts shown now under `item`, in the scene's order.
QStringList activityLogShownTexts(const QQuickItem *item)
{
    QStringList texts;
    if (!item->isVisible() || item->opacity() == 0)
        return texts;
    const QString text = item->property("text").toString();
    if (item->inherits("QQuickText") && !text.isEmpty())
        texts << text;
    for (const QQuickItem *child : item->childItems())
        texts << activityLogShownTexts(child);
    return texts;
}

// The items named `name` under `item` as the scene holds them (a list's rows and an open menu are
// not the QObject children of the page).
void activityLogNamedItems(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            found << child;
        activityLogNamedItems(child, name, found);
    }
}

RunHistoryEntry activityLogEntry(const QDateTime &createdAt, Kind kind, std::optional<State> state,
    const QString &helper, const QString &source, const QString &input, const QString &output)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = createdAt;
    entry.kind = kind;
    entry.pipelineState = state;
    entry.helperName = helper;
    entry.sourceLabel = source;
    entry.inputText = input;
    entry.prompt = QStringLiteral("Fix grammar and spelling.");
    entry.outputText = output;
    return entry;
}

// A history of `count` runs of every kind, one every few hours back from `now`: finished helper
// runs on the clipboard and on dictation, failures, cancelled and interrupted runs, and runs left
// in each stage of the voice pipeline.
QList<RunHistoryEntry> activityLogFixtureHistory(const QDateTime &now, int count)
{
    struct Sample {
        Kind kind;
        std::optional<State> state;
        const char *helper;
        const char *source;
        const char *input;
        const char *output;
    };
    static const Sample samples[] = {
        { Kind::workflow, State::completed, "Fix", "Selected Text", "teh meeting is moved to thursday",
            "The meeting is moved to Thursday." },
        { Kind::workflow, std::nullopt, "Translate", "Clipboard", "Wo ist der Bahnhof?", "Where is the station?" },
        { Kind::workflow, State::completed, "Dictation", "Voice", "Recording in progress.",
            "Remind me to send the quarterly report to Dana before Friday, and book the room for the review." },
        { Kind::error, std::nullopt, "Summarize", "Selected Text", "The request timed out after 60 seconds.", "" },
        { Kind::cancelled, State::cancelled, "Fix", "Selected Text", "A draft that was cancelled", "" },
        { Kind::workflow, State::interrupted, "Reply", "Clipboard", "Thanks for the update!\nLet's talk on Monday.",
            "" },
        { Kind::workflow, State::transcribing, "Dictation", "Voice", "Audio recorded. Waiting for transcription.", "" },
        { Kind::workflow, State::processing, "Summarize", "Clipboard",
            "Long notes from the planning meeting about the next release, the budget and the hiring plan.", "" },
        { Kind::workflow, State::failed, "Translate", "Clipboard", "Bonjour tout le monde", "" },
        { Kind::workflow, State::recovery, "Dictation", "Voice", "Cancelled before transcription completed.", "" },
        { Kind::workflow, State::completed, "Explain Code", "Selected Text", "for (auto &x : xs) sum += x;",
            "Adds every element of xs to sum, one after another, by reference so nothing is copied." },
        { Kind::workflow, State::audioRecorded, "Dictation", "Voice", "Audio recorded. Waiting for transcription.",
            "" },
    };
    QList<RunHistoryEntry> entries;
    for (int index = 0; index < count; ++index) {
        const Sample &sample = samples[index % std::size(samples)];
        entries << activityLogEntry(now.addSecs(-qint64(index) * 7 * 3600 - 120), sample.kind, sample.state,
            QString::fromUtf8(sample.helper), QString::fromUtf8(sample.source), QString::fromUtf8(sample.input),
            QString::fromUtf8(sample.output));
    }
    return entries;
}

class ActivityLogWindowTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        window.reset();
        detail.reset();
        model.reset();
        Theme::instance()->setDark(false);
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    void show(QList<RunHistoryEntry> entries, std::optional<double> paneWidth = std::nullopt)
    {
        ActivityLogModel::Environment environment;
        environment.clock = &clock;
        environment.leftPaneWidth = paneWidth;
        environment.recoveryFolder = home.path() + QStringLiteral("/Recovery");
        model = std::make_unique<ActivityLogModel>(std::move(environment));
        model->setEntries(std::move(entries));
        model->setRunPromptOptions(runPromptOptions);
        detail = std::make_unique<ActivityLogDetailModel>(*model);
        ASSERT_NO_FATAL_FAILURE(open());
    }

    // A new window on the model as it stands: the log reopened.
    void open()
    {
        UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
        QuickAppWindow::Options options;
        options.source
            = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("ActivityLogRootView.qml"));
        options.title = QStringLiteral("Quillmot Activity Log");
        options.contentSize = QSize(1240, 860);
        options.properties.insert(QStringLiteral("detail"), QVariant::fromValue(detail.get()));
        window = std::make_unique<QuickAppWindow>(std::move(options), model.get());
        window->show();
        ASSERT_TRUE(window->hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick()));
        quick()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(quick()));
        QTest::qWait(20);
    }

    QQuickWindow *quick() const { return window->quickWindow(); }
    QQuickItem *root() const { return quick()->contentItem()->childItems().value(0); }
    QQuickItem *item(const char *name, QQuickItem *under = nullptr) const
    {
        QList<QQuickItem *> found;
        activityLogNamedItems(under ? under : quick()->contentItem(), QLatin1String(name), found);
        return found.value(0);
    }
    // The visible items named `name`, top to bottom.
    QList<QQuickItem *> items(const char *name) const
    {
        QList<QQuickItem *> all;
        activityLogNamedItems(quick()->contentItem(), QLatin1String(name), all);
        QList<QQuickItem *> found;
        for (QQuickItem *each : all)
            if (each->isVisible())
                found << each;
        std::sort(found.begin(), found.end(),
            [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        return found;
    }
    QStringList shown() const { return activityLogShownTexts(quick()->contentItem()); }
    // Each card laid out now as "<the day title above it>: <its text>", top to bottom.
    QStringList cardsUnderTitles() const
    {
        const QList<QQuickItem *> titles = items("dayTitle");
        QStringList found;
        for (QQuickItem *card : items("entryCard")) {
            const double top = card->mapToScene({}).y();
            QString above;
            for (QQuickItem *title : titles)
                if (title->mapToScene({}).y() < top)
                    above = title->property("text").toString();
            found << above + QStringLiteral(": ") + item("entrySnippet", card)->property("text").toString();
        }
        return found;
    }
    // The texts of the cards laid out now, top to bottom.
    QStringList cardSnippets() const
    {
        QStringList texts;
        for (QQuickItem *card : items("entryCard"))
            texts << item("entrySnippet", card)->property("text").toString();
        return texts;
    }
    QPoint centreOf(const QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(const QQuickItem *target)
    {
        ASSERT_TRUE(target);
        QTest::mouseClick(quick(), Qt::LeftButton, Qt::NoModifier, centreOf(target));
        QTest::qWait(20);
    }
    // Opens `picker`'s menu and clicks its row `choice`.
    void pick(const char *picker, const QString &choice)
    {
        click(item("pickerButton", item(picker)));
        for (QQuickItem *row : items("pickerRow")) {
            if (row->property("text").toString() == choice) {
                click(row);
                return;
            }
        }
        FAIL() << "no row " << choice.toStdString() << " in " << picker;
    }
    QStringList pickerRows(const char *picker)
    {
        click(item("pickerButton", item(picker)));
        QStringList rows;
        for (QQuickItem *row : items("pickerRow"))
            rows << row->property("text").toString();
        press(Qt::Key_Escape);
        return rows;
    }
    void type(const QString &text)
    {
        for (const QChar character : text)
            QTest::keyClick(quick(), character.toLatin1());
        QTest::qWait(20);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(quick(), key, modifiers);
        QTest::qWait(20);
    }
    QString selectedSnippet() const
    {
        const auto entry = model->selectedEntry();
        return entry ? entry->inputText : QString();
    }
    void picture(const QString &name, bool dark) const
    {
        const QString folder = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        EXPECT_TRUE(
            quick()->grabWindow().save(QStringLiteral("%1/activity-log-%2-%3@%4x.png")
                                           .arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                           .arg(quick()->devicePixelRatio())));
    }

    VirtualClock clock { QDateTime(QDate(2026, 3, 5), QTime(16, 30), Qt::LocalTime) };
    QmlWarnings warnings;
    QList<RunPromptOption> runPromptOptions;
    std::unique_ptr<ActivityLogModel> model;
    std::unique_ptr<ActivityLogDetailModel> detail;
    std::unique_ptr<QuickAppWindow> window;
};

} // namespace

TEST_F(ActivityLogWindowTest, TheToolbarAndTheDayGroupedCardsInBothAppearances)
{
    const QDateTime now = clock.now();
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        RunHistoryEntry fix
            = activityLogEntry(now.addSecs(-600), Kind::workflow, State::completed, QStringLiteral("Fix"),
                QStringLiteral("Selected Text"), QStringLiteral("teh cat"), QStringLiteral("The cat."));
        RunHistoryEntry spoken = activityLogEntry(now.addSecs(-1200), Kind::workflow, std::nullopt,
            QStringLiteral("Fix"), QStringLiteral("Voice"), QStringLiteral("Recording in progress."),
            QStringLiteral("First line\nsecond line"));
        RunHistoryEntry failed
            = activityLogEntry(now.addDays(-1), Kind::error, std::nullopt, QStringLiteral("Summarize"),
                QStringLiteral("Clipboard"), QStringLiteral("  The request timed out.  "), QString());
        RunHistoryEntry old = activityLogEntry(now.addDays(-40), Kind::cancelled, std::nullopt, QStringLiteral("Reply"),
            QStringLiteral("Clipboard"), QStringLiteral("Never sent"), QString());
        ASSERT_NO_FATAL_FAILURE(show({ old, failed, fix, spoken }));

        const QStringList texts = shown();
        for (const QString &text : { QStringLiteral("All Helpers"), QStringLiteral("All Sources"),
                 QStringLiteral("All Activity"), QStringLiteral("View Outputs Folder"), QStringLiteral("Today"),
                 QStringLiteral("Yesterday"), QStringLiteral("The cat."), QStringLiteral("Fix | Clipboard"),
                 QStringLiteral("Fix | Voice"), QStringLiteral("First line second line"),
                 QStringLiteral("The request timed out."), QStringLiteral("System Error"),
                 QStringLiteral("Reply | Cancelled"), QStringLiteral("4 entries from last 30 days") })
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        EXPECT_TRUE(texts.contains(QLocale().standaloneMonthName(now.addDays(-40).date().month()) + QLatin1Char(' ')
            + QString::number(now.addDays(-40).date().year())))
            << texts.join(QLatin1String(" / ")).toStdString();
        // Newest first, the day titles in their order, and the first entry selected.
        EXPECT_EQ(cardSnippets(),
            QStringList({ QStringLiteral("The cat."), QStringLiteral("First line second line"),
                QStringLiteral("The request timed out."),
                QStringLiteral("The run was cancelled before a final result was produced.") }));
        EXPECT_LT(texts.indexOf(QStringLiteral("Today")), texts.indexOf(QStringLiteral("Yesterday")));
        EXPECT_EQ(model->selectedID(), fix.id);
        EXPECT_FALSE(item("loadMoreButton")->isVisible());
        EXPECT_EQ(root()->property("color").value<QColor>().rgba(), Theme::instance()->activityLogWindow().rgba());
        // (QML keeps a colour in 8 bits a channel.)
        QColor errorMeta;
        for (QQuickItem *meta : items("entryMeta"))
            if (meta->property("text").toString() == QLatin1String("System Error"))
                errorMeta = meta->property("color").value<QColor>();
        EXPECT_EQ(errorMeta.rgba(), Theme::activityLogError().rgba());
        // The list starts 360 wide; the search field has the keyboard.
        EXPECT_EQ(item("leftPane")->width(), 360);
        EXPECT_TRUE(item("searchField")->hasActiveFocus());
        window.reset();
    }
}

TEST_F(ActivityLogWindowTest, TheSearchFieldAndThePickersNarrowTheListAndPagingStartsOver)
{
    ASSERT_NO_FATAL_FAILURE(show(activityLogFixtureHistory(clock.now(), 120)));
    EXPECT_EQ(model->visibleEntries().size(), 50);
    ASSERT_TRUE(item("loadMoreButton")->isVisible());

    // "Load more" twice shows all 120 and goes.
    auto *list = item("entryList");
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(20);
    click(item("loadMoreButton"));
    EXPECT_EQ(model->visibleEntries().size(), 100);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(20);
    click(item("loadMoreButton"));
    EXPECT_EQ(model->visibleEntries().size(), 120);
    EXPECT_FALSE(item("loadMoreButton")->isVisible());

    // A keystroke searches and shows the first 50 matches again.
    type(QStringLiteral("a"));
    EXPECT_EQ(model->searchText(), QStringLiteral("a"));
    EXPECT_EQ(model->visibleEntries().size(), 50);
    press(Qt::Key_Backspace);
    type(QStringLiteral("thursday"));
    EXPECT_EQ(model->filteredEntryCount(), 10);
    EXPECT_TRUE(shown().contains(QStringLiteral("The meeting is moved to Thursday.")));
    EXPECT_FALSE(shown().contains(QStringLiteral("Where is the station?")));
    EXPECT_FALSE(item("loadMoreButton")->isVisible());

    // Nothing matches: the note, no day title, no "Load more".
    type(QStringLiteral("zz"));
    QStringList texts = shown();
    EXPECT_TRUE(texts.contains(QStringLiteral("No matching activity")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Try a different search or filter.")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Today")));
    EXPECT_TRUE(items("entryCard").isEmpty());
    for (int back = 0; back < 10; ++back)
        press(Qt::Key_Backspace);
    EXPECT_TRUE(model->searchText().isEmpty());

    // The pickers list their choices (a clipboard run under one name) and read what is chosen.
    EXPECT_EQ(pickerRows("sourcePicker"),
        QStringList({ QStringLiteral("All Sources"), QStringLiteral("Clipboard"), QStringLiteral("Voice") }));
    EXPECT_EQ(pickerRows("kindPicker"),
        QStringList({ QStringLiteral("All Activity"), QStringLiteral("Workflow"), QStringLiteral("Cancelled"),
            QStringLiteral("Errors") }));
    ASSERT_NO_FATAL_FAILURE(pick("kindPicker", QStringLiteral("Errors")));
    EXPECT_EQ(item("pickerButton", item("kindPicker"))->property("text").toString(), QStringLiteral("Errors"));
    EXPECT_EQ(model->filteredEntryCount(), 10);
    // The cards of the rows the filter took away go on the next turns of the event loop; a slow
    // build still finds one laid out, emptied of its row, right after the pick.
    QStringList metas;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        metas.clear();
        for (QQuickItem *meta : items("entryMeta"))
            metas << meta->property("text").toString();
        return !metas.isEmpty() && metas.count(QStringLiteral("System Error")) == metas.size();
    })) << metas.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(pick("kindPicker", QStringLiteral("Cancelled")));
    ASSERT_NO_FATAL_FAILURE(pick("helperPicker", QStringLiteral("Reply")));
    EXPECT_EQ(item("pickerButton", item("helperPicker"))->property("text").toString(), QStringLiteral("Reply"));
    EXPECT_EQ(model->filteredEntryCount(), 10) << "an interrupted run counts as cancelled";
    ASSERT_NO_FATAL_FAILURE(pick("sourcePicker", QStringLiteral("Voice")));
    EXPECT_TRUE(shown().contains(QStringLiteral("No matching activity")));
}

TEST_F(ActivityLogWindowTest, EveryDayTitleFollowsTheCardsItHeadsAfterReopeningSearchingAndANewDay)
{
    const QDateTime now = clock.now();
    const auto run = [&](int daysAgo, const char *text) {
        return activityLogEntry(now.addDays(-daysAgo).addSecs(-60), Kind::workflow, State::completed,
            QStringLiteral("Fix"), QStringLiteral("Clipboard"), QStringLiteral("in"), QString::fromUtf8(text));
    };
    const QList<RunHistoryEntry> entries = { run(0, "alpha one"), run(0, "beta two"), run(1, "beta three"),
        run(10, "alpha four"), run(12, "beta five") };
    // Each search with the cards it leaves, under their titles.
    using Steps = QList<std::pair<QString, QStringList>>;
    const auto check = [&](const Steps &steps) {
        // Plain names, not a structured binding: clang 14 cannot capture one in the lambda below.
        for (const auto &step : steps) {
            const QString &search = step.first;
            const QStringList &expected = step.second;
            SCOPED_TRACE(search.toStdString());
            model->setSearchText(search);
            QStringList cards;
            EXPECT_TRUE(QTest::qWaitFor([&] { return (cards = cardsUnderTitles()) == expected; }, 1000))
                << cards.join(QLatin1String(" / ")).toStdString();
        }
    };
    ASSERT_NO_FATAL_FAILURE(show(entries));
    const QStringList today = { "Today: alpha one", "Today: beta two", "Yesterday: beta three",
        "Last 30 Days: alpha four", "Last 30 Days: beta five" };
    EXPECT_EQ(cardsUnderTitles(), today);

    window.reset();
    ASSERT_NO_FATAL_FAILURE(open());
    check({
        { QStringLiteral("beta"), { "Today: beta two", "Yesterday: beta three", "Last 30 Days: beta five" } },
        { QStringLiteral("alpha"), { "Today: alpha one", "Last 30 Days: alpha four" } },
        { QStringLiteral("ve"), { "Last 30 Days: beta five" } },
        { QString(), today },
    });

    // The next day the history is read again while the window is open: the same rows, new titles.
    clock.advance(std::chrono::hours(24));
    model->setEntries(entries);
    check({
        { QString(),
            { "Yesterday: alpha one", "Yesterday: beta two", "Last 7 Days: beta three", "Last 30 Days: alpha four",
                "Last 30 Days: beta five" } },
        { QStringLiteral("beta"), { "Yesterday: beta two", "Last 7 Days: beta three", "Last 30 Days: beta five" } },
    });
}

TEST_F(ActivityLogWindowTest, ArrowsMoveTheSelectionAndEscapeAsksToCloseWhileTyping)
{
    ASSERT_NO_FATAL_FAILURE(show(activityLogFixtureHistory(clock.now(), 5)));
    const QList<RunHistoryEntry> visible = model->visibleEntries();
    QSignalSpy closing(root(), SIGNAL(closeRequested()));

    // In the search field, where the window starts, the arrows walk the list and stop at the top.
    ASSERT_TRUE(item("searchField")->hasActiveFocus());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(model->selectedID(), visible[2].id);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(model->selectedID(), visible[0].id);
    // Shift with an arrow edits the field's selection instead.
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(model->selectedID(), visible[0].id);

    // A click on a card selects it and leaves the keyboard in the field.
    click(items("entryCard").value(3));
    EXPECT_EQ(model->selectedID(), visible[3].id);
    EXPECT_TRUE(item("searchField")->hasActiveFocus());

    // Escape closes an open filter menu first, and the keyboard is back in the field; then, while
    // typing, it asks to close the window.
    click(item("pickerButton", item("kindPicker")));
    ASSERT_TRUE(item("kindPicker")->property("menuOpen").toBool());
    press(Qt::Key_Escape);
    EXPECT_FALSE(item("kindPicker")->property("menuOpen").toBool());
    EXPECT_EQ(closing.size(), 0);
    EXPECT_TRUE(item("searchField")->hasActiveFocus());
    type(QStringLiteral("re"));
    press(Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 1);
    EXPECT_EQ(model->searchText(), QStringLiteral("re"));
    for (int back = 0; back < 2; ++back)
        press(Qt::Key_Backspace);

    // With no text field focused the page moves the selection, Shift or not, and leaves Ctrl and
    // Alt arrows alone; at the end of the list it stays.
    root()->forceActiveFocus();
    ASSERT_FALSE(item("searchField")->hasActiveFocus());
    model->selectEntry(visible[3].id);
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(model->selectedID(), visible[4].id);
    press(Qt::Key_Down);
    EXPECT_EQ(model->selectedID(), visible[4].id);
    press(Qt::Key_Up, Qt::ControlModifier);
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(model->selectedID(), visible[4].id);
    press(Qt::Key_Up);
    EXPECT_EQ(model->selectedID(), visible[3].id);
    press(Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 2);
}

TEST_F(ActivityLogWindowTest, TheGripDragsTheListWithinItsLimits)
{
    ASSERT_NO_FATAL_FAILURE(show(activityLogFixtureHistory(clock.now(), 3), 300.0));
    auto *pane = item("leftPane");
    auto *grip = item("paneDivider");
    EXPECT_EQ(pane->width(), 300);

    // Forty to the right and back: the list ends where it started, the grip under the pointer.
    const QPoint start = centreOf(grip);
    QTest::mousePress(quick(), Qt::LeftButton, Qt::NoModifier, start);
    for (const int dx : { 10, 20, 30, 40 }) {
        QTest::mouseMove(quick(), start + QPoint(dx, 0));
        QTest::qWait(10);
    }
    EXPECT_EQ(pane->width(), 340);
    EXPECT_EQ(centreOf(grip).x(), start.x() + 40);
    for (const int dx : { 30, 20, 10, 0 }) {
        QTest::mouseMove(quick(), start + QPoint(dx, 0));
        QTest::qWait(10);
    }
    QTest::mouseRelease(quick(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(pane->width(), 300);
    EXPECT_EQ(model->leftPaneWidth(), 300);

    // Far to the left it stops at 220; far to the right it leaves 420 for the detail pane.
    const QPoint from = centreOf(grip);
    QTest::mousePress(quick(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(quick(), from - QPoint(250, 0));
    QTest::qWait(10);
    EXPECT_EQ(pane->width(), 220);
    const QPoint farRight(1230, from.y());
    QTest::mouseMove(quick(), farRight);
    QTest::qWait(10);
    QTest::mouseRelease(quick(), Qt::LeftButton, Qt::NoModifier, farRight);
    EXPECT_EQ(pane->width(), 1240 - 420);
    EXPECT_EQ(model->leftPaneWidth(), 1240 - 420);

    // A narrower window shows less of the list without forgetting its width.
    quick()->resize(900, 860);
    QTest::qWait(20);
    EXPECT_EQ(pane->width(), 900 - 420);
    EXPECT_EQ(model->leftPaneWidth(), 1240 - 420);
    quick()->resize(600, 860);
    QTest::qWait(20);
    EXPECT_EQ(pane->width(), 220);
    EXPECT_GT(item("detailPane")->width(), 0);
}

TEST_F(ActivityLogWindowTest, AHistoryOfEveryKindForTheScreenshots)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_SCREENSHOT_DIR"))
        GTEST_SKIP() << "pictures only for scripts/screenshots";
    // The times as a person in the US reads them, whatever locale the script runs in.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        ASSERT_NO_FATAL_FAILURE(show(activityLogFixtureHistory(clock.now(), 120)));
        model->selectEntry(model->visibleEntries().value(1).id);
        QTest::qWait(50);
        picture(QStringLiteral("list"), dark);
        QMetaObject::invokeMethod(item("entryList"), "positionViewAtEnd");
        click(item("pickerButton", item("kindPicker")));
        QTest::qWait(50);
        picture(QStringLiteral("picker"), dark);
        press(Qt::Key_Escape);
        type(QStringLiteral("zz"));
        picture(QStringLiteral("empty"), dark);
        window.reset();
    }
    QLocale::setDefault(before);
}

namespace {

// Runs of each content of the detail pane: a finished run with a source, a prompt and a result;
// an error; an interrupted run that can be retried.
RunHistoryEntry detailFinishedEntry(const QDateTime &now)
{
    RunHistoryEntry entry = activityLogEntry(now.addSecs(-300), Kind::workflow, State::completed, QStringLiteral("Fix"),
        QStringLiteral("Selected Text"), QStringLiteral("teh meeting is moved to thursday"),
        QStringLiteral("\n\nThe meeting is moved to Thursday.\n"));
    return entry;
}

RunHistoryEntry detailErrorEntry(const QDateTime &now)
{
    return activityLogEntry(now.addSecs(-600), Kind::error, std::nullopt, QStringLiteral("Summarize"),
        QStringLiteral("Clipboard"), QStringLiteral("  Notes from the planning meeting  "),
        QStringLiteral("The request timed out after 60 seconds."));
}

RunHistoryEntry detailInterruptedEntry(const QDateTime &now)
{
    return activityLogEntry(now.addSecs(-900), Kind::workflow, State::interrupted, QStringLiteral("Reply"),
        QStringLiteral("Selected Text"), QStringLiteral("Thanks for the update!\nLet's talk on Monday."), QString());
}

QList<RunPromptOption> detailRunPromptOptions()
{
    using Section = RunPromptOption::Section;
    return {
        { QStringLiteral("helper::fix"), QStringLiteral("Fix"), QStringLiteral("Fix grammar."), Section::myHelpers },
        { QStringLiteral("helper::translate"), QStringLiteral("Translate"), QStringLiteral("Translate to English."),
            Section::myHelpers },
        { QStringLiteral("library::tone"), QStringLiteral("Friendlier Tone"), QStringLiteral("Make it warmer."),
            Section::promptLibrary },
        { QStringLiteral("library::bullets"), QStringLiteral("Bullet Points"), QStringLiteral("List the points."),
            Section::promptLibrary },
    };
}

} // namespace

TEST_F(ActivityLogWindowTest, TheDetailPaneShowsEachContentInBothAppearances)
{
    const QDateTime now = clock.now();
    struct Case {
        const char *name;
        QList<RunHistoryEntry> entries;
        QStringList shownTexts;
        QStringList absentTexts;
    };
    const Case cases[] = {
        { "nothing selected", {},
            { QStringLiteral("No activity yet"),
                QStringLiteral("Run any helper to see source, prompt, and result here.") },
            {} },
        { "finished run", { detailFinishedEntry(now) },
            { QStringLiteral("Source"), QStringLiteral("Prompt"), QStringLiteral("Result"), QStringLiteral("Fix"),
                QStringLiteral("Clipboard"), QStringLiteral("Copy Source"), QStringLiteral("Run Prompt"),
                QStringLiteral("Delete"), QStringLiteral("Copy Prompt"), QStringLiteral("View in popup"),
                QStringLiteral("Copy Result") },
            { QStringLiteral("No activity yet"), QStringLiteral("Error Message") } },
        { "error", { detailErrorEntry(now) },
            { QStringLiteral("Error Message"), QStringLiteral("Copy Error"), QStringLiteral("Attempted Action"),
                QStringLiteral("Notes from the planning meeting") },
            { QStringLiteral("Delete"), QStringLiteral("Retry"), QStringLiteral("Result") } },
        { "interrupted run", { detailInterruptedEntry(now) },
            { QStringLiteral("Interrupted"), QStringLiteral("Reply"), QStringLiteral("Clipboard"),
                QStringLiteral("Retry"), QStringLiteral("Delete"), QStringLiteral("Source"), QStringLiteral("Prompt") },
            { QStringLiteral("Play"), QStringLiteral("Copy Source"), QStringLiteral("Result") } },
    };
    for (const Case &each : cases) {
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(std::string(each.name) + (dark ? ", dark" : ", light"));
            Theme::instance()->setDark(dark);
            ASSERT_NO_FATAL_FAILURE(show(each.entries));
            const QStringList texts = shown();
            for (const QString &text : each.shownTexts)
                EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join(" / ").toStdString();
            for (const QString &text : each.absentTexts)
                EXPECT_FALSE(texts.contains(text)) << text.toStdString();
            EXPECT_EQ(item("detailPane")->property("color").value<QColor>().rgba(),
                Theme::instance()->activityLogWindow().rgba());
            window.reset();
        }
    }
}

TEST_F(ActivityLogWindowTest, TheSectionsShareThePaneAndTheirGripMovesHeightFromOneToTheOther)
{
    ASSERT_NO_FATAL_FAILURE(show({ detailFinishedEntry(clock.now()) }));
    // Source, prompt and result: the pane's height less the margins and two gaps, shared out.
    const QList<QQuickItem *> sections = items("detailSection");
    ASSERT_EQ(sections.size(), 3);
    const double paneHeight = item("detailPane")->height();
    double total = 0;
    for (QQuickItem *section : sections)
        total += section->height();
    EXPECT_NEAR(total, paneHeight - 32 - 2 * 16, 0.01);
    EXPECT_NEAR(sections[1]->mapToScene({}).y() - sections[0]->mapToScene({}).y(), sections[0]->height() + 16, 0.01);

    // Forty points down on the grip under the source: the source grows by what the prompt gives.
    const double source = sections[0]->height();
    const double prompt = sections[1]->height();
    const double result = sections[2]->height();
    const QPoint start = centreOf(items("sectionDivider").value(0));
    QTest::mousePress(quick(), Qt::LeftButton, Qt::NoModifier, start);
    for (const int dy : { 10, 25, 40 }) {
        QTest::mouseMove(quick(), start + QPoint(0, dy));
        QTest::qWait(10);
    }
    QTest::mouseRelease(quick(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 40));
    QTest::qWait(20);
    EXPECT_NEAR(sections[0]->height(), source + 40, 0.01);
    EXPECT_NEAR(sections[1]->height(), prompt - 40, 0.01);
    EXPECT_NEAR(sections[2]->height(), result, 0.01);

    // Too short a window for the three at their least: each stands at its least, and they scroll.
    quick()->resize(1240, 500);
    QTest::qWait(20);
    EXPECT_TRUE(detail->sectionsScroll());
    EXPECT_EQ(sections[0]->height(), 136);
    EXPECT_EQ(sections[1]->height(), 150);
    EXPECT_EQ(sections[2]->height(), 190);
    auto *scroller = item("detailScroller");
    ASSERT_TRUE(scroller->isVisible());
    EXPECT_NEAR(scroller->property("contentHeight").toDouble(), 136 + 150 + 190 + 2 * 16 + 2 * 16, 0.01);
    EXPECT_GT(scroller->property("contentHeight").toDouble(), scroller->height());
}

TEST_F(ActivityLogWindowTest, DeleteTurnsRedOnTheFirstClickAndAnyOtherButtonTakesThatBack)
{
    const RunHistoryEntry finished = detailFinishedEntry(clock.now());
    const RunHistoryEntry interrupted = detailInterruptedEntry(clock.now());
    ASSERT_NO_FATAL_FAILURE(show({ finished, interrupted }));
    QSignalSpy copies(detail.get(), &ActivityLogDetailModel::copyRequested);
    QSignalSpy deletions(detail.get(), &ActivityLogDetailModel::deleteRequested);
    QQuickItem *remove = items("deleteButton").value(0);
    ASSERT_TRUE(remove);
    const QColor plain = remove->property("ink").value<QColor>();

    click(remove);
    EXPECT_TRUE(detail->deleteArmed());
    EXPECT_EQ(remove->property("text").toString(), QStringLiteral("Delete"));
    EXPECT_EQ(remove->property("ink").value<QColor>().rgba(), Theme::instance()->warning().rgba());
    // Copy Source copies and disarms; the next Delete only arms again.
    click(item("copySourceButton"));
    EXPECT_FALSE(detail->deleteArmed());
    EXPECT_EQ(remove->property("ink").value<QColor>().rgba(), plain.rgba());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0][0].toString(), QStringLiteral("teh meeting is moved to thursday"));
    click(remove);
    EXPECT_EQ(deletions.size(), 0);
    // The second click deletes, and the next entry shows its own card with Delete at rest.
    click(remove);
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(deletions[0][0].value<RunHistoryEntry>().id, finished.id);
    EXPECT_EQ(model->selectedID(), interrupted.id);
    EXPECT_TRUE(item("interruptedCard"));
    EXPECT_FALSE(detail->deleteArmed());
}

// Without a mouse: Tab walks from the search field through the pickers, the cards and the
// detail's actions to Delete, each with its ring, and Return presses it twice to delete. A screen
// reader finds every control by its name, and every text area by the title shown for it, on each
// kind of card (an interrupted run's long source shows folded), in both appearances.
TEST_F(ActivityLogWindowTest, TabReachesEveryActionAndReturnPressesDeleteTwice)
{
    const RunHistoryEntry finished = detailFinishedEntry(clock.now());
    const RunHistoryEntry interrupted = detailInterruptedEntry(clock.now());
    RunHistoryEntry folded = detailInterruptedEntry(clock.now());
    folded.inputText = QStringList(14, QStringLiteral("A line of the long source.")).join(u'\n');
    struct Case {
        const char *name;
        QList<RunHistoryEntry> entries;
        QStringList areas;
    };
    const Case cases[] = {
        { "finished run", { finished, interrupted }, { "Search", "Source", "Prompt", "Result" } },
        { "error", { detailErrorEntry(clock.now()) }, { "Search", "Error Message" } },
        { "interrupted run, its source folded", { folded }, { "Search", "Interrupted", "Source", "Prompt" } },
    };
    for (const Case &each : cases) {
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(std::string(each.name) + (dark ? ", dark" : ", light"));
            Theme::instance()->setDark(dark);
            ASSERT_NO_FATAL_FAILURE(show(each.entries));
            for (const char *name :
                { "Search", "Helper", "Source", "Activity", "View Outputs Folder", "Open Settings" })
                EXPECT_TRUE(findAccessible(quick(), QString::fromLatin1(name)).has_value()) << name;
            QStringList named;
            for (const test::AccessibleNode &node : accessibleNodes(quick())) {
                if (node.role != QAccessible::EditableText)
                    continue;
                EXPECT_FALSE(node.name.isEmpty())
                    << "a text area without a name: " << node.item->objectName().toStdString();
                named << node.name;
            }
            EXPECT_EQ(named, each.areas);
            EXPECT_EQ(accessibilityFaults(quick()).join(u'\n').toStdString(), "");
            window.reset();
        }
    }

    ASSERT_NO_FATAL_FAILURE(show({ finished, interrupted }));
    QSignalSpy deletions(detail.get(), &ActivityLogDetailModel::deleteRequested);
    QStringList reached;
    for (int tab = 0; tab < 30 && !reached.contains(QStringLiteral("deleteButton")); ++tab) {
        press(Qt::Key_Tab);
        QQuickItem *focused = quick()->activeFocusItem();
        reached << (focused ? focused->objectName() : QString());
    }
    ASSERT_TRUE(reached.contains(QStringLiteral("deleteButton"))) << reached.join(u'|').toStdString();
    for (const char *name : { "pickerButton", "entryCard", "outputsFolderButton", "copySourceButton" })
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name))) << name << ": " << reached.join(u'|').toStdString();
    EXPECT_TRUE(quick()->activeFocusItem()->property("visualFocus").toBool()) << "no ring on Delete";
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        // The open window fades to the other appearance.
        QTest::qWait(400);
        picture(QStringLiteral("focus-delete"), dark);
    }
    press(Qt::Key_Return);
    EXPECT_TRUE(detail->deleteArmed());
    EXPECT_EQ(deletions.size(), 0);
    press(Qt::Key_Return);
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(deletions[0][0].value<RunHistoryEntry>().id, finished.id);

    // The keyboard goes where Return deletes nothing more: the entry the list selects in its place
    // (its card draws the ring), then, with none left, Search.
    letTheWindowSettle();
    QQuickItem *focused = quick()->activeFocusItem();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), QStringLiteral("entryCard"));
    press(Qt::Key_Return);
    EXPECT_EQ(deletions.size(), 1) << "Return after the delete deleted again";
    for (int tab = 0; tab < 30 && quick()->activeFocusItem()->objectName() != QStringLiteral("deleteButton"); ++tab)
        press(Qt::Key_Tab);
    ASSERT_EQ(quick()->activeFocusItem()->objectName(), QStringLiteral("deleteButton"));
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    ASSERT_EQ(deletions.size(), 2);
    letTheWindowSettle();
    QQuickItem *search = item("searchField");
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->hasActiveFocus() || search->isAncestorOf(quick()->activeFocusItem()))
        << "the keyboard is on " << quick()->activeFocusItem()->objectName().toStdString();
    press(Qt::Key_Return);
    EXPECT_EQ(deletions.size(), 2);
}

// A 1280 x 800 screen at scale 2 gives the window 640 x 400 points less its frame. The page lays
// itself out at that width: the detail's buttons wrap under one another rather than running past
// the edge, so every control lies within the window, Tab reaches Delete where its ring shows, and
// nothing scrolls sideways; on each kind of card, in both appearances. (Run once more at scale 2.)
TEST_F(ActivityLogWindowTest, OnASmallScreenThePageWorksFromTheKeyboardAndAScreenReader)
{
    const WindowPlacement placed
        = placeWindow({ QRect(0, 0, 640, 400), QMargins(2, 15, 2, 2), QSize(1240, 860), QSize(), true, std::nullopt });
    ASSERT_LT(placed.frame.width(), 640);
    runPromptOptions = detailRunPromptOptions();
    const RunHistoryEntry finished = detailFinishedEntry(clock.now());
    RunHistoryEntry folded = detailInterruptedEntry(clock.now());
    folded.inputText = QStringList(14, QStringLiteral("A line of the long source.")).join(u'\n');
    RunHistoryEntry failed = activityLogEntry(clock.now().addSecs(-1200), Kind::workflow, State::failed,
        QStringLiteral("Dictation"), QStringLiteral("Voice"), QStringLiteral("Recording interrupted."), QString());
    failed.transcript = QStringLiteral("Remind me to send the quarterly report to Dana before Friday.");
    const struct {
        const char *name;
        QList<RunHistoryEntry> entries;
    } cases[] = {
        { "finished run", { finished, detailInterruptedEntry(clock.now()) } },
        { "error", { detailErrorEntry(clock.now()) } },
        { "interrupted run, its source folded", { folded } },
        { "failed after its transcript", { failed } },
    };
    for (const auto &each : cases) {
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(std::string(each.name) + (dark ? ", dark" : ", light"));
            Theme::instance()->setDark(dark);
            ASSERT_NO_FATAL_FAILURE(show(each.entries));
            // With the room it was drawn for, each header's buttons stand on one line.
            for (const QStringList &line : { QStringList { "copySourceButton", "runPromptButton", "deleteButton" },
                     QStringList { "viewResultButton", "copyResultButton" } }) {
                QList<double> tops;
                for (const QString &name : line) {
                    if (QQuickItem *button = item(name.toLatin1().constData()); button && button->isVisible())
                        tops << button->mapToScene({}).y();
                }
                EXPECT_EQ(QSet<double>(tops.begin(), tops.end()).size(), tops.isEmpty() ? 0 : 1)
                    << line.join(u' ').toStdString();
            }
            quick()->resize(placed.frame.size());
            QTest::qWait(50);
            ASSERT_EQ(quick()->width(), placed.frame.width());
            // The page takes the window's width: nothing of it waits beyond the right edge.
            EXPECT_LE(root()->width(), quick()->width());
            EXPECT_EQ(accessibilityFaults(quick()).join(u'\n').toStdString(), "");
            if (std::string(each.name) == "finished run")
                picture(QStringLiteral("small-screen"), dark);
            window.reset();
        }
    }

    // Tab reaches Delete inside the window, and Return there arms it.
    ASSERT_NO_FATAL_FAILURE(show({ finished }));
    quick()->resize(placed.frame.size());
    QTest::qWait(50);
    QQuickItem *remove = tabTo(quick(), QStringLiteral("deleteButton"));
    ASSERT_TRUE(remove);
    const QRectF at = remove->mapRectToScene(QRectF(0, 0, remove->width(), remove->height()));
    EXPECT_GE(at.left(), 0);
    EXPECT_LE(at.right(), quick()->width());
    EXPECT_GE(at.top(), 0);
    EXPECT_LE(at.bottom(), quick()->height());
    EXPECT_TRUE(remove->property("visualFocus").toBool());
    picture(QStringLiteral("small-screen-focus-delete"), false);
    press(Qt::Key_Return);
    EXPECT_TRUE(detail->deleteArmed());
}

TEST_F(ActivityLogWindowTest, TheRunPromptPopoverListsBothGroupsAndRunsTheRowUnderTheMouseOnReturn)
{
    runPromptOptions = detailRunPromptOptions();
    const RunHistoryEntry finished = detailFinishedEntry(clock.now());
    ASSERT_NO_FATAL_FAILURE(show({ finished }));
    QSignalSpy runs(detail.get(), &ActivityLogDetailModel::runPromptRequested);
    const auto optionTitles = [this] {
        QStringList titles;
        for (QQuickItem *row : items("runPromptOption"))
            titles << row->property("text").toString();
        return titles;
    };

    // The list lays its rows out when the scene next polishes, which a loaded machine may put off
    // well past the click: each look waits for what it checks.
    constexpr int laidOutMs = 5000;
    const QStringList allTitles = { QStringLiteral("Fix"), QStringLiteral("Translate"),
        QStringLiteral("Friendlier Tone"), QStringLiteral("Bullet Points") };
    QStringList titles;

    click(item("runPromptButton"));
    ASSERT_TRUE(detail->runPromptPopoverOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("runPromptSearchField")->hasActiveFocus(); }, laidOutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return (titles = optionTitles()) == allTitles; }, laidOutMs))
        << titles.join(u'|').toStdString();
    QStringList texts = shown();
    EXPECT_NE(texts.indexOf(QStringLiteral("My Helpers")), -1);
    EXPECT_LT(texts.indexOf(QStringLiteral("My Helpers")), texts.indexOf(QStringLiteral("Prompt Library")));

    // The arrows walk both groups as one list and stop at the end.
    for (int step = 0; step < 5; ++step)
        press(Qt::Key_Down);
    EXPECT_EQ(detail->selectedRunPromptOptionID(), QStringLiteral("library::bullets"));
    press(Qt::Key_Up);
    EXPECT_EQ(detail->selectedRunPromptOptionID(), QStringLiteral("library::tone"));
    // With the pointer resting on "Translate", Return runs it, not the selected row.
    QQuickItem *translate = items("runPromptOption").value(1);
    ASSERT_TRUE(translate);
    QTest::mouseMove(quick(), centreOf(translate));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return detail->hoveredRunPromptOptionID() == QStringLiteral("helper::translate"); }, laidOutMs))
        << detail->hoveredRunPromptOptionID().toStdString();
    press(Qt::Key_Return);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0][1].value<RunPromptOption>().id, QStringLiteral("helper::translate"));
    EXPECT_FALSE(detail->runPromptPopoverOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return items("runPromptOption").isEmpty(); }, laidOutMs));

    // A search that matches nothing says so in both groups; Escape closes and the search stays.
    click(item("runPromptButton"));
    ASSERT_TRUE(detail->runPromptPopoverOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("runPromptSearchField")->hasActiveFocus(); }, laidOutMs));
    type(QStringLiteral("zzz"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            texts = shown();
            return texts.contains(QStringLiteral("No helpers yet"))
                && texts.contains(QStringLiteral("No prompt library items"));
        },
        laidOutMs))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(optionTitles().isEmpty());
    press(Qt::Key_Escape);
    EXPECT_FALSE(detail->runPromptPopoverOpen());
    EXPECT_EQ(detail->runPromptSearchText(), QStringLiteral("zzz"));
    EXPECT_EQ(runs.size(), 1);
}

TEST_F(ActivityLogWindowTest, TheResultEditorWritesEveryKeystrokeAndAClickBesideItEndsTheEditing)
{
    const RunHistoryEntry finished = detailFinishedEntry(clock.now());
    ASSERT_NO_FATAL_FAILURE(show({ finished }));
    QList<QQuickItem *> texts = items("sectionText");
    ASSERT_EQ(texts.size(), 3);
    QQuickItem *result = texts[2];
    auto *editor = result->property("editor").value<QQuickItem *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("The meeting is moved to Thursday."));

    click(result);
    ASSERT_TRUE(editor->hasActiveFocus());
    press(Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral("!!"));
    EXPECT_EQ(detail->resultText(), QStringLiteral("The meeting is moved to Thursday.!!"));
    EXPECT_TRUE(detail->resultEdited());

    // A click on the result's title ends the editing and keeps the edit.
    click(items("sectionTitle").value(2));
    EXPECT_FALSE(editor->hasActiveFocus());
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("The meeting is moved to Thursday.!!"));
    EXPECT_EQ(detail->resultText(), QStringLiteral("The meeting is moved to Thursday.!!"));
    // A click in a read-only text keeps its focus there, as nothing is being edited.
    QQuickItem *source = texts[0]->property("editor").value<QQuickItem *>();
    click(texts[0]);
    ASSERT_TRUE(source->hasActiveFocus());
    click(items("sectionTitle").value(0));
    EXPECT_TRUE(source->hasActiveFocus());
}

TEST_F(ActivityLogWindowTest, TheDetailPaneForTheScreenshots)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_SCREENSHOT_DIR"))
        GTEST_SKIP() << "pictures only for scripts/screenshots";
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    runPromptOptions = detailRunPromptOptions();
    const QDateTime now = clock.now();
    RunHistoryEntry finished = detailFinishedEntry(now);
    finished.prompt = QStringLiteral("Fix grammar and spelling. Keep the meaning and the tone; answer with the "
                                     "corrected text only.");
    RunHistoryEntry interrupted = detailInterruptedEntry(now);
    interrupted.kind = Kind::cancelled;
    interrupted.pipelineState = State::cancelled;
    interrupted.audioFilePath = home.path() + QStringLiteral("/Recordings/2D9C1F0E-recording.ogg");
    interrupted.audioDurationSeconds = 3;
    for (int line = 3; line <= 12; ++line)
        interrupted.inputText += QStringLiteral("\nLine %1 of a long reply.").arg(line);
    QDir().mkpath(home.path() + QStringLiteral("/Recordings"));
    writeToneFile(*interrupted.audioFilePath, 3);
    // A run that failed after its recording was transcribed: the state section with Play.
    RunHistoryEntry failed = activityLogEntry(now.addSecs(-1200), Kind::workflow, State::failed,
        QStringLiteral("Dictation"), QStringLiteral("Universal"), QStringLiteral("Recording interrupted."), QString());
    failed.transcript = QStringLiteral("Remind me to send the quarterly report to Dana before Friday.");
    failed.audioFilePath = interrupted.audioFilePath;
    failed.audioDurationSeconds = 3;
    // A screenshot run whose image is gone.
    RunHistoryEntry image = activityLogEntry(now.addSecs(-1500), Kind::workflow, State::completed,
        QStringLiteral("Describe"), QStringLiteral("Screenshot"), QString(), QStringLiteral("A chart of sales."));
    image.sourceImageFilePath = home.path() + QStringLiteral("/Captures/gone.png");
    image.sourceImageDisplayDetail = QStringLiteral("Region 640 x 480 of the main screen");
    // And one whose image is there.
    RunHistoryEntry captured = image;
    captured.id = QUuid::createUuid();
    captured.sourceImageFilePath = home.file(QStringLiteral("Captures/chart.png"));
    QImage chart(640, 400, QImage::Format_RGB32);
    chart.fill(QColor(250, 250, 252));
    {
        QPainter painter(&chart);
        for (int bar = 0; bar < 6; ++bar)
            painter.fillRect(60 + bar * 90, 360 - (bar + 2) * 38, 60, (bar + 2) * 38, QColor(52, 120, 246));
    }
    ASSERT_TRUE(chart.save(*captured.sourceImageFilePath));
    // A dictation whose upload failed, its recording kept: the error card with Play and Retry.
    RunHistoryEntry refused = detailErrorEntry(now.addSecs(-60));
    refused.id = QUuid::createUuid();
    refused.sourceLabel = QStringLiteral("Voice");
    refused.recoveryEntryID = QUuid::createUuid();
    refused.audioFilePath
        = VoiceRecoveryStore(home.path() + QStringLiteral("/Recovery")).audioFilePath(*refused.recoveryEntryID);
    refused.audioDurationSeconds = 3;
    QDir().mkpath(home.path() + QStringLiteral("/Recovery"));
    writeToneFile(*refused.audioFilePath, 3);
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        ASSERT_NO_FATAL_FAILURE(show({ finished, detailErrorEntry(now), interrupted, failed, image, captured }));
        picture(QStringLiteral("detail-finished"), dark);
        click(items("deleteButton").value(0));
        click(item("runPromptButton"));
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QTest::qWait(120);
        picture(QStringLiteral("detail-popover"), dark);
        press(Qt::Key_Escape);
        model->selectEntry(model->visibleEntries().value(1).id);
        QTest::qWait(50);
        picture(QStringLiteral("detail-error"), dark);
        model->selectEntry(model->visibleEntries().value(2).id);
        QTest::qWait(50);
        picture(QStringLiteral("detail-interrupted"), dark);
        model->selectEntry(model->visibleEntries().value(3).id);
        QTest::qWait(50);
        picture(QStringLiteral("detail-state"), dark);
        model->selectEntry(model->visibleEntries().value(4).id);
        QTest::qWait(50);
        picture(QStringLiteral("detail-image"), dark);
        model->selectEntry(captured.id);
        QTest::qWait(50);
        picture(QStringLiteral("detail-captured"), dark);
        window.reset();
        ASSERT_NO_FATAL_FAILURE(show({ refused }));
        picture(QStringLiteral("detail-error-kept-recording"), dark);
        window.reset();
    }
    QLocale::setDefault(before);
}
