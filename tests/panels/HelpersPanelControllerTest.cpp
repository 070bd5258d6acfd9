// The helpers panel's controller on a window without a display: where it shows and how it sizes,
// the keys and clicks it acts on, the edit mode's choreography, and where the keyboard goes when
// it closes.
#include "panels/HelpersPanelController.h"
#include "core/DebugLogger.h"
#include "support/FakePanelWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "support/platform/FakeKeyboardHold.h"
#include "support/platform/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace quillmot {
void PrintTo(const HeldKey &key, std::ostream *os)
{
    *os << (key.press ? "+" : "-") << key.text.toStdString();
}
} // namespace quillmot

namespace {

using Selection = HelpersPanelSelection;
using Kind = ShortcutRecordingIssue::Kind;

constexpr quint16 returnKey = 36, tabKey = 48, downKey = 125, upKey = 126, digit2 = 19, digit3 = 20, keyA = 0;

KeyEvent keyDown(quint16 keyCode, ModifierFlags modifiers = {})
{
    KeyEvent event;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    return event;
}

class HelpersPanelControllerTest : public TempHomeTest {
protected:
    HelpersPanelControllerTest()
    {
        DebugLogger::configure(home.path());
        HelpersPanelController::Callbacks callbacks;
        callbacks.onRunHelper = [this](const Helper &helper) { calls << QStringLiteral("run ") + helper.name; };
        callbacks.onOpenAsk = [this](const std::optional<QString> &instruction) {
            calls << QStringLiteral("ask ") + instruction.value_or(QStringLiteral("nil"));
        };
        callbacks.onOpenCapture = [this] { calls << QStringLiteral("capture"); };
        callbacks.onEditAsk = [this] { calls << QStringLiteral("edit ask"); };
        callbacks.onCreateHelper = [this] { calls << QStringLiteral("create"); };
        callbacks.onSaveHelper = [this](const Helper &baseline, const Helper &helper) -> HelperDraftSave {
            calls << QStringLiteral("save ") + helper.name + QLatin1Char('/') + helper.prompt;
            baselines << baseline;
            if (saveIssue)
                return { saveIssue, std::nullopt, std::nullopt };
            return { std::nullopt, storedAfterSave.value_or(helper), saveNotice };
        };
        callbacks.onDeleteHelper = [this](const QUuid &) { calls << QStringLiteral("delete"); };
        callbacks.onClose = [this] {
            calls << QStringLiteral("close");
            controller->hide();
        };
        callbacks.beep = [this] { calls << QStringLiteral("beep"); };
        callbacks.onEditNotSavedAtClose = [this](const HelperSaveProblem &problem) {
            told << problem.title() + QStringLiteral(": ") + problem.detail();
        };
        callbacks.onEditNoticeAtClose
            = [this](const HelperEditNotice &notice) { told << notice.title + QStringLiteral(": ") + notice.detail; };
        workspace.ownProcessIdentifier = 4242;
        HelpersPanelController::Environment environment { &clock, &keys, &workspace, {} };
        controller = std::make_unique<HelpersPanelController>(
            callbacks, environment, std::make_unique<FakePanelWindow>(window, FakePanelWindow::Kind::keyCapable));
        clock.advance(0ms);
    }

    void list(const QStringList &names, bool busy = false)
    {
        helpers.clear();
        for (const QString &name : names)
            helpers << Helper({ .name = name, .prompt = name + QStringLiteral(" this."), .order = helpers.size() });
        controller->update(helpers, busy, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
        clock.advance(0ms);
    }

    void show()
    {
        controller->show();
        clock.advance(0ms);
    }

    // Runs every deferred step that is due within `by`.
    void wait(std::chrono::milliseconds by) { clock.advance(by); }

    QString log() const
    {
        DebugLogger::flush();
        return QString::fromUtf8(readFile(home.file(QStringLiteral("logs/quillmot.log"))));
    }

    HelpersPanelModel &model() { return controller->model(); }

    VirtualClock clock;
    FakeKeyEventMonitor keys;
    FakeWorkspace workspace;
    std::shared_ptr<FakePanelWindow::Record> window = std::make_shared<FakePanelWindow::Record>();
    std::unique_ptr<HelpersPanelController> controller;
    QList<Helper> helpers;
    QStringList calls;
    // What the application was asked to tell because the panel that would have told it is gone.
    QStringList told;
    std::optional<HelperSaveProblem> saveIssue;
    // What the host answers a save that it makes: the helper as stored, and what it tells.
    std::optional<Helper> storedAfterSave;
    std::optional<HelperEditNotice> saveNotice;
    // The baseline each save was handed with its draft.
    QList<Helper> baselines;
};

} // namespace

TEST_F(HelpersPanelControllerTest, ItShowsCentredBelowTheTopAndGrowsWithItsTopEdgeFixed)
{
    window->area = QRect(0, 30, 1280, 770);
    list({});
    show();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->key) << "the panel takes the keyboard";
    EXPECT_TRUE(window->textFieldFocused);
    // Centred, the top 15 % of the usable height below its top; the estimated list height.
    const int top = 30 + int(std::lround(0.15 * 770));
    EXPECT_EQ(window->frame, QRect(305, top, 670, 182));
    EXPECT_EQ(window->minimumSize, QSize(670, 180));
    EXPECT_EQ(window->maximumSize, QSize(670, 2000));

    // The view measures its list; the panel follows downwards only.
    model().reportListHeight(404);
    wait(0ms);
    EXPECT_EQ(window->frame, QRect(305, top, 670, 404));
    EXPECT_EQ(model().panelShellHeight(), 404);
    model().reportListHeight(404.3);
    wait(0ms);
    EXPECT_TRUE(log().contains(QStringLiteral("helpers panel resize noop: current=404.0, target=404.3\n")));
}

TEST_F(HelpersPanelControllerTest, TheEstimatedListHeightCountsTheRows)
{
    const auto estimate = [&](int helperCount, bool askRow) {
        QList<Helper> some;
        for (int i = 0; i < helperCount; ++i)
            some << Helper({ .name = QStringLiteral("H%1").arg(i) });
        controller->update(some, false, AskWindowActionSettings(), std::nullopt, askRow, std::nullopt);
        return controller->fallbackListWindowHeight();
    };
    EXPECT_EQ(estimate(0, false), 180);
    EXPECT_EQ(estimate(0, true), 182);
    EXPECT_EQ(estimate(2, true), 326);
}

TEST_F(HelpersPanelControllerTest, KeysDriveTheListAndEverythingElseTypes)
{
    list({ "Fix", "Summarize", "Translate" });
    show();
    ASSERT_EQ(keys.localMonitorCount(), 1);

    // A digit runs its helper without moving the selection; with a modifier, or as a letter, it types.
    EXPECT_TRUE(keys.sendLocal(keyDown(digit2)));
    wait(50ms);
    EXPECT_EQ(calls, QStringList { "run Summarize" });
    EXPECT_EQ(model().selectedEntry(), Selection::ask());
    EXPECT_FALSE(keys.sendLocal(keyDown(digit2, ModifierFlag::shift)));
    EXPECT_FALSE(keys.sendLocal(keyDown(keyA)));

    // Arrows move the selection whatever modifiers are held; Return runs it 0.05 s later.
    EXPECT_TRUE(keys.sendLocal(keyDown(downKey, ModifierFlag::command)));
    EXPECT_TRUE(keys.sendLocal(keyDown(downKey)));
    EXPECT_TRUE(keys.sendLocal(keyDown(upKey)));
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey)));
    EXPECT_EQ(model().activatedKey(), idText(helpers[0].id)) << "lit at once";
    wait(49ms);
    EXPECT_EQ(calls.size(), 1);
    wait(1ms);
    EXPECT_EQ(calls.last(), QString("run Fix"));

    // The Ask row takes the typed text as its instruction; nothing matching still opens Ask.
    model().setSelectedEntry(Selection::ask());
    model().setQuery(QStringLiteral("  summarise this "));
    keys.sendLocal(keyDown(returnKey));
    wait(50ms);
    EXPECT_EQ(calls.last(), QString("ask summarise this"));
    controller->update(helpers, false, AskWindowActionSettings(), std::nullopt, false, std::nullopt);
    model().setQuery(QStringLiteral("nothing like it"));
    keys.sendLocal(keyDown(returnKey));
    wait(50ms);
    EXPECT_EQ(calls.last(), QString("ask nothing like it"));

    // While a workflow runs Return and Tab run nothing yet are still taken; a digit types.
    const qsizetype before = calls.size();
    model().setQuery(QString());
    controller->update(helpers, true, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey)));
    EXPECT_FALSE(keys.sendLocal(keyDown(digit3)));
    model().setQuery(QStringLiteral("tr"));
    EXPECT_TRUE(keys.sendLocal(keyDown(tabKey)));
    wait(100ms);
    EXPECT_EQ(calls.size(), before);
    model().setQuery(QString());

    // A window of ours over the panel (a message box) holds the keyboard: its keys are its own.
    controller->update(helpers, false, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
    window->key = false;
    for (const quint16 key : { returnKey, tabKey, digit2, downKey })
        EXPECT_FALSE(keys.sendLocal(keyDown(key))) << key;
    wait(100ms);
    EXPECT_EQ(calls.size(), before);

    controller->hide();
    EXPECT_EQ(keys.localMonitorCount(), 0);
}

// Tab takes the completion shown after the typed text and runs that helper. With no completion
// shown (nothing typed, a whole name typed, nothing matching) it is Tab as anywhere else: it
// reaches the window, which moves the focus, and runs nothing, with Shift too.
TEST_F(HelpersPanelControllerTest, TabRunsOnlyTheCompletionShownAndElseMovesTheFocus)
{
    list({ "Fix", "Summarize", "Translate" });
    show();
    const struct {
        const char *query;
        ModifierFlags modifiers;
        bool taken;
        const char *queryAfter;
        QStringList calls;
    } cases[] = {
        { "", {}, false, "", {} },
        { "", ModifierFlag::shift, false, "", {} },
        { "tr", {}, true, "Translate", { "run Translate" } },
        { "Translate", {}, false, "Translate", {} },
        { "zz", {}, false, "zz", {} },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(std::string("query '") + test.query + "'" + (test.modifiers ? " with Shift" : ""));
        calls.clear();
        model().setQuery(QString::fromLatin1(test.query));
        EXPECT_EQ(keys.sendLocal(keyDown(tabKey, test.modifiers)), test.taken);
        wait(100ms);
        EXPECT_EQ(model().query(), QString::fromLatin1(test.queryAfter));
        EXPECT_EQ(calls, test.calls);
    }
}

// A key held down runs once: its repeats run nothing, whichever key runs. The panel that comes back
// on a helper just made has it selected, and for a moment after it shows (a second) Return, Tab and
// the digits run nothing, a fresh press included: the Return that pressed Create, pressed again in
// the same rhythm, lands there. Opened again the usual way, Return runs at once.
TEST_F(HelpersPanelControllerTest, HeldKeysRunOnceAndTheMomentAfterAHelperIsMadeRunsNothing)
{
    list({ "Fix", "Summarize", "Translate" });
    const auto repeat = [](quint16 keyCode) {
        KeyEvent event = keyDown(keyCode);
        event.isRepeat = true;
        return event;
    };
    show();
    for (const quint16 key : { returnKey, digit2 })
        EXPECT_TRUE(keys.sendLocal(repeat(key))) << "the repeat of " << key << " reached the search field";
    model().setQuery(QStringLiteral("tr"));
    EXPECT_TRUE(keys.sendLocal(repeat(tabKey))) << "the repeat of Tab took the completion";
    EXPECT_EQ(model().query(), QStringLiteral("tr"));
    model().setQuery(QString());
    wait(100ms);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u", ").toStdString();
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey)));
    wait(50ms);
    ASSERT_EQ(calls.size(), 1) << "a fresh Return ran nothing";
    controller->hide();
    calls.clear();

    // Translate was just made.
    controller->comeBackOnMadeHelper(helpers[2].id);
    show();
    EXPECT_EQ(model().selectedEntry(), Selection::helper(helpers[2].id));
    EXPECT_TRUE(window->textFieldFocused) << "the keyboard is not in the panel";
    for (const quint16 key : { returnKey, digit2 })
        EXPECT_TRUE(keys.sendLocal(keyDown(key)));
    model().setQuery(QStringLiteral("tr"));
    EXPECT_TRUE(keys.sendLocal(keyDown(tabKey)));
    model().setQuery(QString());
    EXPECT_TRUE(keys.sendLocal(repeat(returnKey)));
    wait(900ms);
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey)));
    wait(50ms);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u", ").toStdString();
    // The arrows move the selection meanwhile, from the new helper.
    EXPECT_TRUE(keys.sendLocal(keyDown(upKey)));
    EXPECT_EQ(model().selectedEntry(), Selection::helper(helpers[1].id));
    wait(100ms);
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey)));
    wait(50ms);
    EXPECT_EQ(calls, QStringList { "run Summarize" }) << "Return after the moment ran nothing";

    // Opened again by its shortcut: Return runs at once, on the first entry as ever.
    controller->hide();
    calls.clear();
    show();
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey)));
    wait(50ms);
    EXPECT_EQ(calls.size(), 1);
}

// The keyboard held by the shortcut that opens the panel is let go on every path: once the panel
// has the keyboard (the keys typed meanwhile then go to the panel, in order), and else when it
// hides, when it is gone, or when it does not get the keyboard in time once on screen (those keys
// go nowhere). However long its first show takes, the wait starts when it is on screen.
TEST_F(HelpersPanelControllerTest, TheShortcutsKeyboardHoldIsLetGoOnEveryPath)
{
    list({ "Fix", "Summarize" });
    const QList<HeldKey> typed = {
        HeldKey { true, 10, 0, '1', 7, Qt::Key_1, 0, QStringLiteral("1") },
        HeldKey { false, 10, 0, '1', 9, Qt::Key_1, 0, QStringLiteral("1") },
        HeldKey { true, 36, 0, 0xff0d, 12, Qt::Key_Return, 0, QStringLiteral("\r") },
    };
    struct Case {
        const char *path;
        bool keyWhenAsked; // the window manager gives the keyboard at once
        std::function<void()> after; // what happens once the panel was shown
        bool delivered; // the held keys reach the panel
        std::chrono::milliseconds firstShowTakes = 0ms;
    };
    const Case cases[] = {
        { "key at once", true, [] {}, true },
        { "a first show slower than the wait, key a moment later", false,
            [&] {
                wait(300ms);
                static_cast<FakePanelWindow &>(controller->window()).becomeKey();
            },
            true, HelpersPanelController::keyboardHoldWait + 500ms },
        { "key a moment later", false,
            [&] {
                wait(300ms);
                ASSERT_EQ(window->deliveredKeys.size(), 0);
                static_cast<FakePanelWindow &>(controller->window()).becomeKey();
            },
            true },
        { "on screen long after it was shown, key a moment later", false,
            [&] {
                auto &panel = static_cast<FakePanelWindow &>(controller->window());
                wait(HelpersPanelController::keyboardHoldWait - 100ms);
                panel.becomeMapped();
                wait(HelpersPanelController::keyboardHoldWait - 100ms);
                panel.becomeKey();
            },
            true },
        { "key only after the wait", false,
            [&] {
                wait(HelpersPanelController::keyboardHoldWait - 1ms);
                ASSERT_EQ(window->deliveredKeys.size(), 0);
                wait(1ms);
                static_cast<FakePanelWindow &>(controller->window()).becomeKey();
            },
            false },
        { "hidden first", false, [&] { controller->hide(); }, false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.path);
        controller->hide();
        window->deliveredKeys.clear();
        window->keyWhenTold = !test.keyWhenAsked;
        window->whileAppearing = [&] { wait(test.firstShowTakes); };
        auto hold = std::make_unique<FakeKeyboardHold>();
        const std::shared_ptr<FakeKeyboardHold::State> state = hold->state();
        state->keys = typed;
        controller->show(true, {}, std::move(hold));
        clock.advance(0ms);
        test.after();
        wait(HelpersPanelController::keyboardHoldWait * 2);
        EXPECT_FALSE(state->held) << "the keyboard is still held";
        EXPECT_EQ(state->letGoCalls, 1);
        EXPECT_EQ(window->deliveredKeys, test.delivered ? typed : QList<HeldKey> {});
        // A window that gets the keyboard handles it with the key monitor and the search field in
        // place.
        if (test.delivered) {
            EXPECT_EQ(keys.localMonitorCount(), 1);
            EXPECT_TRUE(window->textFieldFocused);
        }
    }
    EXPECT_TRUE(log().contains(QStringLiteral(
        "helpers panel keyboard hold let go without the panel: reason=noKeyboardAfterMs=1500, keysDropped=3\n")));

    // The panel gone with the keyboard still held.
    window->keyWhenTold = true;
    controller->hide();
    auto hold = std::make_unique<FakeKeyboardHold>();
    const std::shared_ptr<FakeKeyboardHold::State> state = hold->state();
    controller->show(true, {}, std::move(hold));
    controller.reset();
    EXPECT_FALSE(state->held);
    EXPECT_EQ(state->letGoCalls, 1);
}

// The hold let the keyboard go at its limit while the panel was on its way, and the person typed
// on (or went to another window) before the panel had the keyboard: the keys it kept, the digit
// typed with the shortcut among them, run nothing, and the panel takes no keyboard: it does not
// come up, or closes, however the keyboard would have reached it. Nobody having gone on, it acts
// on them as ever.
TEST_F(HelpersPanelControllerTest, APanelThePersonWentOnFromTakesNoKeyboardAndClosesRunningNothing)
{
    list({ "Fix", "Summarize" });
    const QList<HeldKey> typed = {
        HeldKey { true, 10, 0, '1', 7, Qt::Key_1, 0, QStringLiteral("1") },
        HeldKey { false, 10, 0, '1', 9, Qt::Key_1, 0, QStringLiteral("1") },
    };
    struct Case {
        const char *when;
        bool duringFirstShow; // they went on while the content was being built, before it appeared
        bool wentOn;
        bool appears;
    };
    const Case cases[] = {
        { "while its first show took long", true, true, false },
        { "once it was on screen, before the keyboard came", false, true, true },
        { "nobody went on", false, false, true },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.when);
        controller->hide();
        calls.clear();
        window->deliveredKeys.clear();
        window->keyWhenTold = true;
        auto hold = std::make_unique<FakeKeyboardHold>();
        const std::shared_ptr<FakeKeyboardHold::State> state = hold->state();
        state->keys = typed;
        window->whileAppearing = [&] {
            wait(2s);
            state->wentOn = test.wentOn && test.duringFirstShow;
        };
        controller->show(true, {}, std::move(hold));
        EXPECT_EQ(window->visible, test.appears);
        state->wentOn = test.wentOn;
        // The window manager hands it the keyboard all the same, a late answer to a request made
        // before the person went on; then comes the panel's own second request, after its fade.
        static_cast<FakePanelWindow &>(controller->window()).becomeKey();
        wait(300ms);
        EXPECT_FALSE(state->held) << "the keyboard is still held";
        if (test.wentOn) {
            EXPECT_TRUE(window->deliveredKeys.isEmpty()) << "the kept digit acted in the panel";
            EXPECT_EQ(calls, QStringList { "close" });
            EXPECT_TRUE(log().contains(
                QStringLiteral("helpers panel keyboard hold let go without the panel: reason=personWentOn")));
        } else {
            EXPECT_EQ(window->deliveredKeys, typed);
            EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();
        }
    }

    // The opening after one the person went on from is theirs, also one that holds no keyboard
    // (the tray menu's row): it comes up with the keyboard.
    controller->hide();
    window->whileAppearing = {};
    auto hold = std::make_unique<FakeKeyboardHold>();
    hold->state()->wentOn = true;
    controller->show(true, {}, std::move(hold));
    wait(300ms);
    controller->hide();
    window->keyWhenTold = false;
    controller->show();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->key);
}

TEST_F(HelpersPanelControllerTest, CtrlReturnEditsTheSelectedRowAndRunsNothingEvenWhileBusy)
{
    list({ "Fix", "Summarize" }, true);
    show();

    // The Ask row first, then a helper: each opens its own editor.
    model().setSelectedEntry(Selection::ask());
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey, ModifierFlag::control)));
    EXPECT_EQ(calls, QStringList { "edit ask" });
    EXPECT_TRUE(model().mode().isList());

    model().setSelectedEntry(Selection::helper(helpers[1].id));
    EXPECT_TRUE(keys.sendLocal(keyDown(returnKey, ModifierFlag::control)));
    wait(120ms + 220ms);
    EXPECT_EQ(model().mode(), HelpersPanelMode::edit(helpers[1].id))
        << "the panel's own editor stands in for the Edit Helper window";
    EXPECT_EQ(calls, QStringList { "edit ask" }) << "nothing ran";
    EXPECT_TRUE(log().contains(QStringLiteral("helpers panel key edit selected entry")));
}

// Ctrl+N creates a helper, as Create does; N alone or with Shift as well types into the search.
TEST_F(HelpersPanelControllerTest, CtrlNCreatesAHelperAndNWithoutItTypes)
{
    constexpr quint16 nKey = 45;
    list({ "Fix" });
    show();
    EXPECT_FALSE(keys.sendLocal(keyDown(nKey)));
    EXPECT_FALSE(keys.sendLocal(keyDown(nKey, ModifierFlag::control | ModifierFlag::shift)));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();
    EXPECT_TRUE(keys.sendLocal(keyDown(nKey, ModifierFlag::control)));
    EXPECT_EQ(calls, QStringList { "create" });
    EXPECT_TRUE(log().contains(QStringLiteral("helpers panel key create helper")));
}

TEST_F(HelpersPanelControllerTest, AClickOutsideClosesItButNotInTheFirstQuarterSecond)
{
    list({ "Fix" });
    show();
    const QPoint outside(5, 5), inside = window->frame.center();
    wait(249ms);
    keys.sendGlobalMouseDown(outside);
    EXPECT_EQ(keys.mouseMonitorCount(), 0) << "no click is watched yet";
    wait(1ms);
    keys.sendGlobalMouseDown(inside);
    keys.sendLocalMouseDown(inside);
    wait(0ms);
    EXPECT_TRUE(window->visible);

    keys.sendGlobalMouseDown(outside);
    EXPECT_TRUE(window->visible) << "another application's click closes it a turn later";
    wait(0ms);
    EXPECT_EQ(calls, QStringList { "close" });
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(keys.mouseMonitorCount(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("] helpers panel global outside click close\n")));

    // One of our own windows: at once.
    show();
    wait(250ms);
    keys.sendLocalMouseDown(outside);
    EXPECT_FALSE(window->visible);
}

TEST_F(HelpersPanelControllerTest, ClosingHandsTheKeyboardBackToTheWindowThatWasInFront)
{
    workspace.bringToFront(100, QStringLiteral("Gedit"), 0x2a00007);
    list({ "Fix" });
    show();
    // The panel holds the keyboard now.
    workspace.frontmost->processIdentifier = workspace.ownProcessIdentifier;
    controller->window().escapeHandler(); // Escape in the list closes the panel
    EXPECT_EQ(calls, QStringList { "close" });
    EXPECT_EQ(workspace.activated, QList<quint32> { 0x2a00007 });

    // A click elsewhere decides where the keyboard goes: nothing is handed back.
    workspace.bringToFront(100, QStringLiteral("Gedit"), 0x2a00007);
    show();
    wait(250ms);
    keys.sendGlobalMouseDown(QPoint(5, 5));
    wait(0ms);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(workspace.activated.size(), 1);
}

TEST_F(HelpersPanelControllerTest, EditModeGrowsSwitchesAndReturnsKeepingTheTopEdge)
{
    window->area = QRect(0, 0, 1280, 1024);
    list({ "Fix", "Summarize" });
    show();
    model().reportListHeight(300);
    wait(0ms);
    const QRect listFrame = window->frame;

    controller->enterEditMode(helpers[1].id);
    EXPECT_TRUE(controller->isModeTransitioning());
    // A second and a third request while it runs: only the last waits.
    controller->enterEditMode(helpers[0].id);
    controller->enterEditMode(helpers[1].id);
    controller->exitEditMode(true); // dropped, not deferred
    wait(120ms + 220ms);
    EXPECT_EQ(window->frame, QRect(listFrame.topLeft(), QSize(670, 750)));
    EXPECT_EQ(model().mode(), HelpersPanelMode::edit(helpers[1].id));
    wait(120ms);
    // The pending request runs at once: same height, so no resize, and the editor stays.
    EXPECT_EQ(controller->pendingEditHelperID(), std::nullopt);
    wait(120ms + 120ms);
    EXPECT_FALSE(controller->isModeTransitioning());
    EXPECT_EQ(window->minimumSize, QSize(670, 750));
    ASSERT_NE(model().editDraftSession(), nullptr);

    // An unchanged draft leaves without a save, back to the list height with the same top.
    controller->exitEditMode(true);
    wait(120ms + 220ms + 120ms);
    EXPECT_FALSE(controller->isModeTransitioning());
    EXPECT_TRUE(model().mode().isList());
    EXPECT_EQ(window->frame, listFrame);
    EXPECT_EQ(calls, QStringList {});
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("helpers panel enter edit deferred: transitioning=true helperID=")));
    EXPECT_TRUE(text.contains(QStringLiteral("] helpers panel frame-trace [enter/baseline] ")));
    EXPECT_TRUE(text.contains(QStringLiteral("] helpers panel frame-trace [exit/exit-done] ")));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("frame-trace .* deltaTopY=-?[1-9]"))))
        << "the top edge moved";

    // An unknown helper only beeps.
    controller->enterEditMode(QUuid::createUuid());
    EXPECT_EQ(calls, QStringList { "beep" });

    // On a screen too short for the editor below the panel's top, the top rises just enough.
    window->area = QRect(0, 0, 1280, 800);
    controller->enterEditMode(helpers[0].id);
    wait(1s);
    EXPECT_EQ(window->frame, QRect(listFrame.x(), 800 - 750, 670, 750));
}

TEST_F(HelpersPanelControllerTest, ACommitThatIsRefusedBeepsLogsAndKeepsTheEditor)
{
    list({ "Fix" });
    show();
    controller->enterEditMode(helpers[0].id);
    wait(1s);
    ASSERT_NE(model().editDraftSession(), nullptr);
    model().editDraftSession()->setPrompt(QStringLiteral("Fix the grammar."));

    saveIssue = HelperSaveProblem::shortcut(
        ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Super+Shift+G"), QStringLiteral("Sum")));
    controller->window().escapeHandler(); // Escape in the editor saves and leaves
    EXPECT_EQ(calls, (QStringList { "save Fix/Fix the grammar.", "beep" }));
    EXPECT_TRUE(
        log().contains(QStringLiteral("] helper edit commit blocked issue=Super+Shift+G is already used by Sum\n")));
    EXPECT_FALSE(controller->isModeTransitioning());
    EXPECT_EQ(model().mode(), HelpersPanelMode::edit(helpers[0].id));
    EXPECT_EQ(model().editDraftSession()->draft().prompt, QString("Fix the grammar."));

    saveIssue.reset();
    controller->window().escapeHandler();
    wait(1s);
    EXPECT_TRUE(model().mode().isList());
    EXPECT_EQ(model().helpers()[0].prompt, QString("Fix the grammar.")) << "the saved draft is listed";

    // Deleting from the editor leaves it without saving.
    calls.clear();
    controller->enterEditMode(helpers[0].id);
    wait(1s);
    model().editDraftSession()->setPrompt(QStringLiteral("Never saved."));
    model().deleteEditedHelper();
    EXPECT_EQ(calls, QStringList { "delete" });
}

// Every way of leaving the editor saves what waits in it, as "All helpers" does: the panel closing
// (whatever closes it), the quit, another helper's editor taking its place. A save refused in the
// panel keeps the editor and says why there; one refused as the panel goes is told by the
// application, the panel being gone. An unchanged draft saves nothing.
TEST_F(HelpersPanelControllerTest, EveryWayOfLeavingTheEditorSavesWhatWaitsInIt)
{
    list({ "Fix", "Summarize" });
    const HelperSaveProblem refused = HelperSaveProblem::saveFailed(QStringLiteral("The disk is full."));
    enum class After { hidden, editingFix, editingSummarize };
    const struct {
        const char *way;
        std::function<void()> leave;
        bool typed;
        bool refuse;
        QStringList calls;
        QStringList told;
        After after;
    } cases[] = {
        { "the panel closes", [&] { controller->hide(); }, true, false, { "save Fix/Typed." }, {}, After::hidden },
        { "the panel closes, the save refused", [&] { controller->hide(); }, true, true, { "save Fix/Typed." },
            { "Could not save helper: The disk is full." }, After::hidden },
        { "the panel closes, nothing typed", [&] { controller->hide(); }, false, false, {}, {}, After::hidden },
        { "the quit", [&] { controller->writeWaitingEdit(); }, true, false, { "save Fix/Typed." }, {},
            After::editingFix },
        { "the quit, the save refused", [&] { controller->writeWaitingEdit(); }, true, true, { "save Fix/Typed." },
            { "Could not save helper: The disk is full." }, After::editingFix },
        { "another helper's editor", [&] { controller->enterEditMode(helpers[1].id); }, true, false,
            { "save Fix/Typed." }, {}, After::editingSummarize },
        { "another helper's editor, the save refused", [&] { controller->enterEditMode(helpers[1].id); }, true, true,
            { "save Fix/Typed.", "beep" }, {}, After::editingFix },
        { "All helpers, the save refused", [&] { model().exitEdit(true); }, true, true, { "save Fix/Typed.", "beep" },
            {}, After::editingFix },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        controller->hide();
        list({ "Fix", "Summarize" });
        show();
        controller->enterEditMode(helpers[0].id);
        wait(1s);
        ASSERT_NE(model().editDraftSession(), nullptr);
        if (c.typed)
            model().editDraftSession()->setPrompt(QStringLiteral("Typed."));
        calls.clear();
        told.clear();
        saveIssue = c.refuse ? std::optional(refused) : std::nullopt;
        c.leave();
        wait(1s);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(told, c.told);
        switch (c.after) {
        case After::hidden:
            EXPECT_FALSE(window->visible);
            break;
        case After::editingFix:
            EXPECT_EQ(model().mode(), HelpersPanelMode::edit(helpers[0].id));
            ASSERT_NE(model().editDraftSession(), nullptr);
            EXPECT_EQ(model().editDraftSession()->draft().prompt, QString("Typed."));
            // Refused in the panel: the editor says why, and the text stays to try again.
            EXPECT_EQ(model().hasEditProblem(), c.refuse && c.told.isEmpty());
            if (model().hasEditProblem()) {
                EXPECT_EQ(model().editProblemTitle(), QString("Could not save helper"));
                EXPECT_EQ(model().editProblemDetail(), QString("The disk is full."));
            }
            break;
        case After::editingSummarize:
            EXPECT_EQ(model().mode(), HelpersPanelMode::edit(helpers[1].id));
            EXPECT_EQ(model().helpers()[0].prompt, QString("Typed.")) << "the saved draft is listed";
            break;
        }
    }

    // What the quit saved waits no more: a second look writes nothing.
    saveIssue.reset();
    model().dismissEditProblem();
    controller->writeWaitingEdit();
    calls.clear();
    controller->writeWaitingEdit();
    controller->hide();
    EXPECT_EQ(calls, QStringList {});
    EXPECT_TRUE(log().contains(QStringLiteral("] helpers panel edit not saved at close: title=Could not save helper "
                                              "detail=The disk is full.\n")));
}

// The helper changed elsewhere while its editor was open (the panel listed the new version): every
// way of leaving hands the host the helper as the editor began from it with the draft, so that only
// what the person changed is saved, and the list then shows the helper as the host stored it. What
// the save tells stays in the editor when leaving it for the list, which it then does not, the
// editor showing what was stored; every other way, the host tells it.
TEST_F(HelpersPanelControllerTest, ASaveGoesWithItsBaselineAndWhatItTellsIsShownWhereThePersonIs)
{
    const HelperEditNotice notice { QStringLiteral("Another program changed the same lines of this prompt"),
        QStringLiteral("Kept in 'fix.other-version.txt'.") };
    enum class After { toldInEditor, toldElsewhere };
    const struct {
        const char *way;
        std::function<void()> leave;
        After after;
    } cases[] = {
        { "Escape", [&] { controller->window().escapeHandler(); }, After::toldInEditor },
        { "All helpers", [&] { model().exitEdit(true); }, After::toldInEditor },
        { "the panel closes", [&] { controller->hide(); }, After::toldElsewhere },
        { "the quit", [&] { controller->writeWaitingEdit(); }, After::toldElsewhere },
        { "another helper's editor", [&] { controller->enterEditMode(helpers[1].id); }, After::toldElsewhere },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        controller->hide();
        list({ "Fix", "Summarize" });
        const Helper began = helpers[0];
        show();
        controller->enterEditMode(began.id);
        wait(1s);
        ASSERT_NE(model().editDraftSession(), nullptr);
        model().editDraftSession()->setPrompt(QStringLiteral("Typed."));
        QList<Helper> changed = helpers;
        changed[0].prompt = QStringLiteral("Changed elsewhere.");
        controller->update(changed, false, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
        Helper stored = began;
        stored.prompt = QStringLiteral("Typed.\nKept from elsewhere.");
        storedAfterSave = stored;
        saveNotice = notice;
        calls.clear();
        told.clear();
        baselines.clear();

        c.leave();
        wait(1s);
        EXPECT_EQ(calls, QStringList { "save Fix/Typed." });
        ASSERT_EQ(baselines.size(), 1);
        EXPECT_EQ(baselines[0].prompt.toStdString(), "Fix this.")
            << "the save was not handed the helper the editor began from";
        EXPECT_EQ(baselines[0], began);
        EXPECT_EQ(model().helpers()[0].prompt.toStdString(), stored.prompt.toStdString())
            << "the list does not show what was stored";
        if (c.after == After::toldInEditor) {
            EXPECT_TRUE(told.isEmpty());
            EXPECT_EQ(model().mode(), HelpersPanelMode::edit(began.id));
            EXPECT_EQ(model().editNoticeTitle().toStdString(), notice.title.toStdString());
            EXPECT_EQ(model().editNoticeDetail().toStdString(), notice.detail.toStdString());
            ASSERT_NE(model().editDraftObject(), nullptr);
            EXPECT_EQ(model().editDraftObject()->prompt().toStdString(), stored.prompt.toStdString());
            EXPECT_FALSE(model().editDraftObject()->isDirty());
            // Leaving again: nothing left to save, and the list comes back.
            calls.clear();
            c.leave();
            wait(1s);
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_TRUE(model().mode().isList());
            EXPECT_FALSE(model().hasEditNotice());
        } else {
            EXPECT_EQ(told, QStringList { notice.title + QStringLiteral(": ") + notice.detail });
            EXPECT_FALSE(model().hasEditNotice());
        }
    }
    storedAfterSave.reset();
    saveNotice.reset();
}

// The edited helper's file went elsewhere while an edit waited in the editor: when the panel learns
// it, the editor stays with the text and says why it cannot be saved (the host's words); nothing
// writes the helper again, not leaving the editor, not closing the panel. Without an edit waiting,
// the list comes back.
TEST_F(HelpersPanelControllerTest, AnEditWhoseHelperWentElsewhereStaysToldAndIsNeverSaved)
{
    list({ "Fix", "Summarize" });
    show();
    controller->enterEditMode(helpers[0].id);
    wait(1s);
    model().editDraftSession()->setName(QStringLiteral("Fix typed"));
    const HelperSaveProblem gone = HelperSaveProblem::saveFailed(QStringLiteral("The helper file 'fix.md' was gone."));
    saveIssue = gone;
    const QList<Helper> withoutFix = { helpers[1] };

    controller->update(withoutFix, false, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
    EXPECT_EQ(calls, QStringList { "save Fix typed/Fix this." }) << "the host was not asked";
    EXPECT_EQ(model().mode(), HelpersPanelMode::edit(helpers[0].id));
    EXPECT_EQ(model().editDraftObject(), model().editDraftSession()) << "the editor lost its text";
    EXPECT_EQ(model().editDraftSession()->name(), QString("Fix typed"));
    EXPECT_EQ(model().editProblem(), gone);
    EXPECT_TRUE(log().contains(QStringLiteral("] helpers panel edited helper gone: helperID=")));

    // Told once; every way out then leaves without a save.
    controller->update(withoutFix, false, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
    controller->window().escapeHandler();
    wait(1s);
    EXPECT_TRUE(model().mode().isList());
    EXPECT_FALSE(model().hasEditProblem());
    controller->hide();
    EXPECT_EQ(calls, QStringList { "save Fix typed/Fix this." });

    // The same with the panel closing on the editor.
    list({ "Fix", "Summarize" });
    show();
    controller->enterEditMode(helpers[0].id);
    wait(1s);
    model().editDraftSession()->setPrompt(QStringLiteral("Typed."));
    calls.clear();
    controller->update(withoutFix, false, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
    controller->hide();
    EXPECT_EQ(calls, QStringList { "save Fix/Typed." });

    // Nothing waiting: back to the list, nothing asked.
    list({ "Fix", "Summarize" });
    show();
    controller->enterEditMode(helpers[0].id);
    wait(1s);
    calls.clear();
    controller->update(withoutFix, false, AskWindowActionSettings(), std::nullopt, true, std::nullopt);
    EXPECT_TRUE(model().mode().isList());
    EXPECT_EQ(calls, QStringList {});
}
