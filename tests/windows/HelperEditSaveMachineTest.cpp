/*
 * Drives a save machine for an edit form on a virtual clock and checks what it writes, when it
 * writes, and what it logs. The fixture plays both the form and the host: edits reach the machine
 * as an old and a new helper, and the callbacks record the save attempts and hand back queued
 * refusals. A test builds the machine first, then edits, moves the clock or closes with
 * flushPendingSaves(), and compares the recorded saves, the form and the log. The recorded lists
 * outlive a rebuilt machine, so a test that counts from zero again clears them itself.
 */
#include "windows/HelperEdit/HelperEditSaveMachine.h"

#include "core/DebugLogger.h"
#include "model/HelperMarkdownParser.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

using namespace quillmot;
using namespace quillmot::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// "e" with a combining accent and a toned emoji count as one character each: 6 in all.
const QString editedPrompt = u"Cafe\u0301 \U0001F44D\U0001F3FD"_s;

// Builds an equal helper on every call, so a test can compare against a fresh copy as the stored
// state. It starts with a complete press shortcut, Ctrl+Shift+G, which the hotkey tests then
// change, clear or try to replace.
Helper savedMachineHelper()
{
    return Helper({ .id = QUuid(u"{6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5}"_s),
        .name = u"Fix Grammar"_s,
        .prompt = u"Fix it."_s,
        .pressKey = u"g"_s,
        .pressModifiers = { HotkeyModifier::control, HotkeyModifier::shift } });
}
// The id of savedMachineHelper() as the log lines spell it: upper case and without braces. It must
// change together with the literal there.
const QString machineHelperID = u"6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5"_s;

class HelperEditSaveMachineTest : public TempHomeTest {
public:
    void SetUp() override { DebugLogger::configure(home.path()); }
    void TearDown() override
    {
        // The machine goes first because its callbacks write into members declared after it, which
        // would otherwise be destroyed before it. Flushing afterwards also covers whatever was
        // logged up to that point.
        machine.reset();
        DebugLogger::flush();
    }

    // Builds a machine for the target and replaces the previous one. Only a custom target resets
    // `form`; queued answers, the validation issue and the recorded saves carry over from an
    // earlier call, so tests that loop over cases reset what they need.
    void make(const HelperEditTarget &target, bool deferred = false)
    {
        if (const auto *custom = std::get_if<HelperEditTarget::Custom>(&target.value))
            form = custom->helper;
        HelperEditSaveMachine::Callbacks callbacks;
        callbacks.onSaveHelper = [this](const Helper &, const Helper &helper) -> std::optional<HelperSaveProblem> {
            // Recorded before the answer is known, so savedHelpers counts attempts, the refused
            // ones included.
            savedHelpers.push_back(helper);
            // The time a save takes on the virtual clock. It is what the helper log lines report
            // as durationMs=3.0; the Ask and Capture callbacks spend nothing and so report 0.0.
            clock.spend(3ms);
            if (saveAnswers.empty())
                return std::nullopt;
            // Answers are used up in order, one for each attempt, and an empty queue means
            // success. With one problem queued, the first save is refused and the next one goes
            // through.
            const std::optional<HelperSaveProblem> answer = saveAnswers.front();
            saveAnswers.pop_front();
            return answer;
        };
        callbacks.onValidateHelperShortcut = [this](const Helper &) { return validationIssue; };
        callbacks.onSaveAsk = [this](const AskWindowActionSettings &settings) { savedAsk.push_back(settings); };
        callbacks.onSaveCapture
            = [this](const CaptureWindowActionSettings &settings) { savedCapture.push_back(settings); };
        // As the form does: the restored value comes back as a change.
        callbacks.restoreHelper = [this](const Helper &helper) {
            // This calls back into the machine while it is still handling the refused save. The
            // machine has to take the restored helper as the stored state and not as a new edit,
            // or it would schedule another save.
            const Helper old = form;
            form = helper;
            machine->helperChanged(old, form);
        };
        callbacks.issuesChanged = [this] { ++issuesChanges; };
        callbacks.onFlushRefused = [this](const HelperSaveProblem &problem) { flushRefused.push_back(problem); };
        // The path is fixed and nothing is written to disk. The path comes back in the detail of
        // the clash notice, where the last test looks for it.
        callbacks.keepOtherPromptVersion = [this](const Helper &other) {
            keptVersions.push_back(other.prompt);
            return KeptPromptVersion { u"/helpers/fix-grammar.other-version.txt"_s, {} };
        };
        machine = std::make_unique<HelperEditSaveMachine>(target, deferred, clock, std::move(callbacks));
        // Taken after the new machine is built and the old one destroyed, so logLines() starts
        // with the first action of the test. The mark counts QString units of the decoded text, as
        // mid() does in logLines(), not bytes of the file.
        logMark = logText().size();
    }
    void makeCustom(bool deferred = false) { make(HelperEditTarget::custom(savedMachineHelper()), deferred); }

    // An edit in the form, reported as the form reports it.
    void edit(const std::function<void(Helper &)> &change)
    {
        // The copy has to be taken before the change runs, since the machine is told both states
        // and the log names the field that differs, as in reason=prompt or reason=name.
        const Helper old = form;
        change(form);
        machine->helperChanged(old, form);
    }
    void editPrompt(const QString &prompt)
    {
        edit([&](Helper &h) { h.prompt = prompt; });
    }
    // The hotkey editor: the candidate goes into the form only when nothing refused it.
    std::optional<HelperSaveProblem> commitHotkey(const Helper &candidate)
    {
        // An accepted candidate reaches the machine twice: here, where it may be saved at once,
        // and again through edit() when the form takes it over. The machine must recognise the
        // second call as already handled. A refused candidate never touches `form`.
        std::optional<HelperSaveProblem> problem = machine->commitHelperHotkeyChange(candidate);
        if (!problem)
            edit([&](Helper &h) { h = candidate; });
        return problem;
    }
    std::optional<HelperSaveProblem> recordShortcut(const QString &key)
    {
        // The candidate starts from the whole form, so edits still waiting for their save travel
        // with the new key. The modifiers stay as they are: "k" gives Ctrl+Shift+K.
        Helper candidate = form;
        candidate.pressKey = key;
        return commitHotkey(candidate);
    }

    static QString logText()
    {
        // Flushed first so that lines still held by the logger are in the file when it is read. A
        // file that can't be opened reads as an empty log, which also makes the mark in make()
        // zero.
        DebugLogger::flush();
        QFile file(DebugLogger::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The lines written since make(), without their time stamps.
    QStringList logLines() const
    {
        QStringList lines;
        // Cuts each line after its first blank, so the time stamp itself must not contain one. In
        // a line without a blank indexOf() gives -1, the cut starts at 0 and the line stays whole.
        for (const QString &line : logText().mid(logMark).split(u'\n', Qt::SkipEmptyParts))
            lines << line.mid(line.indexOf(u' ') + 1);
        return lines;
    }

    VirtualClock clock;
    std::unique_ptr<HelperEditSaveMachine> machine;
    // Length of the log text when make() finished; earlier tests' and cases' lines lie before it.
    qsizetype logMark = 0;
    // What the form shows. The machine doesn't write it directly: it changes through edit(),
    // through restoreHelper, or when a test takes over the result of followStoredHelper().
    Helper form;
    std::deque<std::optional<HelperSaveProblem>> saveAnswers;
    std::optional<ShortcutRecordingIssue> validationIssue;
    std::vector<Helper> savedHelpers;
    std::vector<AskWindowActionSettings> savedAsk;
    std::vector<CaptureWindowActionSettings> savedCapture;
    std::vector<HelperSaveProblem> flushRefused;
    std::vector<QString> keptVersions;
    int issuesChanges = 0;
};

// The expected line for a custom helper's scheduled save. promptChars counts characters as a
// reader sees them, and the delay is spelled out as 450, so a changed delay shows up here too.
QString scheduledLine(const QString &reason, int promptChars)
{
    return u"helper edit save scheduled target=custom reason=%1 helperID=%2 promptChars=%3 delayMs=450"_s.arg(
        reason, machineHelperID, QString::number(promptChars));
}

} // namespace

// Each edit restarts the 450 ms wait. The edits come at 0, 100 and 200 ms, so the save is due at
// 650 ms: at 649 ms nothing is written, and one millisecond later a single save carries all three
// edits.
TEST_F(HelperEditSaveMachineTest, EditsInQuickSuccessionSaveOnceAfterTheLast)
{
    makeCustom();
    editPrompt(u"F"_s);
    clock.advance(100ms);
    edit([](Helper &h) { h.name = u"Fixer"_s; });
    clock.advance(100ms);
    editPrompt(editedPrompt);
    clock.advance(449ms);
    EXPECT_TRUE(savedHelpers.empty());
    EXPECT_TRUE(machine->hasUnsavedChanges());
    clock.advance(1ms);

    ASSERT_EQ(savedHelpers.size(), 1u);
    EXPECT_EQ(savedHelpers[0], form);
    EXPECT_EQ(machine->lastSavedHelper(), form);
    EXPECT_FALSE(machine->hasUnsavedChanges());
    // Three schedule lines but one begin and end pair. The name edit still reports promptChars=1,
    // because the prompt is "F" at that moment, and the save takes the reason of the last edit.
    EXPECT_EQ(logLines(),
        QStringList({ scheduledLine(u"prompt"_s, 1), scheduledLine(u"name"_s, 1), scheduledLine(u"prompt"_s, 6),
            u"helper edit debounced save begin target=custom reason=prompt helperID=%1 promptChars=6"_s.arg(
                machineHelperID),
            u"helper edit debounced save end target=custom reason=prompt helperID=%1 durationMs=3.0"_s.arg(
                machineHelperID) }));
    clock.advance(5s);
    EXPECT_EQ(savedHelpers.size(), 1u);
}

// Runs the same close for the three kinds of target. The change waits 200 ms, less than the delay,
// so the flush has to do the save; the second flush and the 5 s after it show that neither a
// repeated close nor a leftover timer saves again.
TEST_F(HelperEditSaveMachineTest, ClosingSavesWhatWaitsAtOnceAndOnlyThat)
{
    struct Case {
        const char *name;
        HelperEditTarget target;
        std::function<void(HelperEditSaveMachineTest &)> change;
        QStringList flushLines;
    };
    const Case cases[] = {
        { "custom", HelperEditTarget::custom(savedMachineHelper()),
            [](HelperEditSaveMachineTest &t) { t.editPrompt(editedPrompt); },
            { u"helper edit pending save flush begin target=custom reason=viewDisappear helperID=%1 promptChars=6"_s
                    .arg(machineHelperID),
                u"helper edit pending save flush end target=custom reason=viewDisappear durationMs=3.0"_s } },
        { "ask", HelperEditTarget::ask(AskWindowActionSettings(), std::nullopt),
            [](HelperEditSaveMachineTest &t) {
                AskWindowActionSettings settings;
                settings.baselinePrompt = editedPrompt;
                t.machine->askSettingsChanged(settings);
            },
            { u"helper edit pending save flush begin target=ask reason=viewDisappear promptChars=6"_s,
                u"helper edit pending save flush end target=ask reason=viewDisappear durationMs=0.0"_s } },
        { "capture", HelperEditTarget::capture({}),
            [](HelperEditSaveMachineTest &t) {
                t.machine->captureSettingsChanged({ true, RuntimeInputMode::voice });
            },
            { u"helper edit pending save flush begin target=capture reason=viewDisappear"_s,
                u"helper edit pending save flush end target=capture reason=viewDisappear durationMs=0.0"_s } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        savedHelpers.clear();
        savedAsk.clear();
        savedCapture.clear();

        make(c.target);
        machine->flushPendingSaves(u"viewDisappear"_s);
        EXPECT_EQ(logLines(), QStringList()) << "nothing waits, nothing is written";

        c.change(*this);
        clock.advance(200ms);
        const QStringList scheduled = logLines();
        machine->flushPendingSaves(u"viewDisappear"_s);
        machine->flushPendingSaves(u"viewDisappear"_s);
        clock.advance(5s);
        // The sum over the three lists proves both that one save happened and that no other
        // callback was used for it.
        EXPECT_EQ(savedHelpers.size() + savedAsk.size() + savedCapture.size(), 1u);
        // The lines logged by the change are taken as they are, so this compares only what the
        // flushes add: one begin and end pair, although flushPendingSaves() ran twice.
        EXPECT_EQ(logLines(), scheduled + c.flushLines);
        EXPECT_FALSE(machine->hasUnsavedChanges());
    }
    // Works after the loop because the capture case comes last and nothing clears its list
    // afterwards. The extra parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(savedCapture.at(0), (CaptureWindowActionSettings { true, RuntimeInputMode::voice }));
}

// The capture changes come at 0 and 200 ms and the save at 650 ms, with the second value only. For
// Ask the names come at 0, 300 and 600 ms, so the save falls at 1050 ms, which is the 900 ms of
// the loop plus 150.
TEST_F(HelperEditSaveMachineTest, WindowActionsSaveTheirWholeSettingsAfterTheLastChange)
{
    make(HelperEditTarget::capture({}));
    machine->captureSettingsChanged({ false, RuntimeInputMode::keyboard });
    clock.advance(200ms);
    machine->captureSettingsChanged({ false, RuntimeInputMode::voice });
    clock.advance(450ms);
    ASSERT_EQ(savedCapture.size(), 1u);
    EXPECT_EQ(savedCapture[0].defaultInputMode, RuntimeInputMode::voice);
    EXPECT_EQ(logLines(),
        QStringList({ u"helper edit save scheduled target=capture delayMs=450"_s,
            u"helper edit save scheduled target=capture delayMs=450"_s,
            u"helper edit debounced save begin target=capture"_s,
            u"helper edit debounced save end target=capture durationMs=0.0"_s }));

    AskWindowActionSettings ask;
    make(HelperEditTarget::ask(ask, std::nullopt));
    for (const QString &name : { u"R"_s, u"Re "_s, u"Research "_s }) {
        ask.name = name;
        machine->askSettingsChanged(ask);
        clock.advance(300ms);
        // A helper or capture change is not the Ask form's to save.
        machine->captureSettingsChanged({ true, RuntimeInputMode::voice });
    }
    clock.advance(150ms);
    ASSERT_EQ(savedAsk.size(), 1u);
    EXPECT_EQ(savedAsk[0].name, u"Research "_s);
    // The one entry is from the first half of the test, as make() doesn't clear the list. The
    // three capture changes sent to the Ask machine added nothing.
    EXPECT_TRUE(savedCapture.size() == 1u);
    // Skips the schedule lines of the first two names. The remaining lines must match exactly, so
    // the ignored capture changes may not have logged anything either.
    EXPECT_EQ(logLines().mid(2),
        QStringList({ u"helper edit save scheduled target=ask promptChars=0 delayMs=450"_s,
            u"helper edit debounced save begin target=ask promptChars=0"_s,
            u"helper edit debounced save end target=ask durationMs=0.0"_s }));
}

// The prompt edit waits at 100 of its 450 ms when the shortcut is recorded. The immediate save
// writes the whole candidate, prompt included, and must cancel the waiting save, or the same
// helper would be written again 350 ms later.
TEST_F(HelperEditSaveMachineTest, ANewShortcutIsSavedAtOnceWithTheEditsThatWait)
{
    makeCustom();
    editPrompt(u"Fix it, kindly."_s);
    clock.advance(100ms);
    machine->setHotkeyIssueText(u"Old problem"_s);
    EXPECT_EQ(recordShortcut(u"k"_s), std::nullopt);

    ASSERT_EQ(savedHelpers.size(), 1u);
    EXPECT_EQ(savedHelpers[0].prompt, u"Fix it, kindly."_s);
    EXPECT_EQ(savedHelpers[0].pressKey, u"k"_s);
    EXPECT_EQ(machine->lastSavedHelper(), form);
    EXPECT_EQ(machine->hotkeyIssueText(), std::nullopt);
    clock.advance(5s);
    EXPECT_EQ(savedHelpers.size(), 1u) << "the waiting save was folded into the immediate one";
    // The first line, the prompt's schedule, is left out. The skip line belongs to the edit the
    // form reports after the commit was accepted; without that skip it would start a second,
    // debounced save.
    EXPECT_EQ(logLines().mid(1),
        QStringList({ u"helper edit immediate save begin reason=hotkey helperID=%1 mode=press"_s.arg(machineHelperID),
            u"helper edit immediate save end reason=hotkey helperID=%1 durationMs=3.0"_s.arg(machineHelperID),
            u"helper edit save skipped reason=immediateHotkeyAlreadySaved helperID=%1"_s.arg(machineHelperID) }));

    // Only the one change is skipped.
    editPrompt(u"Again."_s);
    clock.advance(450ms);
    EXPECT_EQ(savedHelpers.size(), 2u);
}

// A change of mode that leaves no shortcut waits; the change back to the stored helper then writes
// nothing at all. Kept, it is written by the close, by the next edit's save, or with the hold key
// chosen after it, without any press shortcut.
TEST_F(HelperEditSaveMachineTest, ABareModeChangeWaitsAndAChangeBackWritesNothing)
{
    // `bare` is the saved helper switched to hold mode with the keys of both modes cleared, so it
    // has no shortcut at all. The other two helpers build on it, one with a new prompt and one
    // with a hold key, and are what the cases expect to find written.
    const Helper saved = savedMachineHelper();
    Helper bare = saved;
    bare.hotkeyMode = Helper::HotkeyMode::hold;
    bare.pressKey.reset();
    bare.pressModifiers.clear();
    bare.key.reset();
    bare.modifiers.clear();
    Helper bareWithPrompt = bare;
    bareWithPrompt.prompt = u"Fix it, kindly."_s;
    Helper heldKey = bare;
    heldKey.assignHoldHotkey(u"right_option"_s);
    struct Case {
        const char *name;
        std::function<void(HelperEditSaveMachineTest &)> then;
        // The complete list of saves expected by the end of the case, compared as a whole. An
        // extra write by the closing flush would therefore fail it as much as a missing one.
        std::vector<Helper> written;
    };
    const Case cases[] = {
        { "moved back", [&](HelperEditSaveMachineTest &t) { EXPECT_EQ(t.commitHotkey(saved), std::nullopt); }, {} },
        { "kept till the close", [](HelperEditSaveMachineTest &) {}, { bare } },
        { "carried by the next edit",
            [](HelperEditSaveMachineTest &t) {
                t.editPrompt(u"Fix it, kindly."_s);
                t.clock.advance(450ms);
            },
            { bareWithPrompt } },
        { "a hold key chosen after it",
            [&](HelperEditSaveMachineTest &t) { EXPECT_EQ(t.commitHotkey(heldKey), std::nullopt); }, { heldKey } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        savedHelpers.clear();
        makeCustom();
        EXPECT_EQ(commitHotkey(bare), std::nullopt);
        // Far beyond the delay, to show that the mode change starts no timer. It still counts as
        // unsaved, which is how the later close knows there is something to write.
        clock.advance(5s);
        EXPECT_TRUE(savedHelpers.empty()) << "written at once";
        EXPECT_TRUE(machine->hasUnsavedChanges());
        c.then(*this);
        machine->flushPendingSaves(u"viewDisappear"_s);
        clock.advance(5s);
        EXPECT_EQ(savedHelpers, c.written) << savedHelpers.size() << " written";
        EXPECT_FALSE(machine->hasUnsavedChanges());
        if (c.written.empty()) {
            EXPECT_EQ(form, saved);
            // Two commits give one line each, although commitHotkey() calls the machine twice for
            // each of them, and the closing flush logs nothing. The text is joined and compared as
            // one string, so the order counts too.
            EXPECT_EQ(logLines().join(u'\n').toStdString(),
                u"helper edit save skipped reason=hotkeyModeChangeWaits helperID=%1\n"
                "helper edit save skipped reason=hotkeyAsSaved helperID=%1"_s.arg(machineHelperID)
                    .toStdString());
        }
    }
}

// The refusal comes from validation, before any save is tried: saveAnswers is empty, so a save
// that did run would succeed and be recorded. Validation applies in deferred mode as well, where
// the machine otherwise writes nothing.
TEST_F(HelperEditSaveMachineTest, ARefusedShortcutSavesNothing)
{
    const ShortcutRecordingIssue duplicate
        = ShortcutRecordingIssue::duplicateShortcut(u"Ctrl+Shift+K"_s, u"Translate"_s);
    for (const bool deferred : { false, true }) {
        SCOPED_TRACE(deferred ? "panel" : "window");
        makeCustom(deferred);
        validationIssue = duplicate;
        EXPECT_EQ(recordShortcut(u"k"_s), HelperSaveProblem::shortcut(duplicate));
        EXPECT_EQ(form, savedMachineHelper());
        EXPECT_TRUE(savedHelpers.empty());
        EXPECT_EQ(logLines(),
            QStringList(
                u"helper edit hotkey validate issue helperID=%1 issue=Ctrl+Shift+K is already used by Translate"_s.arg(
                    machineHelperID)));
        // make() leaves this field alone, so it is cleared here before the next round builds its
        // machine.
        validationIssue.reset();
    }
}

TEST_F(HelperEditSaveMachineTest, InThePanelTheFormSavesNothingAndFollowsReverts)
{
    // With `deferred` set the machine accepts edits and hotkey commits but starts no timer, saves
    // nothing on a flush and reports no unsaved changes. Validation still runs, as the refused
    // shortcut test shows.
    makeCustom(true);
    editPrompt(u"Draft."_s);
    EXPECT_EQ(recordShortcut(u"k"_s), std::nullopt);
    clock.advance(5s);
    machine->flushPendingSaves(u"viewDisappear"_s);
    EXPECT_TRUE(savedHelpers.empty());
    EXPECT_FALSE(machine->hasUnsavedChanges());

    machine->setHotkeyIssueText(u"Shown"_s);
    const Helper draft = savedMachineHelper();
    // A revert makes the given helper the new last saved one and drops the hotkey issue shown for
    // the discarded state.
    machine->reverted(draft);
    EXPECT_EQ(machine->lastSavedHelper(), draft);
    EXPECT_EQ(machine->hotkeyIssueText(), std::nullopt);
    EXPECT_EQ(logLines(), QStringList());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// A write that failed reads as a failed save with the error's own words, never as a refused
// shortcut.
TEST(HelperSaveProblem, AFailedWriteIsNotARefusedShortcut)
{
    const HelperSaveProblem written = HelperSaveProblem::saveFailed(u"No space left on device"_s);
    EXPECT_FALSE(written.isShortcutIssue());
    EXPECT_EQ(written.title(), u"Could not save helper"_s);
    EXPECT_EQ(written.detail(), u"No space left on device"_s);

    // For a shortcut problem the title and detail are passed on from the issue itself, whereas a
    // failed write has a fixed title and the error text as its detail.
    const ShortcutRecordingIssue issue = ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::restrictedShortcut);
    const HelperSaveProblem refused = HelperSaveProblem::shortcut(issue);
    EXPECT_TRUE(refused.isShortcutIssue());
    EXPECT_EQ(refused.title(), issue.title());
    EXPECT_EQ(refused.detail(), issue.detail());
}

// Both kinds of problem are handled alike here because the refused edit is a prompt. The form
// keeps the text, and even the shortcut problem doesn't send it back to the stored helper; that
// happens only when the shortcut itself was changed.
TEST_F(HelperEditSaveMachineTest, ARefusedSaveIsShownAndKeptUntilASaveSucceeds)
{
    const HelperSaveProblem diskFull = HelperSaveProblem::saveFailed(u"No space left on device"_s);
    const HelperSaveProblem restricted
        = HelperSaveProblem::shortcut(ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::restrictedShortcut));
    for (const HelperSaveProblem &problem : { diskFull, restricted }) {
        SCOPED_TRACE(problem.title().toStdString());
        savedHelpers.clear();
        issuesChanges = 0;
        makeCustom();

        // One answer refuses the debounced save; the queue is then empty, so the retry after the
        // accent edit succeeds.
        saveAnswers = { problem };
        editPrompt(u"Kept."_s);
        clock.advance(450ms);
        EXPECT_EQ(machine->saveProblem(), problem);
        EXPECT_EQ(issuesChanges, 1);
        EXPECT_TRUE(machine->hasUnsavedChanges()) << "the edit stays unsaved";
        EXPECT_EQ(form.prompt, u"Kept."_s);
        // A refused save must not move the last saved helper. It is the base for deciding what is
        // still unsaved, and moving it would make the edit look stored.
        EXPECT_EQ(machine->lastSavedHelper(), savedMachineHelper());
        EXPECT_TRUE(logLines().contains(
            u"helper edit debounced save issue target=custom reason=prompt helperID=%1 issue=%2 durationMs=3.0"_s.arg(
                machineHelperID, problem.title())));

        // The next change tries again, and its success clears the problem.
        edit([](Helper &h) { h.accent = Helper::Accent::sage; });
        clock.advance(450ms);
        ASSERT_EQ(savedHelpers.size(), 2u);
        // The retry writes the whole form, so the refused prompt goes out along with the new
        // accent.
        EXPECT_EQ(savedHelpers[1], form);
        EXPECT_EQ(machine->saveProblem(), std::nullopt);
        EXPECT_FALSE(machine->hasUnsavedChanges());
    }
}

TEST_F(HelperEditSaveMachineTest, ARefusedSaveIsRetriedByTheCloseAndAFinalRefusalGoesToTheHost)
{
    const HelperSaveProblem diskFull = HelperSaveProblem::saveFailed(u"No space left on device"_s);
    makeCustom();
    // One refusal for the debounced save and one for the retry at the close. A third attempt would
    // find the queue empty, succeed and show up as a third entry in savedHelpers.
    saveAnswers = { diskFull, diskFull };
    editPrompt(u"Kept."_s);
    clock.advance(450ms);
    ASSERT_TRUE(machine->hasUnsavedChanges());

    // Nothing waits on the clock any more, yet the close saves the refused edit.
    machine->flushPendingSaves(u"viewDisappear"_s);
    ASSERT_EQ(savedHelpers.size(), 2u);
    EXPECT_EQ(savedHelpers[1].prompt, u"Kept."_s);
    EXPECT_EQ(flushRefused, std::vector<HelperSaveProblem>({ diskFull }));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(
        u"helper edit pending save flush issue target=custom reason=viewDisappear helperID=%1 issue=Could not save "
        "helper durationMs=3.0"_s.arg(machineHelperID)));
    EXPECT_TRUE(lines.contains(u"helper edit save failed helperID=%1: No space left on device"_s.arg(machineHelperID)));

    // Handed over once: closing again neither saves nor reports it again.
    machine->flushPendingSaves(u"viewDisappear"_s);
    EXPECT_EQ(savedHelpers.size(), 2u);
    EXPECT_EQ(flushRefused.size(), 1u);

    // A refusal of the waiting save itself at close goes the same way.
    const HelperSaveProblem duplicate
        = HelperSaveProblem::shortcut(ShortcutRecordingIssue::duplicateShortcut(u"Ctrl+G"_s, u"Other"_s));
    // Only this list is cleared. savedHelpers keeps its entries from the first part, since this
    // part looks only at what is handed to the host.
    flushRefused.clear();
    makeCustom();
    saveAnswers = { duplicate };
    editPrompt(u"Close soon."_s);
    clock.advance(100ms);
    machine->flushPendingSaves(u"viewDisappear"_s);
    EXPECT_EQ(flushRefused, std::vector<HelperSaveProblem>({ duplicate }));
}

TEST_F(HelperEditSaveMachineTest, ARefusedShortcutChangeGoesBackToTheStoredHelper)
{
    const HelperSaveProblem diskFull = HelperSaveProblem::saveFailed(u"Permission denied"_s);
    const HelperSaveProblem rejected
        = HelperSaveProblem::shortcut(ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected));
    for (const HelperSaveProblem &problem : { diskFull, rejected }) {
        SCOPED_TRACE(problem.title().toStdString());
        savedHelpers.clear();
        makeCustom();

        // A shortcut change reported as an edit (not through the recorder) is saved as one.
        saveAnswers = { problem };
        // Skips commitHelperHotkeyChange(), so the change goes through the normal 450 ms wait and
        // is refused only when the save runs.
        edit([](Helper &h) { h.pressModifiers = { HotkeyModifier::option }; });
        clock.advance(450ms);
        // The machine called restoreHelper, which put the stored helper back and reported it as a
        // change. The problem is then shown as the hotkey issue, and nothing counts as unsaved,
        // because form and store agree again.
        EXPECT_EQ(form, savedMachineHelper());
        EXPECT_EQ(machine->hotkeyIssueText(), problem.title());
        EXPECT_FALSE(machine->hasUnsavedChanges());
        clock.advance(5s);
        EXPECT_EQ(savedHelpers.size(), 1u) << "the restored helper is the stored one";
    }
}

TEST_F(HelperEditSaveMachineTest, ARefusedImmediateSaveLeavesTheWaitingEditToBeSaved)
{
    const HelperSaveProblem diskFull = HelperSaveProblem::saveFailed(u"Read-only file system"_s);
    makeCustom();
    editPrompt(u"Longer prompt."_s);
    clock.advance(100ms);
    saveAnswers = { diskFull };
    // The refused commit is the first entry in savedHelpers. It must leave the prompt's timer
    // running, and it must not leave the "k" behind in the helper that timer will save.
    EXPECT_EQ(recordShortcut(u"k"_s), diskFull);
    EXPECT_EQ(form.pressKey, u"g"_s);
    EXPECT_TRUE(logLines().contains(
        u"helper edit immediate save issue reason=hotkey helperID=%1 issue=Could not save helper durationMs=3.0"_s.arg(
            machineHelperID)));

    // 100 + 350 ms is the prompt edit's original 450 ms, so the refused commit neither cancelled
    // nor restarted the wait. The save carries the new prompt with the old key "g".
    clock.advance(350ms);
    ASSERT_EQ(savedHelpers.size(), 2u);
    EXPECT_EQ(savedHelpers[1], form);
    EXPECT_EQ(savedHelpers[1].prompt, u"Longer prompt."_s);
}

// The helper's file changed from outside (a rename, a line added) while a prompt edit waits: the
// form takes the stored helper with its edit on it, and the waiting save writes that, the rename
// and the line kept. The helper as the form last saved it is no change.
TEST_F(HelperEditSaveMachineTest, AHelperStoredElsewhereIsFollowedAndTheWaitingSaveKeepsBoth)
{
    makeCustom();
    // An empty result means that the form has nothing to take over.
    EXPECT_FALSE(machine->followStoredHelper(savedMachineHelper()));
    editPrompt(u"Fix it gently."_s);
    Helper stored = savedMachineHelper();
    stored.name = u"Fix Grammar Mine"_s;
    stored.prompt = u"Fix it.\nAdded by hand."_s;
    // The merge uses the last saved helper as its base. The name differs only in the file, so the
    // file's name wins. In the prompt the form changed the first line and the file added a second,
    // so both changes survive.
    Helper expected = stored;
    expected.prompt = u"Fix it gently.\nAdded by hand."_s;

    EXPECT_EQ(machine->followStoredHelper(stored), expected);
    EXPECT_EQ(machine->lastSavedHelper(), stored);
    EXPECT_TRUE(machine->hasUnsavedChanges());
    clock.advance(HelperEditSaveMachine::saveDelay);
    ASSERT_EQ(savedHelpers.size(), 1u);
    // `form` was not updated with the merged helper in this test, so the waiting save must write
    // the machine's own merged copy and not the helper it was first given.
    EXPECT_EQ(savedHelpers[0], expected);
}

// What the person typed is saved, and the helper then comes back as its file reads (a name's last
// blank and a prompt's last line breaks gone), and perhaps changed elsewhere. Only a field that
// really changed elsewhere takes the stored text; the others keep exactly what was typed, so the
// next keystrokes land where the person put them. A field changed elsewhere shows that change.
TEST_F(HelperEditSaveMachineTest, TheStoredHelperChangesOnlyTheFieldsChangedElsewhere)
{
    // The helper as the application reads it from the file the save wrote, then changed elsewhere.
    const auto readBack = [](const Helper &saved, const std::function<void(Helper &)> &elsewhere) {
        // Runs the saved helper through the real serializer and parser to get the same losses as a
        // real file, such as a trailing blank in the name. The id, order and file name are copied
        // over so that they can't count as changes made elsewhere.
        Helper read = HelperMarkdownParser::parse(HelperMarkdownParser::serialize(saved), u"fix-grammar"_s);
        read.id = saved.id;
        read.order = saved.order;
        read.storageFileName = saved.storageFileName;
        if (elsewhere)
            elsewhere(read);
        return read;
    };
    // In the first case "Fix Grammar Mine " is saved and read back without its last blank. The
    // form must keep that blank, so that typing "Two" gives "Fix Grammar Mine Two" and not "Fix
    // Grammar MineTwo", while the prompt changed in the file is taken over.
    const struct {
        const char *name;
        std::function<void(Helper &)> typed;
        std::function<void(Helper &)> elsewhere; // none: the save read back as it is
        std::function<void(Helper &)> shown; // what the form then shows, from what was typed
        std::function<void(Helper &)> typedNext;
        std::function<void(Helper &)> savedLast; // the last save, from the helper first saved
    } cases[] = {
        { "a name with a blank last, the prompt changed elsewhere", [](Helper &h) { h.name = u"Fix Grammar Mine "_s; },
            [](Helper &h) { h.prompt += u"\nAdded by hand."_s; },
            [](Helper &h) { h.prompt = u"Fix it.\nAdded by hand."_s; }, [](Helper &h) { h.name += u"Two"_s; },
            [](Helper &h) {
                h.name = u"Fix Grammar Mine Two"_s;
                h.prompt = u"Fix it.\nAdded by hand."_s;
            } },
        { "a prompt ending in a line break, read back as saved", [](Helper &h) { h.prompt += u"\nAlso emoji.\n"_s; },
            nullptr, [](Helper &) {}, [](Helper &h) { h.prompt += u"New paragraph."_s; },
            [](Helper &h) { h.prompt = u"Fix it.\nAlso emoji.\nNew paragraph."_s; } },
        { "a prompt ending in a blank line, the name changed elsewhere", [](Helper &h) { h.prompt += u"\n\n"_s; },
            [](Helper &h) { h.name = u"Grammar"_s; }, [](Helper &h) { h.name = u"Grammar"_s; },
            [](Helper &h) { h.prompt += u"Next."_s; },
            [](Helper &h) {
                h.name = u"Grammar"_s;
                h.prompt = u"Fix it.\n\nNext."_s;
            } },
        { "a name with a blank last, the name changed elsewhere", [](Helper &h) { h.name = u"Fix Grammar Mine "_s; },
            [](Helper &h) { h.name = u"Spelling"_s; }, [](Helper &h) { h.name = u"Spelling"_s; },
            [](Helper &h) { h.name += u" Two"_s; }, [](Helper &h) { h.name = u"Spelling Two"_s; } },
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        savedHelpers.clear();
        makeCustom();
        edit(each.typed);
        clock.advance(HelperEditSaveMachine::saveDelay);
        ASSERT_EQ(savedHelpers.size(), 1u);
        const Helper saved = savedHelpers.back();
        EXPECT_EQ(saved, form) << "saved as typed";

        // Starts from what the form holds after typing, so the blanks and line breaks that the
        // file loses are expected to stay unless shown() replaces the field.
        Helper expected = form;
        each.shown(expected);
        const std::optional<Helper> followed = machine->followStoredHelper(readBack(saved, each.elsewhere));
        // Without a result the form stays as it is, so value_or(form) stands for what it shows in
        // both cases. Comparing as std::string makes a failure print the text with its line breaks
        // escaped.
        EXPECT_EQ(followed.value_or(form).name.toStdString(), expected.name.toStdString());
        EXPECT_EQ(followed.value_or(form).prompt.toStdString(), expected.prompt.toStdString());
        if (!each.elsewhere)
            EXPECT_FALSE(followed) << "the form's own save came back as a change";
        EXPECT_FALSE(machine->hasUnsavedChanges());
        // Assigned directly and not through edit(), because the machine already holds this helper.
        // The next edit then reports it as the old state.
        if (followed)
            form = *followed;

        edit(each.typedNext);
        clock.advance(HelperEditSaveMachine::saveDelay);
        ASSERT_EQ(savedHelpers.size(), 2u);
        Helper savedLast = savedMachineHelper();
        each.savedLast(savedLast);
        EXPECT_EQ(savedHelpers.back().name.toStdString(), savedLast.name.toStdString());
        EXPECT_EQ(savedHelpers.back().prompt.toStdString(), savedLast.prompt.toStdString());
    }
}

// The person types on while another program changes the prompt in the helper's file. The file is
// read before the waiting save runs, or the save finds it changed and is refused (then nothing is
// told: the save is made again once the file has been read). Either way both keep their lines;
// where both changed the same line the person's wins and the other version is kept aside and told.
TEST_F(HelperEditSaveMachineTest, APromptChangedElsewhereWhileTheEditWaitsMergesLineByLine)
{
    const HelperSaveProblem changedOnDisk = HelperSaveProblem::fileChangedOnDisk(
        u"The helper file '/helpers/fix-grammar.md' was changed on disk since Quillmot read it."_s);
    const struct {
        const char *name;
        bool refusedFirst;
        QString typed; // after the saved "Fix it.\nKeep quotes. Mine."
        QString inFile; // what the other program left
        QString shown;
        QString saved;
        bool clashed;
    } cases[] = {
        { "a line appended, read before the save", false, u"Fix it.\nKeep quotes. Mine. Two."_s,
            u"Fix it.\nKeep quotes. Mine.\nAppended."_s, u"Fix it.\nKeep quotes. Mine. Two.\nAppended."_s,
            u"Fix it.\nKeep quotes. Mine. Two.\nAppended."_s, false },
        { "a line appended, the save refused first", true, u"Fix it.\nKeep quotes. Mine. Two."_s,
            u"Fix it.\nKeep quotes. Mine.\nAppended."_s, u"Fix it.\nKeep quotes. Mine. Two.\nAppended."_s,
            u"Fix it.\nKeep quotes. Mine. Two.\nAppended."_s, false },
        { "a line inserted at the start", true, u"Fix it.\nKeep quotes. Mine. Two."_s,
            u"First.\nFix it.\nKeep quotes. Mine."_s, u"First.\nFix it.\nKeep quotes. Mine. Two."_s,
            u"First.\nFix it.\nKeep quotes. Mine. Two."_s, false },
        { "a blank typed last stays before a line appended", false, u"Fix it.\nKeep quotes. Mine. "_s,
            u"Fix it.\nKeep quotes. Mine.\nAppended."_s, u"Fix it.\nKeep quotes. Mine. \nAppended."_s,
            u"Fix it.\nKeep quotes. Mine. \nAppended."_s, false },
        { "the same line changed both ways", true, u"Fix it.\nKeep quotes. Mine. Two."_s,
            u"Fix it.\nKeep quotes. Theirs."_s, u"Fix it.\nKeep quotes. Mine. Two."_s,
            u"Fix it.\nKeep quotes. Mine. Two."_s, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        savedHelpers.clear();
        keptVersions.clear();
        makeCustom();
        editPrompt(u"Fix it.\nKeep quotes. Mine."_s);
        clock.advance(HelperEditSaveMachine::saveDelay);
        // The form's own save coming back is no change. This sets the common base, "Fix it.\nKeep
        // quotes. Mine.", against which both the typed text and the file's text are compared
        // below.
        ASSERT_FALSE(machine->followStoredHelper(savedHelpers.back()));

        editPrompt(c.typed);
        if (c.refusedFirst) {
            // Lets the waiting save run into the changed file. No timer will repeat it by itself;
            // the edit stays unsaved, and followStoredHelper() below is what gets it saved again.
            saveAnswers = { changedOnDisk };
            clock.advance(HelperEditSaveMachine::saveDelay);
            EXPECT_EQ(machine->saveProblem(), std::nullopt) << "nothing was overwritten, and nothing is lost";
            EXPECT_TRUE(machine->hasUnsavedChanges());
        }
        Helper stored = savedHelpers.front();
        stored.prompt = c.inFile;
        const std::optional<Helper> followed = machine->followStoredHelper(stored);
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->prompt.toStdString(), c.shown.toStdString());
        // No edit is reported after this, so the save below comes either from the timer still
        // running or, after a refusal, from the one the merge started.
        form = *followed;
        clock.advance(HelperEditSaveMachine::saveDelay);
        EXPECT_EQ(savedHelpers.back().prompt.toStdString(), c.saved.toStdString());
        EXPECT_FALSE(machine->hasUnsavedChanges());
        // Refused attempts are recorded too: the first save, the refused one and the merged one
        // make three. Without a refusal the merged save is the second.
        EXPECT_EQ(savedHelpers.size(), c.refusedFirst ? 3u : 2u);

        if (!c.clashed) {
            EXPECT_TRUE(keptVersions.empty());
            EXPECT_FALSE(machine->promptClashNotice());
            continue;
        }
        // The whole prompt from the file is kept aside, not just the line that clashed, and only
        // once. In the cases without a clash no version is kept and no notice appears, as both
        // sides' lines are already in the merged text.
        EXPECT_EQ(keptVersions, std::vector<QString>({ c.inFile }));
        ASSERT_TRUE(machine->promptClashNotice());
        EXPECT_EQ(machine->promptClashNotice()->title, u"Another program changed the same lines of this prompt"_s);
        EXPECT_EQ(machine->promptClashNotice()->detail,
            u"Your text was kept there. The other program's version of the prompt is saved in "
            "'/helpers/fix-grammar.other-version.txt'."_s);
    }
}
