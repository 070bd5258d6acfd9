/*
 * Runs AutoPasteService, which reads selected text and pastes results, against fakes of
 * accessibility, clipboard, keyboard and desktop on a virtual clock. A test arranges how the
 * application in front answers, starts a coroutine and advances the clock until it is done, then
 * checks the result, the strokes with their times, and the clipboard. The application's copy is
 * played by the keyboard's stroke hook, which schedules a clipboard change on the same clock. The
 * fakes and the service keep their state between the cases of one test, so loops reset what the
 * previous case changed.
 */
#include "system/AutoPasteService.h"
#include "CoroutineTestSupport.h"
#include "core/Error.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAccessibilityClient.h"
#include "support/platform/FakeKeyboardSynthesizer.h"
#include "support/platform/FakePasteboard.h"
#include "support/platform/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmot;
using namespace std::chrono_literals;
using namespace quillmot::test;
using Trigger = AutoPasteService::SelectedTextProbeTrigger;
using ErrorKind = AutoPasteService::Error::Kind;

namespace {

// Three formats, so a restore that brings back only the text fails the comparison.
const QList<PasteboardFormat> userClipboard = {
    { QStringLiteral("text/plain"), QByteArray("what the user copied") },
    { QStringLiteral("text/html"), QByteArray("<i>what the user copied</i>") },
    { QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n...", 11) },
};

class AutoPasteServiceTest : public ::testing::Test {
public:
    FakeAccessibilityClient accessibility;
    FakePasteboard pasteboard;
    FakeKeyboardSynthesizer keyboard;
    FakeWorkspace workspace;
    VirtualClock clock;
    // Declared last because it is built from the members above; members are destroyed in reverse
    // order, so the service goes before the fakes it was given.
    AutoPasteService service { accessibility, pasteboard, keyboard, workspace, clock };

    void SetUp() override
    {
        // Without this hook strokes are stamped -1, and the checks on their times would mean
        // nothing.
        keyboard.now = [this] { return clock.elapsedMs(); };
        pasteboard.clock = &clock;
        workspace.bringToFront(501, QStringLiteral("Target"), 0x400007);
        pasteboard.setByOtherProgram(userClipboard);
    }

    // The application in front answers a Ctrl+C by copying `text` after `after`.
    void applicationCopies(std::optional<QString> text, std::chrono::milliseconds after = 15ms)
    {
        // The hook stays until it is replaced, so one call serves several copies in a row. It
        // looks at the key code alone: a paste stroke is ignored, and the modifiers are left to
        // the tests to check.
        keyboard.onStroke = [this, text, after](const FakeKeyboardSynthesizer::Stroke &stroke) {
            if (stroke.keyCode != AutoPasteService::keyCodeC)
                return;
            // Scheduled instead of done inside the stroke, so the change arrives while the service
            // is already waiting for it. setByOtherProgram() also clears the clipboard's owner
            // delays, which matters to tests that set them before the copy.
            clock.schedule(after, [this, text] {
                if (text)
                    pasteboard.setByOtherProgram({ { QStringLiteral("text/plain"), text->toUtf8() } });
                else
                    pasteboard.setByOtherProgram({ { QStringLiteral("image/png"), QByteArray("png") } });
            });
        };
    }

    // Advances in steps of 1 ms, so the clock stops at the millisecond in which the coroutine
    // ended and a test can read durations from it. The limit turns a coroutine that never ends
    // into a failure. ASSERT_TRUE leaves only this helper, so the calling test goes on after such
    // a failure.
    template <typename T>
    void runUntilDone(const std::shared_ptr<Outcome<T>> &outcome, std::chrono::milliseconds limit = 5s)
    {
        for (auto spent = 0ms; !outcome->done && spent < limit; spent += 1ms)
            clock.advance(1ms);
        ASSERT_TRUE(outcome->done);
    }

    // Gives nullopt both when there is no error and when the error is of another type, such as a
    // cancellation. Tests that must tell these apart also look at the exception itself, with
    // isCancellation() for instance.
    static std::optional<ErrorKind> errorKind(const std::exception_ptr &error)
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const AutoPasteService::Error &e) {
            return e.kind();
        } catch (...) {
        }
        return std::nullopt;
    }
};

// Each trigger must get the trimmed text from accessibility; the empty stroke list shows that no
// copy was tried as well.
TEST_F(AutoPasteServiceTest, AccessibilitySelectionIsUsedFirstAndTheClipboardIsNotTouched)
{
    accessibility.focusTextField(QStringLiteral("  hello world \n"));
    for (Trigger trigger :
        { Trigger::askPanelOpen, Trigger::helpersPanelOpen, Trigger::helperPress, Trigger::helperHold }) {
        auto outcome = start(service.captureSelectedTextAtInvocation(trigger));
        runUntilDone(outcome);
        EXPECT_EQ(outcome->value->text, QStringLiteral("hello world"));
    }
    EXPECT_TRUE(keyboard.strokes.isEmpty());
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);
}

// A blank selection that could be read counts as an answer, unlike one that could not be read.
// With no primary selection to contradict it, no copy follows, even for the triggers that are
// allowed to copy.
TEST_F(AutoPasteServiceTest, BlankAccessibilitySelectionMeansNothingSelectedForEveryTrigger)
{
    accessibility.focusTextField(QStringLiteral(" \n\t "));
    for (Trigger trigger :
        { Trigger::askPanelOpen, Trigger::helpersPanelOpen, Trigger::helperPress, Trigger::helperHold }) {
        auto outcome = start(service.captureSelectedTextAtInvocation(trigger));
        runUntilDone(outcome);
        EXPECT_EQ(outcome->value->text, QString());
    }
    EXPECT_TRUE(keyboard.strokes.isEmpty());
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);
}

TEST_F(AutoPasteServiceTest, HelpersPanelNeverCopies)
{
    accessibility.makeUnavailable();
    // The application would answer a copy with text, so an empty result shows that the panel did
    // not ask, not that the copy failed.
    applicationCopies(QStringLiteral("hello"));
    auto outcome = start(service.captureSelectedTextAtInvocation(Trigger::helpersPanelOpen));
    runUntilDone(outcome);
    EXPECT_EQ(outcome->value->text, QString());
    EXPECT_TRUE(keyboard.strokes.isEmpty());
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);
}

TEST_F(AutoPasteServiceTest, UnreadableSelectionFallsBackToASyntheticCopyWhoseTextStaysOnTheClipboard)
{
    accessibility.makeUnavailable();
    applicationCopies(QStringLiteral("  hello  "));
    auto outcome = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(outcome);
    EXPECT_EQ(outcome->value->text, QStringLiteral("hello"));
    ASSERT_EQ(keyboard.strokes.size(), 1);
    EXPECT_EQ(keyboard.strokes[0].keyCode, AutoPasteService::keyCodeC);
    EXPECT_EQ(keyboard.strokes[0].modifiers, ModifierFlags(ModifierFlag::control));
    // Only the returned text is trimmed. The clipboard keeps what the application put there,
    // blanks included, as a plain copy that succeeds restores nothing.
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("  hello  "));
    EXPECT_GE(accessibility.focusedCalls, 2) << "the copy asks accessibility once more before it copies";
}

TEST_F(AutoPasteServiceTest, CopyFallbackPutsTheUsersClipboardBackOnEveryPathWithoutASelection)
{
    struct Case {
        const char *name;
        std::function<void(AutoPasteServiceTest &)> arrange;
        std::optional<ErrorKind> expectedError; // none: cancellation
        bool cancelAfterStroke = false;
    };
    // The cases cover the ways a plain copy can end without text: no change, a change to blanks, a
    // change without text, no stroke at all, and cancellation. Blanks and an image must both end
    // as a time-out, the same as no answer.
    const QList<Case> cases = {
        { "nothing selected: time-out", [](AutoPasteServiceTest &) {}, ErrorKind::copyTimedOut },
        { "only blanks copied", [](AutoPasteServiceTest &t) { t.applicationCopies(QStringLiteral("   ")); },
            ErrorKind::copyTimedOut },
        { "an image copied", [](AutoPasteServiceTest &t) { t.applicationCopies(std::nullopt); },
            ErrorKind::copyTimedOut },
        { "key stroke refused", [](AutoPasteServiceTest &t) { t.keyboard.failStrokes = true; },
            ErrorKind::eventCreationFailed },
        { "cancelled while waiting", [](AutoPasteServiceTest &) {}, std::nullopt, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard.setByOtherProgram(userClipboard);
        // Assigned over in place, so the object the service refers to stays the same. This drops
        // the stroke hook and failStrokes of the previous case, and also the clock hook, which has
        // to be set again.
        keyboard = FakeKeyboardSynthesizer();
        keyboard.now = [this] { return clock.elapsedMs(); };
        accessibility.makeUnavailable();
        c.arrange(*this);

        CancellationSource source;
        auto outcome = start(service.copySelectedText(false, source.token()));
        if (c.cancelAfterStroke) {
            // The stroke is sent at once and the wait for its answer lasts one second, so 40 ms
            // falls inside that wait.
            clock.advance(40ms);
            source.cancel();
        }
        runUntilDone(outcome);
        ASSERT_TRUE(outcome->error);
        if (c.expectedError)
            EXPECT_EQ(errorKind(outcome->error), c.expectedError);
        else
            EXPECT_TRUE(isCancellation(outcome->error));
        // Compares the contents and not the change count: in the cases where the application
        // copied something, the clipboard was replaced and then put back.
        EXPECT_EQ(pasteboard.readFormats(), userClipboard);
    }
}

TEST_F(AutoPasteServiceTest, CopyThatObtainsNothingNeverTouchesTheClipboard)
{
    accessibility.makeUnavailable();
    // The count is compared as well as the contents, because a clear followed by an identical
    // restore would leave the contents equal and still disturb other programs that watch the
    // clipboard.
    const quint64 before = pasteboard.changeCount();
    auto outcome = start(service.copySelectedText(false));
    runUntilDone(outcome);
    EXPECT_EQ(errorKind(outcome->error), ErrorKind::copyTimedOut);
    EXPECT_EQ(pasteboard.changeCount(), before) << "not cleared before the copy, nothing written back after it";
    EXPECT_EQ(pasteboard.writeCount + pasteboard.clearCount, 0);
}

TEST_F(AutoPasteServiceTest, CopyTimesOutOneSecondAfterTheKeyStroke)
{
    accessibility.makeUnavailable();
    auto outcome = start(service.copySelectedText(false));
    runUntilDone(outcome);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    // Measured from the stroke and not from the call, so waiting done before the stroke does not
    // shorten the time the application has to answer.
    EXPECT_EQ(clock.elapsedMs() - keyboard.strokes[0].atMs, 1000);
    EXPECT_EQ(errorKind(outcome->error), ErrorKind::copyTimedOut);
    EXPECT_EQ(AutoPasteService::Error(ErrorKind::copyTimedOut).message(),
        QStringLiteral("Failed to copy selected text. Make sure some text is selected in the active app."));
}

TEST_F(AutoPasteServiceTest, CopyAnswersAsSoonAsTheClipboardChanges)
{
    accessibility.makeUnavailable();
    // 7 ms lies between two polls, so finishing exactly then shows that the change itself woke the
    // service.
    applicationCopies(QStringLiteral("quick"), 7ms);
    auto outcome = start(service.copySelectedText(false));
    runUntilDone(outcome);
    EXPECT_EQ(outcome->value, QStringLiteral("quick"));
    EXPECT_EQ(clock.elapsedMs() - keyboard.strokes[0].atMs, 7) << "no need to wait for the next 20 ms poll";
}

TEST_F(AutoPasteServiceTest, CaptureTurnsEveryCopyFailureIntoAnEmptySelection)
{
    accessibility.makeUnavailable();
    // Without trust the copy fallback cannot run. The capture must turn that into empty text, so
    // that the caller of a capture does not have to handle a copy error.
    accessibility.trusted = false;
    auto outcome = start(service.captureSelectedTextAtInvocation(Trigger::askPanelOpen));
    runUntilDone(outcome);
    EXPECT_EQ(outcome->value->text, QString());
    EXPECT_TRUE(keyboard.strokes.isEmpty());
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);
}

TEST_F(AutoPasteServiceTest, PressWaitsForHeldModifiersButHoldDoesNot)
{
    accessibility.makeUnavailable();
    applicationCopies(QStringLiteral("x"));
    keyboard.modifiers = ModifierFlag::shift;
    // The wait ends early here: Shift goes up at 60 ms, before the limit of 180 ms, and the stroke
    // follows in the same millisecond.
    clock.schedule(60ms, [this] { keyboard.modifiers = {}; });
    auto press = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(press);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    EXPECT_EQ(keyboard.strokes[0].atMs, 60) << "the copy starts when Shift is released";

    const qint64 begin = clock.elapsedMs();
    // Nothing releases Shift this time, so the wait runs to its limit and the copy is sent with
    // the modifier still down.
    keyboard.modifiers = ModifierFlag::shift;
    auto stuck = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(stuck);
    EXPECT_EQ(keyboard.strokes[1].atMs - begin, 180) << "or after 0.18 s";

    // Shift is still held from the press before. A hold that waited for it would send its stroke
    // 180 ms after holdBegin instead of at it.
    const qint64 holdBegin = clock.elapsedMs();
    auto hold = start(service.captureSelectedTextAtInvocation(Trigger::helperHold));
    runUntilDone(hold);
    EXPECT_EQ(keyboard.strokes[2].atMs, holdBegin) << "a held shortcut copies at once";
}

TEST_F(AutoPasteServiceTest, MarkerCopyReturnsUntrimmedTextAndAlwaysRestores)
{
    applicationCopies(QStringLiteral("  selected  "));
    QString seenMarker;
    auto copies = keyboard.onStroke;
    // Wraps the application's hook to read the clipboard at the moment of the stroke, when it must
    // hold the marker. The locals are captured by reference, so the hook must not be used after
    // this test's body; it is replaced further down.
    keyboard.onStroke = [&](const FakeKeyboardSynthesizer::Stroke &stroke) {
        seenMarker = pasteboard.readString().value_or(QString());
        copies(stroke);
    };
    auto outcome = start(service.copySelectedTextWithClipboardMarker(false));
    runUntilDone(outcome);
    EXPECT_EQ(outcome->value, QStringLiteral("  selected  "));
    EXPECT_TRUE(seenMarker.startsWith(QLatin1String("__QUILLMOT_SELECTION_PROBE_")));
    EXPECT_TRUE(seenMarker.endsWith(QLatin1String("__")));
    // 27 characters of prefix, 36 in between and the 2 closing underscores make 65.
    EXPECT_EQ(seenMarker.size(), 27 + 36 + 2);
    EXPECT_EQ(seenMarker, seenMarker.toUpper());
    // Unlike the plain copy, the marker copy puts the user's contents back even when it obtained
    // text.
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);

    // Blank text ends the marker copy at once, without waiting for the deadline.
    applicationCopies(QStringLiteral("  "), 10ms);
    const qint64 begin = clock.elapsedMs();
    auto blank = start(service.copySelectedTextWithClipboardMarker(false));
    runUntilDone(blank);
    EXPECT_EQ(errorKind(blank->error), ErrorKind::copyTimedOut);
    EXPECT_LT(clock.elapsedMs() - begin, 300);
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);

    // An empty clipboard before gives an empty clipboard after.
    clock.advance(LateCopyGuard::gracePeriod); // a change before then would count as a late copy
    pasteboard.clear();
    // No application answers now, so the marker is still there when the time is up. It must be
    // taken away again and not left for the user to paste.
    keyboard.onStroke = nullptr;
    auto empty = start(service.copySelectedTextWithClipboardMarker(false));
    runUntilDone(empty);
    EXPECT_EQ(errorKind(empty->error), ErrorKind::copyTimedOut);
    EXPECT_TRUE(pasteboard.readFormats().isEmpty());
}

TEST_F(AutoPasteServiceTest, MarkerCopyWithoutTrustLeavesTheClipboardAlone)
{
    accessibility.trusted = false;
    auto outcome = start(service.copySelectedTextWithClipboardMarker(true));
    runUntilDone(outcome);
    EXPECT_EQ(errorKind(outcome->error), ErrorKind::accessibilityPermissionRequired);
    // Trust must be checked before the marker is written: a marker placed first would have
    // replaced the user's contents for a copy that cannot be sent.
    EXPECT_EQ(pasteboard.writeCount, 0);
    EXPECT_EQ(AutoPasteService::Error(ErrorKind::accessibilityPermissionRequired).message(),
        QStringLiteral("Auto mode requires an X11 session with the XTest extension."));
    EXPECT_EQ(AutoPasteService::Error(ErrorKind::eventCreationFailed).message(),
        QStringLiteral("Failed to create keyboard event for auto mode."));
}

TEST_F(AutoPasteServiceTest, PasteWaitsBeforeAndAfterTheKeyStrokeAndKeepsTheText)
{
    // Set by the callback to the time at which the paste reports its stroke as sent; -1 would mean
    // that it was never called.
    int dispatchedAt = -1;
    auto outcome = start(service.pasteText(QStringLiteral("result"), [&] { dispatchedAt = int(clock.elapsedMs()); }));
    runUntilDone(outcome);
    EXPECT_FALSE(outcome->error);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    EXPECT_EQ(keyboard.strokes[0].keyCode, AutoPasteService::keyCodeV);
    EXPECT_EQ(keyboard.strokes[0].modifiers, ModifierFlags(ModifierFlag::control));
    EXPECT_EQ(keyboard.strokes[0].atMs, 120);
    EXPECT_EQ(dispatchedAt, 120);
    // 120 ms pass before the stroke and 350 ms after it, so the paste ends at 470 ms. The callback
    // runs at the stroke and does not wait for the end.
    EXPECT_EQ(clock.elapsedMs(), 470);
    EXPECT_EQ(
        pasteboard.readFormats(), (QList<PasteboardFormat> { { QStringLiteral("text/plain"), QByteArray("result") } }));
}

TEST_F(AutoPasteServiceTest, PasteWaitsForAShortcutsKeyStillHeldBoundedly)
{
    // Let go 300 ms after the paste began: the stroke follows at once.
    qint64 upAt = 300;
    // Reads upAt by reference, so assigning to the variable below is enough to change how long the
    // key stays down.
    keyboard.keyDown = [&] { return clock.elapsedMs() < upAt; };
    auto released = start(service.pasteText(QStringLiteral("result")));
    runUntilDone(released);
    EXPECT_FALSE(released->error);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    EXPECT_GE(keyboard.strokes[0].atMs, upAt);
    // The key is polled, so its release may be noticed up to one poll interval late.
    EXPECT_LE(keyboard.strokes[0].atMs, upAt + AutoPasteService::modifierSettlePoll.count());

    // Held for good: the paste goes on once the wait is over, rather than never.
    keyboard.strokes.clear();
    upAt = std::numeric_limits<qint64>::max();
    const qint64 begin = clock.elapsedMs();
    auto held = start(service.pasteText(QStringLiteral("result")));
    runUntilDone(held);
    EXPECT_FALSE(held->error);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    // The wait for the key begins after the fixed wait, so for a key that stays down the two add
    // up.
    EXPECT_EQ(keyboard.strokes[0].atMs - begin,
        AutoPasteService::pasteWaitBefore.count() + AutoPasteService::keyReleaseDeadline.count());
}

TEST_F(AutoPasteServiceTest, PasteFailuresAndCancellation)
{
    accessibility.trusted = false;
    auto untrusted = start(service.pasteText(QStringLiteral("result")));
    runUntilDone(untrusted);
    EXPECT_EQ(errorKind(untrusted->error), ErrorKind::accessibilityPermissionRequired);
    // Trust is checked before the result is written, so a paste that cannot happen does not cost
    // the user the clipboard.
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);

    accessibility.trusted = true;
    keyboard.failStrokes = true;
    auto refused = start(service.pasteText(QStringLiteral("result")));
    runUntilDone(refused);
    EXPECT_EQ(errorKind(refused->error), ErrorKind::eventCreationFailed);
    // Here the write came before the stroke was refused. The text is not taken back, so the user
    // can still paste it by hand.
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("result")) << "the result stays on the clipboard";

    // A clipboard that does not take the result: Ctrl+V would paste what it held before.
    keyboard.failStrokes = false;
    keyboard.strokes.clear();
    pasteboard.refuseWrites = true;
    auto unwritten = start(service.pasteText(QStringLiteral("result")));
    runUntilDone(unwritten);
    EXPECT_EQ(errorKind(unwritten->error), ErrorKind::clipboardWriteFailed);
    // The image takes a different write than the text, so the refusal is checked for both.
    auto unwrittenImage = start(service.pasteImage(QByteArray("png"), QStringLiteral("image/png")));
    runUntilDone(unwrittenImage);
    EXPECT_EQ(errorKind(unwrittenImage->error), ErrorKind::clipboardWriteFailed);
    EXPECT_TRUE(keyboard.strokes.isEmpty()) << "nothing is pasted";
    pasteboard.refuseWrites = false;

    CancellationSource source;
    auto cancelled = start(service.pasteText(QStringLiteral("late"), {}, source.token()));
    // 60 ms is half of the 120 ms wait before the stroke, so the cancellation arrives while the
    // paste is still waiting.
    clock.advance(60ms);
    source.cancel();
    runUntilDone(cancelled);
    EXPECT_TRUE(isCancellation(cancelled->error));
    EXPECT_TRUE(keyboard.strokes.isEmpty()) << "cancelled before the key stroke: nothing is pasted";
}

// The helpers panel's shortcut pressed while a result is on its way holds the keyboard, and then
// the panel has it: a Ctrl+V sent then would be swallowed by the hold, or typed into the panel's
// search. The paste is told as not sent, its text left on the clipboard; a hold or a panel that is
// gone by the time of the stroke stops nothing.
TEST_F(AutoPasteServiceTest, APasteDueWhileTheKeyboardIsHeldOrOurPanelHasItIsToldAsNotPasted)
{
    constexpr quint64 panel = 0x1a00003;
    // Both this and the lambda below are read by reference from the hooks, so each assignment to
    // busyUntil changes what the service sees in the running case.
    qint64 busyUntil = 0;
    const auto busy = [&] { return clock.elapsedMs() < busyUntil; };
    const struct {
        const char *name;
        std::function<void()> arrange;
        ErrorKind told;
    } cases[] = {
        { "the keyboard held", [&] { keyboard.held = busy; }, ErrorKind::keyboardHeld },
        { "a panel of ours with the keyboard",
            [&] {
                keyboard.ownWindowFocused
                    = [&]() -> std::optional<quint64> { return busy() ? std::optional<quint64>(panel) : std::nullopt; };
            },
            ErrorKind::ownWindowHasKeyboard },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // Both hooks are cleared so that only the cause arranged by this case can stop the paste;
        // otherwise the first case's hook would still answer during the second.
        keyboard.held = nullptr;
        keyboard.ownWindowFocused = nullptr;
        test.arrange();
        keyboard.strokes.clear();
        // The keyboard is free again after 100 ms, 20 ms before the stroke is due at 120 ms. A
        // check made when the paste begins would wrongly refuse it.
        busyUntil = clock.elapsedMs() + 100;
        auto over = start(service.pasteText(QStringLiteral("first")));
        runUntilDone(over);
        EXPECT_FALSE(over->error);
        ASSERT_EQ(keyboard.strokes.size(), 1);

        keyboard.strokes.clear();
        // From here the keyboard stays busy, so the paste must end with an error. It must neither
        // wait for good nor call the callback that reports a stroke.
        busyUntil = std::numeric_limits<qint64>::max();
        bool dispatched = false;
        auto held = start(service.pasteText(QStringLiteral("second"), [&] { dispatched = true; }));
        runUntilDone(held);
        EXPECT_EQ(errorKind(held->error), test.told);
        EXPECT_TRUE(keyboard.strokes.isEmpty()) << "a stroke was sent";
        EXPECT_FALSE(dispatched) << "the paste was reported as sent";
        EXPECT_EQ(pasteboard.readString(), QStringLiteral("second")) << "the result stays on the clipboard";
    }
}

// A helper run on text selected in a window of ours (the Prompt Sandbox's source) pastes its
// answer back there, where the keyboard still is. The read names the window; the run carries it to
// its paste. A window of ours that took the keyboard after the selection was read (the helpers
// panel) gets nothing, nor does one a paste without a read of its own comes to (a retry pressed in
// the Activity Log), whatever another opening read there meanwhile.
TEST_F(AutoPasteServiceTest, AWindowOfOursTakesAPasteOnlyWhenTheRunsSelectionWasReadThere)
{
    constexpr quint64 sandbox = 0x1a00010, panel = 0x1a00020, log = 0x1a00030;
    // Accessibility can read the selection in each case, so the captures need no copy and a stroke
    // seen later can only be the paste.
    accessibility.focusTextField(QStringLiteral("a sentence with errors"));
    std::optional<quint64> focused;
    // Takes the window from a local variable, so one hook plays the read, the other opening's read
    // and the paste in turn.
    keyboard.ownWindowFocused = [&] { return focused; };
    const struct {
        const char *name;
        std::optional<quint64> readIn; // the window of ours the run's selection was read in
        bool read; // false: the run read nothing (a retry)
        std::optional<quint64> otherReadIn; // another opening's read between the run's read and its paste
        std::optional<quint64> pasteInto; // the window of ours with the keyboard at the paste
        bool pasted;
    } cases[] = {
        { "read in the sandbox, pasted there", sandbox, true, std::nullopt, sandbox, true },
        { "read in the sandbox, the panel took the keyboard", sandbox, true, std::nullopt, panel, false },
        { "read in another application, our panel took the keyboard", std::nullopt, true, std::nullopt, panel, false },
        { "read in another application, pasted there", std::nullopt, true, std::nullopt, std::nullopt, true },
        { "read in another application, the panel read over the Activity Log meanwhile", std::nullopt, true, log, log,
            false },
        { "read in the sandbox, the panel read over the Activity Log meanwhile", sandbox, true, log, log, false },
        { "no read of its own, the Activity Log in front", std::nullopt, false, std::nullopt, log, false },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // Stays empty when the run read nothing, and also when it read in another application. In
        // both cases no window of ours may take the paste.
        std::optional<quint64> runsWindow;
        if (test.read) {
            focused = test.readIn;
            auto read = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
            runUntilDone(read);
            ASSERT_EQ(read->value->text, QStringLiteral("a sentence with errors"));
            EXPECT_EQ(read->value->ownWindow, test.readIn);
            runsWindow = read->value->ownWindow;
        }
        // This read's result is dropped on purpose. If the service remembered the last window read
        // in, instead of taking it from the caller, the log window would now count as allowed.
        if (test.otherReadIn) {
            focused = test.otherReadIn;
            auto other = start(service.captureSelectedTextAtInvocation(Trigger::helpersPanelOpen));
            runUntilDone(other);
        }
        focused = test.pasteInto;
        keyboard.strokes.clear();
        // The window travels with the run as the last argument. For a run that read in the sandbox
        // while the log now has the keyboard, 0x1a00010 does not equal 0x1a00030, so the paste is
        // refused.
        auto paste = start(service.pasteText(QStringLiteral("A sentence without errors."), {}, {}, runsWindow));
        runUntilDone(paste);
        EXPECT_EQ(keyboard.strokes.size(), test.pasted ? 1 : 0);
        EXPECT_EQ(errorKind(paste->error),
            test.pasted ? std::nullopt : std::optional<ErrorKind>(ErrorKind::ownWindowHasKeyboard));
    }
}

// Who holds the primary selection, what it says, what the accessibility bus answers and when the
// application answers the copy: which text is taken, and whether the user's clipboard survives.
TEST_F(AutoPasteServiceTest, APrimarySelectionIsTakenOnlyWhenACopyConfirmsIt)
{
    // silent makes accessibility unavailable, empty focuses a field whose selection is empty, and
    // selected focuses one whose selection is "sel".
    enum class Bus { silent, empty, selected };
    struct Case {
        const char *name;
        Bus bus;
        std::optional<qint32> primaryOwner; // process holding the primary selection
        QString primary;
        std::optional<QString> copies; // what the application copies, if anything
        std::chrono::milliseconds copyAfter;
        QString expected;
        int strokes;
        bool clipboardIsTheUsers; // afterwards
    };
    // A primary selection held by the application in front is a hint that a copy must confirm, and
    // the user's clipboard is back afterwards. In the one case that expects otherwise, the
    // selection belongs to another process, so the plain copy runs and its text stays on the
    // clipboard.
    const QList<Case> cases = {
        { "the bus names the selection: nothing else is asked", Bus::selected, 501, "old", "x", 15ms, "sel", 0, true },
        { "highlight gone (End, Tab away): the application copies nothing", Bus::silent, 501, "WORD", std::nullopt,
            15ms, "", 1, true },
        { "highlight still there: the copy confirms it", Bus::silent, 501, "WORD", "WORD", 15ms, "WORD", 1, true },
        { "a slow owner confirms after 800 ms", Bus::silent, 501, "WORD", "WORD", 800ms, "WORD", 1, true },
        { "the copy differs and the bus is silent: the copy is the selection", Bus::silent, 501, "WORD", "OTHER", 15ms,
            "OTHER", 1, true },
        { "the bus says empty while its tree is built: a confirmed primary overrides it", Bus::empty, 501, "WORD",
            "WORD", 400ms, "WORD", 1, true },
        { "the bus says empty and the copy is the whole line: refused", Bus::empty, 501, "WORD", "alpha WORD beta",
            15ms, "", 1, true },
        { "the bus says empty and nothing is highlighted: no copy", Bus::empty, std::nullopt, "", "x", 15ms, "", 0,
            true },
        { "a primary of another application is no hint: the plain copy decides", Bus::silent, 900, "stale", "copied",
            15ms, "copied", 1, false },
        { "another window of the same process holds it", Bus::silent, 501, "hi", "hi", 15ms, "hi", 1, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(LateCopyGuard::gracePeriod); // the previous case's watch is over
        // Replaced in place, so the service keeps referring to the same object while the earlier
        // case's focus and trust are gone.
        accessibility = FakeAccessibilityClient();
        if (c.bus == Bus::silent)
            accessibility.makeUnavailable();
        else
            accessibility.focusTextField(c.bus == Bus::selected ? QStringLiteral("sel") : QString());
        keyboard = FakeKeyboardSynthesizer();
        keyboard.now = [this] { return clock.elapsedMs(); };
        pasteboard.setByOtherProgram(userClipboard);
        pasteboard.primaryText.reset();
        // 501 is the process in front, but 0x400099 is not its front window 0x400007, so the
        // selection has to be recognised by its process. Owner 900 matches neither by process nor
        // by window.
        if (c.primaryOwner)
            pasteboard.selectInOtherProgram(c.primary, *c.primaryOwner, *c.primaryOwner == 501 ? 0x400099 : 0x900001);
        // Without an answer the new keyboard has no stroke hook: the stroke is recorded, but the
        // clipboard does not change.
        if (c.copies)
            applicationCopies(*c.copies, c.copyAfter);
        auto outcome = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
        runUntilDone(outcome);
        EXPECT_EQ(outcome->value->text, c.expected);
        EXPECT_EQ(keyboard.strokes.size(), c.strokes);
        if (c.clipboardIsTheUsers)
            EXPECT_EQ(pasteboard.readFormats(), userClipboard);
    }

    // The helpers panel never copies: a highlight it cannot confirm is not taken.
    clock.advance(LateCopyGuard::gracePeriod);
    keyboard = FakeKeyboardSynthesizer();
    accessibility.makeUnavailable();
    // The owner is the very window in front, so only the panel's ban on copying keeps this text
    // from being taken.
    pasteboard.selectInOtherProgram(QStringLiteral("panel"), 501, 0x400007);
    auto panel = start(service.captureSelectedTextAtInvocation(Trigger::helpersPanelOpen));
    runUntilDone(panel);
    EXPECT_EQ(panel->value->text, QString());
    EXPECT_TRUE(keyboard.strokes.isEmpty());
}

// A slow application copies after the time-out: for a short while the user's clipboard is put
// back whenever that happens, whichever copy gave up.
TEST_F(AutoPasteServiceTest, ACopyThatArrivesAfterTheTimeOutDoesNotReplaceTheUsersClipboard)
{
    struct Case {
        const char *name;
        bool primaryHint; // the marker copy confirms a highlight; else the plain copy
        std::chrono::milliseconds copyAfter;
        bool restored;
    };
    // The copy gives up one second after the stroke, so 1200 ms is 200 ms late and 3500 ms is 2500
    // ms late. The first lies inside the guard's grace period, the second beyond it.
    const QList<Case> cases = {
        { "plain copy, late by 200 ms", false, 1200ms, true },
        { "marker copy, late by 200 ms", true, 1200ms, true },
        { "a change after the grace period is the user's own", false, 3500ms, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(LateCopyGuard::gracePeriod);
        keyboard = FakeKeyboardSynthesizer();
        keyboard.now = [this] { return clock.elapsedMs(); };
        accessibility.makeUnavailable();
        pasteboard.setByOtherProgram(userClipboard);
        pasteboard.primaryText.reset();
        if (c.primaryHint)
            pasteboard.selectInOtherProgram(QStringLiteral("late"), 501, 0x400007);
        applicationCopies(QStringLiteral("late"), c.copyAfter);
        // The cases share one service and its counter keeps adding up, so only the difference
        // belongs to this case.
        const int restoredBefore = service.lateCopyGuard().restoredCount();
        auto outcome = start(service.captureSelectedTextAtInvocation(Trigger::helperHold));
        runUntilDone(outcome);
        EXPECT_EQ(outcome->value->text, QString());
        EXPECT_EQ(pasteboard.readFormats(), userClipboard) << "nothing replaced it yet";
        // The capture has ended but the application's change is still scheduled. Advancing by the
        // whole delay and 100 ms more passes that moment, whatever part of it was already spent
        // waiting.
        clock.advance(c.copyAfter + 100ms);
        EXPECT_EQ(
            pasteboard.readString(), c.restored ? QStringLiteral("what the user copied") : QStringLiteral("late"));
        EXPECT_EQ(service.lateCopyGuard().restoredCount() - restoredBefore, c.restored ? 1 : 0);
    }

    // A paste of our own right after is no late copy.
    clock.advance(LateCopyGuard::gracePeriod);
    accessibility.makeUnavailable();
    pasteboard.primaryText.reset();
    // The stroke goes unanswered and no late copy is on its way, so the next change of the
    // clipboard is the paste's own.
    keyboard.onStroke = nullptr;
    auto failed = start(service.captureSelectedTextAtInvocation(Trigger::helperHold));
    runUntilDone(failed);
    // Shows that the guard was really watching; without this, the check after the paste would also
    // pass if it had never been armed.
    EXPECT_TRUE(service.lateCopyGuard().isArmed());
    auto paste = start(service.pasteText(QStringLiteral("result")));
    runUntilDone(paste);
    // The paste must end the watch. A guard still armed would take the pasted text for a late copy
    // and put the old contents back.
    EXPECT_FALSE(service.lateCopyGuard().isArmed());
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("result"));
}

TEST_F(AutoPasteServiceTest, EveryPathHandsOverLineEndsAsLineFeeds)
{
    const QString crlf = QStringLiteral("one\r\ntwo\r\n\r\nthree");
    const QString lf = QStringLiteral("one\ntwo\n\nthree");
    // The pair is replaced as a unit, so the blank line between two and three survives: \r\n\r\n
    // becomes \n\n.
    EXPECT_EQ(AutoPasteService::withUnixLineEnds(crlf), lf);
    EXPECT_EQ(AutoPasteService::withUnixLineEnds(QStringLiteral("a\rb")), QStringLiteral("a\rb"))
        << "a lone carriage return is the text's own";

    // The four captures below each take a different way to the text: accessibility, a primary
    // selection confirmed by a copy, the plain copy, and the marker copy.
    accessibility.focusTextField(crlf);
    auto viaAccessibility = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(viaAccessibility);
    EXPECT_EQ(viaAccessibility->value->text, lf);

    accessibility.makeUnavailable();
    // The primary selection and the copy carry the same line ends, so the comparison that confirms
    // the highlight still matches.
    pasteboard.selectInOtherProgram(crlf, 501, 0x400007);
    applicationCopies(crlf);
    auto viaPrimary = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(viaPrimary);
    EXPECT_EQ(viaPrimary->value->text, lf);

    // With the hint gone and accessibility still silent, the next capture falls through to the
    // plain copy.
    pasteboard.primaryText.reset();
    auto viaCopy = start(service.captureSelectedTextAtInvocation(Trigger::helperHold));
    runUntilDone(viaCopy);
    EXPECT_EQ(viaCopy->value->text, lf);
    auto viaMarker = start(service.copySelectedTextWithClipboardMarker(false));
    runUntilDone(viaMarker);
    EXPECT_EQ(viaMarker->value, lf);
}

// Tab and line feed stay, while the other control characters go, as do the marks that change the
// direction of text. In "a\r\nb\rc" the pair becomes a line feed and the lone carriage return is
// dropped, which differs from withUnixLineEnds(), where it is kept. Invisible but harmless
// characters such as the zero-width space must survive.
TEST(TerminalSafeText, KeepsWhatATerminalShowsAndDropsWhatItWouldAct)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        { QStringLiteral("plain text, tabs\tand\nlines"), QStringLiteral("plain text, tabs\tand\nlines") },
        { QStringLiteral("a\r\nb\rc"), QStringLiteral("a\nbc") },
        { QStringLiteral("stop\u0003 suspend\u001a bell\u0007 esc\u001b nul") + QChar(0),
            QStringLiteral("stop suspend bell esc nul") },
        { QStringLiteral("del\u007f c1\u0085\u009b\u009f"), QStringLiteral("del c1") },
        { QStringLiteral("\u202aa\u202bb\u202cc\u202dd\u202ee\u2066f\u2067g\u2068h\u2069"),
            QStringLiteral("abcdefgh") },
        { QStringLiteral("ünïcödé ✓ \u200b\u00a0kept"), QStringLiteral("ünïcödé ✓ \u200b\u00a0kept") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(AutoPasteService::terminalSafeText(c.in), c.out) << c.in.toStdString();
}

TEST_F(AutoPasteServiceTest, AClipboardOwnerThatNeverAnswersCostsTheListingWaitOnly)
{
    accessibility.makeUnavailable();
    // The owner stays stuck for the rest of this half, since no stroke hook is set that would
    // bring in a new owner.
    pasteboard.ownerHangs = true;
    auto outcome = start(service.captureSelectedTextAtInvocation(Trigger::helperHold));
    runUntilDone(outcome);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    EXPECT_EQ(keyboard.strokes[0].atMs, ClipboardService::snapshotListTimeout.count())
        << "the copy goes on once the owner has had its chance to list its formats";
    // The two waits follow one another: first the time to list the formats, then the whole copy
    // time-out counted from the stroke.
    EXPECT_EQ(clock.elapsedMs(), ClipboardService::snapshotListTimeout.count() + AutoPasteService::copyTimeout.count());
    EXPECT_LE(clock.elapsedMs() - keyboard.strokes[0].atMs, AutoPasteService::copyTimeout.count());
    EXPECT_EQ(outcome->value->text, QString());

    // With the modifiers still down, the listing wait runs alongside the settle wait.
    keyboard.strokes.clear();
    pasteboard.setByOtherProgram(userClipboard);
    // Set after setByOtherProgram(), which would clear it again.
    pasteboard.ownerHangs = true;
    keyboard.modifiers = ModifierFlag::command;
    const qint64 begin = clock.elapsedMs();
    auto press = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(press);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    // The stroke comes at the settle deadline and not at the sum of both waits, so the listing
    // must have been started before the modifiers were waited for.
    EXPECT_EQ(keyboard.strokes[0].atMs - begin, AutoPasteService::modifierSettleDeadline.count());
}

TEST_F(AutoPasteServiceTest, TheMarkerNeverTakesAClipboardWhoseContentsCouldNotBeListed)
{
    accessibility.makeUnavailable();
    applicationCopies(QStringLiteral("the selection"));

    // A busy owner that lists its formats after the first wait is asked again, and everything
    // it held comes back after the copy.
    pasteboard.listDelay = ClipboardService::snapshotListTimeout + 150ms;
    auto slow = start(service.copySelectedTextWithClipboardMarker(false));
    runUntilDone(slow);
    EXPECT_EQ(slow->value, QStringLiteral("the selection"));
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);

    // An owner that never lists: neither the marker nor a copy touches the clipboard, and the
    // user is told why nothing was copied.
    pasteboard.setByOtherProgram(userClipboard);
    pasteboard.ownerHangs = true;
    keyboard.strokes.clear();
    // The slow copy above has already written its marker and put the contents back, so the
    // counters are compared with their values at this point and not with zero.
    const int clearsBefore = pasteboard.clearCount;
    const int writesBefore = pasteboard.writeCount;
    auto hung = start(service.copySelectedTextWithClipboardMarker(false));
    runUntilDone(hung);
    EXPECT_EQ(errorKind(hung->error), ErrorKind::clipboardUnreadable);
    // Without a list of the formats there would be nothing to put back, so even the stroke is held
    // back: the application's answer would replace contents that cannot be restored.
    EXPECT_TRUE(keyboard.strokes.isEmpty());
    EXPECT_EQ(pasteboard.clearCount, clearsBefore);
    EXPECT_EQ(pasteboard.writeCount, writesBefore);
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);
    // No stroke was sent, so no late answer can come and there is nothing to watch for.
    EXPECT_FALSE(service.lateCopyGuard().isArmed());
}

TEST_F(AutoPasteServiceTest, ASlowOwnerDelaysOnlyThePuttingBackNotTheCopy)
{
    // The owner needs 600 ms to encode its image; the copy does not wait for it.
    accessibility.makeUnavailable();
    // The image copied at 15 ms resets this delay, but the reading begun before the stroke keeps
    // its own ready time and the formats it took then.
    pasteboard.answerDelay = 600ms;
    applicationCopies(std::nullopt, 15ms); // the application copies an image, no text
    auto outcome = start(service.copySelectedText(false));
    runUntilDone(outcome);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    EXPECT_EQ(keyboard.strokes[0].atMs, 0);
    EXPECT_EQ(errorKind(outcome->error), ErrorKind::copyTimedOut);
    EXPECT_EQ(pasteboard.readFormats(), userClipboard) << "put back once the owner's answers were in";
    // The reading runs alongside the wait for the copy: it is ready at 600 ms, the copy gives up
    // at 1000 ms, and putting back adds nothing. One after the other they would take 1600 ms.
    EXPECT_EQ(clock.elapsedMs(), AutoPasteService::copyTimeout.count()) << "the owner's 600 ms fit in the copy's wait";

    // An owner still busy when the budget runs out: what it gave is written back, the rest logged.
    pasteboard.setByOtherProgram(userClipboard);
    pasteboard.answerDelay = 5s;
    applicationCopies(std::nullopt, 15ms);
    const qint64 begin = clock.elapsedMs();
    auto late = start(service.copySelectedTextWithClipboardMarker(false));
    runUntilDone(late);
    // The copy is over sooner, but the clipboard can be put back only when the reading ends, and
    // that happens when the budget runs out.
    EXPECT_EQ(clock.elapsedMs() - begin, ClipboardService::snapshotBudget.count());
    // An owner slower than the budget hands over none of its formats in FakePasteboard, so what is
    // written back is empty.
    EXPECT_TRUE(pasteboard.readFormats().isEmpty());
}

TEST_F(AutoPasteServiceTest, TerminalsAreReadThroughThePrimarySelectionAndPastedWithShiftInsert)
{
    // The window class is what marks this application as a terminal here; process and window
    // number differ from those in SetUp() too, so the selection below must name the new ones.
    workspace.bringToFront(777, QStringLiteral("XTerm"), 0x600001);
    accessibility.makeUnavailable();
    // A Ctrl+C sent by mistake would put this text on the clipboard and change the results below.
    applicationCopies(QStringLiteral("never asked for"));

    // In a terminal the primary selection is taken as it is, with no copy to confirm it, unlike in
    // other applications.
    pasteboard.selectInOtherProgram(QStringLiteral("ls -la"), 777, 0x600001);
    auto read = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(read);
    EXPECT_EQ(read->value->text, QStringLiteral("ls -la"));
    auto marker = start(service.copySelectedTextWithClipboardMarker(true));
    runUntilDone(marker);
    EXPECT_EQ(marker->value, QStringLiteral("ls -la"));

    pasteboard.primaryText.reset();
    auto nothing = start(service.captureSelectedTextAtInvocation(Trigger::helperPress));
    runUntilDone(nothing);
    EXPECT_EQ(nothing->value->text, QString());
    auto nothingMarked = start(service.copySelectedTextWithClipboardMarker(true));
    runUntilDone(nothingMarked);
    // The marker variant has no empty result to give, so it reports the same error as a copy that
    // brought no text.
    EXPECT_EQ(errorKind(nothingMarked->error), ErrorKind::copyTimedOut);
    EXPECT_TRUE(keyboard.strokes.isEmpty()) << "Ctrl+C would interrupt the program in the terminal";
    EXPECT_EQ(pasteboard.readFormats(), userClipboard);

    auto paste = start(service.pasteText(QStringLiteral("echo hi")));
    runUntilDone(paste);
    ASSERT_EQ(keyboard.strokes.size(), 1);
    EXPECT_EQ(keyboard.strokes[0].keyCode, AutoPasteService::keyCodeInsert);
    EXPECT_EQ(keyboard.strokes[0].modifiers, ModifierFlags(ModifierFlag::shift));
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("echo hi"));
    // Terminals differ in whether Shift+Insert takes the clipboard or the primary selection, so
    // both must hold the text.
    EXPECT_EQ(pasteboard.primaryText, QStringLiteral("echo hi"));

    // What would act on the terminal instead of showing in it never reaches it.
    auto controls
        = start(service.pasteText(QStringLiteral("rm x\u0003\u001a\r\nok\u0007\u001b[2J\u009b\u202eevil\u2066")));
    runUntilDone(controls);
    // The escape character is dropped but the "[2J" behind it stays: without its introducer it is
    // ordinary text and no longer clears the screen. The line end \r\n arrives as \n.
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("rm x\nok[2Jevil"));
    EXPECT_EQ(pasteboard.primaryText, QStringLiteral("rm x\nok[2Jevil"));
    // Takes the stroke of this second paste off the list, which leaves the one of the first, so
    // the count after the image paste shows whether that added another.
    keyboard.strokes.removeLast();

    auto image = start(service.pasteImage(QByteArray("png"), QStringLiteral("image/png")));
    runUntilDone(image);
    EXPECT_EQ(errorKind(image->error), ErrorKind::imageIntoTerminal);
    EXPECT_EQ(keyboard.strokes.size(), 1) << "no Ctrl+V typed into the terminal";
    EXPECT_EQ(AutoPasteService::Error(ErrorKind::imageIntoTerminal).message(),
        QStringLiteral("A terminal cannot take an image. The image is on the clipboard."));
}

TEST_F(AutoPasteServiceTest, PasteImageWritesTheImageThenPastes)
{
    // The bytes are no valid image on purpose: they must reach the clipboard unchanged under the
    // given type, which they could not if the service decoded them first.
    auto outcome = start(service.pasteImage(QByteArray("not an image"), QStringLiteral("image/webp")));
    runUntilDone(outcome);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(pasteboard.readFormats(),
        (QList<PasteboardFormat> { { QStringLiteral("image/webp"), QByteArray("not an image") } }));
    EXPECT_EQ(keyboard.strokes.size(), 1);
}

TEST_F(AutoPasteServiceTest, EditableTargetProbe)
{
    struct Case {
        const char *name;
        std::function<void(AutoPasteServiceTest &)> arrange;
        bool expected;
    };
    // When accessibility names no element, does not answer in time or does not know the program, a
    // window in front is given the benefit of the doubt. The probe says no only when the element
    // is known to be read-only, the bus reports an error, nothing is in front, or trust is
    // lacking.
    const QList<Case> cases = {
        { "editable text field", [](AutoPasteServiceTest &t) { t.accessibility.focusTextField({}); }, true },
        { "read-only text",
            [](AutoPasteServiceTest &t) {
                t.accessibility.focusTextField({});
                t.accessibility.focused.value->editable = false;
            },
            false },
        { "editable without the editable-text interface",
            [](AutoPasteServiceTest &t) {
                t.accessibility.focusTextField({});
                // The element still says it is editable, and that alone decides; the interface is
                // not required.
                t.accessibility.focused.value->hasEditableText = false;
            },
            true },
        { "a window in front that names no focused element (a browser without a screen reader)",
            [](AutoPasteServiceTest &t) { t.accessibility.makeUnavailable(AccessibilityStatus::noFocusedElement); },
            true },
        { "a window in front that does not answer in time",
            [](AutoPasteServiceTest &t) { t.accessibility.makeUnavailable(AccessibilityStatus::timedOut); }, true },
        { "the bus answered with an error",
            [](AutoPasteServiceTest &t) { t.accessibility.makeUnavailable(AccessibilityStatus::failure); }, false },
        { "program without accessibility (a terminal)",
            [](AutoPasteServiceTest &t) { t.accessibility.makeUnavailable(AccessibilityStatus::noApplication); },
            true },
        { "nothing in front",
            [](AutoPasteServiceTest &t) {
                t.accessibility.makeUnavailable(AccessibilityStatus::noApplication);
                // The accessibility status is the same as in the terminal case above, so the
                // absent application alone turns the answer from true to false.
                t.workspace.frontmost.reset();
            },
            false },
        { "not trusted",
            [](AutoPasteServiceTest &t) {
                t.accessibility.focusTextField({});
                t.accessibility.trusted = false;
            },
            false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        accessibility = FakeAccessibilityClient();
        // Needed for each case, because one of them removes the application in front and the next
        // would otherwise fail for that reason instead of its own.
        workspace.bringToFront(501, QStringLiteral("Target"), 0x400007);
        c.arrange(*this);
        auto outcome = start(service.focusedEditablePasteTargetAvailable());
        runUntilDone(outcome);
        EXPECT_EQ(outcome->value, c.expected);
    }
}

} // namespace
