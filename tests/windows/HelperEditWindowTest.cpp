// The "Edit Helper" window: its form model on a virtual clock (type, Generate and Import with the
// highlight, delete, the edits that reach the save machine), its controller with a fake window
// (Escape and the close button save what waits before the host hears of the close), and the real
// QML offscreen for each kind of target in both appearances, without a QML warning.
// QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps a picture of each.
#include "windows/HelperEdit/HelperEditFormModel.h"
#include "windows/HelperEdit/HelperEditWindowController.h"

#include "core/DebugLogger.h"
#include "model/AppConfig.h"
#include "model/HelperMarkdownParser.h"
#include "support/AccessibleTree.h"
#include "support/FakeAppWindow.h"
#include "support/QmlWarnings.h"
#include "support/ReviewPicture.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The two lengths matter to the caret cases at the end of the file: the name "Translate Text" has
// 14 characters and the prompt has 32, so a caret put at 14 or 32 stands at the end of the field.
// Change either text and those numbers have to change with it.
Helper helperEditSample(Helper::Source source, bool universal = false)
{
    Helper::Fields fields;
    fields.name = QStringLiteral("Translate Text");
    fields.source = source;
    fields.prompt = QStringLiteral("Translate the text into English.");
    fields.symbolName = QStringLiteral("globe");
    fields.accent = Helper::Accent::sage;
    fields.isUniversal = universal;
    return Helper(fields);
}

// Runs the form model without a window. The callbacks write what the form asks of its host into
// events, in the order it happens, and time moves only when a test advances the clock, so both the
// order and the exact millisecond of a save can be checked.
class HelperEditFormTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }

    // The lambdas hold the fixture, not copies of its fields. saveAnswer is read when a save
    // happens, so a test can change the answer while the same form lives on.
    HelperEditFormModel::Callbacks callbacks()
    {
        HelperEditFormModel::Callbacks made;
        made.onSaveHelper = [this](const Helper &, const Helper &helper) {
            events << QStringLiteral("save:") + helper.prompt;
            return saveAnswer;
        };
        // Answers like the helper save but leaves no entry in events, so tests of a shortcut look
        // at the form's state instead.
        made.onSaveAskHotkey = [this](const WindowHotkey &) { return saveAnswer; };
        made.onSaveAsk = [this](const AskWindowActionSettings &settings) {
            events << QStringLiteral("saveAsk:") + settings.baselinePrompt;
        };
        made.onSaveCapture = [this](const CaptureWindowActionSettings &) { events << QStringLiteral("saveCapture"); };
        made.onDeleteHelper = [this](const QUuid &id) { events << QStringLiteral("delete:") + id.toString(); };
        made.onClose = [this] { events << QStringLiteral("close"); };
        made.onBackToHelpers = [this] { events << QStringLiteral("back"); };
        // The apply function is kept and not called. The test then decides when the generated
        // prompt arrives, even after the form has been destroyed.
        made.onRequestGeneratePrompt
            = [this](std::function<void(const GeneratedPromptResult &)> apply) { pendingGenerate = std::move(apply); };
        return made;
    }

    // Puts a new form in place of the current one. The new form is built before the assignment
    // destroys the old one, so for a moment both use the same clock and key monitor.
    void make(const HelperEditTarget &target)
    {
        HelperEditFormModel::Environment environment;
        environment.clock = &clock;
        environment.keyEventMonitor = &keys;
        environment.promptLibraryDirectory = home.path() + QStringLiteral("/library");
        model = std::make_unique<HelperEditFormModel>(target, callbacks(), environment);
    }

    // The clock and the key monitor are declared before the model because the form gets bare
    // pointers to them: members are destroyed in reverse order, so the form goes first.
    VirtualClock clock;
    FakeKeyEventMonitor keys;
    std::unique_ptr<HelperEditFormModel> model;
    std::function<void(const GeneratedPromptResult &)> pendingGenerate;
    // Empty means that the save succeeded; a value is the problem the form is told about.
    std::optional<HelperSaveProblem> saveAnswer;
    QStringList events;
};

// The index given to chooseType is the place in the picker: 0 Transform, 1 Dictate, 2 Universal.
// Universal is a flag beside the source and not a source of its own, so each case checks both
// values.
TEST_F(HelperEditFormTest, TheTypePickerSwitchesThroughTheHelpersOwnRuleAndALockedTypeIgnoresIt)
{
    struct Case {
        const char *name;
        Helper::Source source;
        bool universal;
        int chosen;
        Helper::Source expectedSource;
        bool expectedUniversal;
    };
    // Leaving Universal for Transform has to change the source and clear the flag, while going to
    // Universal sets the flag and leaves the source at voice. The last two cases expect no change
    // at all: one for a locked type, one for index 3, just past the last type.
    const Case cases[] = {
        { "universal voice to Transform", Helper::Source::voice, true, 0, Helper::Source::selectedText, false },
        { "transform to Dictate", Helper::Source::selectedText, false, 1, Helper::Source::voice, false },
        { "dictate to Universal keeps the source", Helper::Source::voice, false, 2, Helper::Source::voice, true },
        { "assistant is locked", Helper::Source::assistant, false, 0, Helper::Source::assistant, false },
        { "out of range", Helper::Source::selectedText, false, 3, Helper::Source::selectedText, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(HelperEditTarget::custom(helperEditSample(c.source, c.universal)));
        model->chooseType(c.chosen);
        EXPECT_EQ(model->helper().source, c.expectedSource);
        EXPECT_EQ(model->helper().isUniversal, c.expectedUniversal);
    }
}

// Both ways of filling the prompt share one highlight. It is timed from the first trigger, so one
// that comes while it is lit replaces the text but does not prolong it.
TEST_F(HelperEditFormTest, GenerateAndImportFillThePromptAndHighlightItFor520MillisecondsPerTrigger)
{
    make(HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)));
    model->generate();
    ASSERT_TRUE(pendingGenerate);
    // Plays the host's answer by calling the function the form handed over in generate().
    pendingGenerate({ QStringLiteral("Summarise it."), std::nullopt });
    EXPECT_EQ(model->prompt(), QStringLiteral("Summarise it."));
    EXPECT_EQ(model->name(), QStringLiteral("Translate Text")); // no suggestion, no new name
    EXPECT_TRUE(model->promptApplyHighlight());

    // A second trigger 300 ms later: the first one's timer still ends the highlight at 520 ms.
    clock.advance(std::chrono::milliseconds(300));
    model->applyImported({ QStringLiteral("t"), QStringLiteral("Tone"), QStringLiteral("Make it friendly."), {} });
    EXPECT_EQ(model->prompt(), QStringLiteral("Make it friendly."));
    // 300 + 219 = 519 ms after the first trigger, the last millisecond with the highlight on. The
    // next step reaches 520 and ends it, only 220 ms after the import.
    clock.advance(std::chrono::milliseconds(219));
    EXPECT_TRUE(model->promptApplyHighlight());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(model->promptApplyHighlight());

    // The Ask form puts them into its baseline prompt.
    make(HelperEditTarget::ask(AskWindowActionSettings(), std::nullopt));
    model->generate();
    pendingGenerate({ QStringLiteral("Answer briefly."), std::nullopt });
    EXPECT_EQ(model->askSettings().baselinePrompt, QStringLiteral("Answer briefly."));
    EXPECT_EQ(model->prompt(), QStringLiteral("Answer briefly."));
}

// The apply function outlives the form here, so it must find out that the form is gone before it
// touches it.
TEST_F(HelperEditFormTest, AGeneratedPromptArrivingAfterTheFormIsGoneChangesNothing)
{
    make(HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)));
    model->generate();
    ASSERT_TRUE(pendingGenerate);
    model.reset();
    pendingGenerate({ QStringLiteral("Too late."), std::nullopt });
    // One second is longer than both the 450 ms save delay and the 520 ms highlight, so a timer
    // left behind by the destroyed form would have fired by now and could have left an entry in
    // events.
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char(' ')).toStdString();
}

TEST_F(HelperEditFormTest, TheImportPickerReadsTheLibraryAnewEachTimeItOpens)
{
    make(HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)));
    // Lies in the directory that make() gives the form as its prompt library. The picker reads
    // this file, so path and file name must agree with what the form looks for.
    const QString library = home.path() + QStringLiteral("/library/library.md");
    // Replaces the whole library. The QFile closes as the lambda ends, which puts the text on disk
    // before the picker is opened.
    const auto write = [&library](const QByteArray &text) {
        QDir().mkpath(QFileInfo(library).path());
        QFile file(library);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write("## Writing\n### Fix Grammar\n```text\nFix the grammar.\n```\n");
    model->importPicker()->setPresented(true);
    ASSERT_EQ(model->importPicker()->options().size(), 1);
    // The picker has to be closed first, so that presenting it below is a new opening and reads
    // the file again. A list kept from the first time would still have one option instead of two.
    model->importPicker()->setPresented(false);

    write("## Writing\n### Fix Grammar\n```text\nFix the grammar.\n```\n### Shorten\n```text\nShorten it.\n```\n");
    model->importPicker()->setPresented(true);
    ASSERT_EQ(model->importPicker()->options().size(), 2);
    // Options come in the order of the file, so index 1 is "Shorten". Choosing it takes the same
    // way into the form as an import, highlight included.
    model->importPicker()->choose(model->importPicker()->options().at(1).id);
    EXPECT_EQ(model->prompt(), QStringLiteral("Shorten it."));
    EXPECT_TRUE(model->promptApplyHighlight());
}

TEST_F(HelperEditFormTest, DeleteRemovesTheCustomHelperThenClosesAndTheActionsCannotBeDeleted)
{
    const Helper helper = helperEditSample(Helper::Source::voice);
    make(HelperEditTarget::custom(helper));
    model->deleteHelper();
    // The order counts: the host hears of the delete first and of the close after it, once each.
    EXPECT_EQ(events, (QStringList { QStringLiteral("delete:") + helper.id.toString(), QStringLiteral("close") }));

    // A host that lets the form go as it deletes: nothing is closed twice, nothing crashes.
    events.clear();
    HelperEditFormModel::Callbacks dropping = callbacks();
    // Destroys the form from inside its own deleteHelper(). After this callback returns, the form
    // may not use its members again, nor go on to call onClose.
    dropping.onDeleteHelper = [this](const QUuid &) { model.reset(); };
    // Only the clock is given; the key monitor and the library directory keep their defaults, as
    // this case uses neither.
    model = std::make_unique<HelperEditFormModel>(
        HelperEditTarget::custom(helper), dropping, HelperEditFormModel::Environment { &clock });
    model->deleteHelper();
    EXPECT_TRUE(events.isEmpty());

    // Neither the Ask form nor the Screenshot form may report a delete or a close. Events was
    // empty before these calls, so the single "back" at the end proves that both deletes were
    // ignored.
    make(HelperEditTarget::ask(AskWindowActionSettings(), std::nullopt));
    model->deleteHelper();
    make(HelperEditTarget::capture(CaptureWindowActionSettings()));
    model->deleteHelper();
    model->backToHelpers();
    EXPECT_EQ(events, QStringList { QStringLiteral("back") });
}

// Each edit starts the wait again. With edits at 0 and 100 ms nothing is saved up to 549 ms, and
// at 550 ms one save carries the last text; "One" never reaches the host.
TEST_F(HelperEditFormTest, EditsReachTheSaveMachineAndAreSaved450MillisecondsAfterTheLast)
{
    make(HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)));
    model->editPrompt(QStringLiteral("One"));
    clock.advance(std::chrono::milliseconds(100));
    model->editPrompt(QStringLiteral("Two"));
    clock.advance(std::chrono::milliseconds(449));
    EXPECT_TRUE(events.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(events, QStringList { QStringLiteral("save:Two") });

    events.clear();
    make(HelperEditTarget::capture(CaptureWindowActionSettings()));
    // Index 1 is the keyboard input. This and the cursor switch are two edits, yet the flush below
    // sends them as one save, because the save carries the settings as a whole.
    model->chooseCaptureInput(1);
    model->setIncludeCursor(true);
    // Closing before the wait is over saves at once.
    model->flushPendingSaves(QStringLiteral("viewDisappear"));
    EXPECT_EQ(events, QStringList { QStringLiteral("saveCapture") });
    EXPECT_EQ(model->captureSettings().defaultInputMode, RuntimeInputMode::keyboard);
    EXPECT_TRUE(model->captureSettings().includeCursor);
}

// A cleared name is never saved: the field shows it blank while the helper keeps its last name,
// other edits meanwhile save under that name, and a name typed again is saved as usual.
TEST_F(HelperEditFormTest, AClearedNameIsShownBlankButNeverSaved)
{
    QStringList savedNames;
    HelperEditFormModel::Callbacks made = callbacks();
    // Records the name in place of the prompt that the fixture's callback notes, since the name
    // under which a save is made is what this test is about.
    made.onSaveHelper = [&savedNames](const Helper &, const Helper &helper) -> std::optional<HelperSaveProblem> {
        savedNames << helper.name;
        return std::nullopt;
    };
    HelperEditFormModel::Environment environment;
    environment.clock = &clock;
    model = std::make_unique<HelperEditFormModel>(
        HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)), made, environment);

    // Both an empty name and one made of blanks alone count as cleared. The field gives back
    // exactly what was typed, while helper() goes on holding the last usable name.
    for (const QString &typed : { QString(), QStringLiteral("   ") }) {
        model->editName(typed);
        EXPECT_EQ(model->name(), typed);
        EXPECT_EQ(model->helper().name, QStringLiteral("Translate Text"));
        // Well past the 450 ms delay, so a save would have happened by now if the cleared name had
        // counted as a change.
        clock.advance(std::chrono::seconds(1));
        EXPECT_FALSE(model->saveMachine().hasUnsavedChanges());
    }
    EXPECT_TRUE(savedNames.isEmpty());

    model->editPrompt(QStringLiteral("Into French."));
    clock.advance(std::chrono::seconds(1));
    // The save of the prompt used the old name but does not write it back into the field, which
    // would disturb a person who is still typing.
    EXPECT_EQ(model->name(), QStringLiteral("   "));
    // Nothing waits any more, so the flush must not add a second save: the list below has exactly
    // one entry.
    model->flushPendingSaves(QStringLiteral("viewDisappear"));
    EXPECT_EQ(savedNames, QStringList { QStringLiteral("Translate Text") });

    // The old name typed again changes nothing on disk; a new one is saved.
    model->editName(QStringLiteral("Translate Text"));
    EXPECT_EQ(model->name(), QStringLiteral("Translate Text"));
    EXPECT_FALSE(model->saveMachine().hasUnsavedChanges());
    model->editName(QStringLiteral("French"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(savedNames, (QStringList { QStringLiteral("Translate Text"), QStringLiteral("French") }));
}

// A shortcut change the disk refused to store is no refused shortcut: the shortcut stays as it
// was stored and the control says the helper could not be saved.
TEST_F(HelperEditFormTest, AShortcutThatCouldNotBeWrittenStaysAsStoredAndSaysSo)
{
    // Set before the form is made, so the first shortcut change already meets a failing save.
    saveAnswer = HelperSaveProblem::saveFailed(QStringLiteral("Permission denied"));
    Helper pressed = helperEditSample(Helper::Source::selectedText);
    pressed.pressKey = QStringLiteral("t");
    pressed.pressModifiers = { HotkeyModifier::control, HotkeyModifier::shift };
    make(HelperEditTarget::custom(pressed));
    ASSERT_NE(model->hotkeyEditor(), nullptr);
    // A shortcut is saved at once and not after the typing delay: the clock is not advanced, yet
    // the refusal is already known on the next line. The whole helper must then equal the one from
    // before, key and modifiers included.
    model->hotkeyEditor()->recorder()->clearHotkey();
    EXPECT_EQ(model->helper(), pressed);
    EXPECT_EQ(model->hotkeyEditor()->statusMessage(), QStringLiteral("Could not save helper"));

    // The Ask shortcut is handed to the form beside the settings and saved through a callback of
    // its own, so its way back after a refused save is checked separately.
    const WindowHotkey stored(QStringLiteral("space"), { HotkeyModifier::command }, true);
    make(HelperEditTarget::ask(AskWindowActionSettings(), stored));
    ASSERT_NE(model->askRecorder(), nullptr);
    model->askRecorder()->clearHotkey();
    EXPECT_EQ(model->askHotkey(), stored);
    EXPECT_EQ(model->askRecorder()->issueText(), QStringLiteral("Could not save helper"));
    // The same form now meets a save that succeeds. Clearing again has to leave the empty shortcut
    // in place and take away the message of the failed try.
    saveAnswer.reset();
    model->askRecorder()->clearHotkey();
    EXPECT_EQ(model->askHotkey(), WindowHotkey());
    EXPECT_FALSE(model->askRecorder()->hasIssue());
}

// The controller with a fake window.
class HelperEditControllerTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }

    // Flushes first so that lines still waiting in the logger are in the file when it is read.
    // Gives an empty string if the file cannot be opened, for example before anything was logged.
    static QString debugLog()
    {
        DebugLogger::flush();
        QFile file(DebugLogger::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void make(const HelperEditTarget &target)
    {
        HelperEditWindowController::Setup setup;
        setup.target = target;
        // The form's callbacks sit inside the controller's. Only the save is set here; the close
        // that the host hears of is the controller's own onClose below.
        setup.callbacks.form.onSaveHelper
            = [this](const Helper &, const Helper &helper) -> std::optional<HelperSaveProblem> {
            events << QStringLiteral("save:") + helper.prompt;
            return std::nullopt;
        };
        setup.callbacks.onClose = [this] {
            events << QStringLiteral("close");
            // Takes the log at the moment the host is told. Lines written later cannot make a
            // check on it pass, so it shows what had been logged before the close was reported.
            logAtClose = debugLog();
        };
        setup.environment.clock = &clock;
        setup.environment.keyEventMonitor = &keys;
        // The record is shared with the test, so what it notes about the window can be read
        // whatever becomes of the window itself.
        setup.makeWindow = [this](HelperEditFormModel &) { return std::make_unique<FakeAppWindow>(clock, record); };
        controller = std::make_unique<HelperEditWindowController>(std::move(setup));
    }
    // The cast holds only because make() has the controller build a FakeAppWindow, and only while
    // the controller exists.
    FakeAppWindow &window() { return *static_cast<FakeAppWindow *>(controller->appWindow()); }

    VirtualClock clock;
    FakeKeyEventMonitor keys;
    std::shared_ptr<FakeAppWindow::Record> record = std::make_shared<FakeAppWindow::Record>();
    std::unique_ptr<HelperEditWindowController> controller;
    QStringList events;
    QString logAtClose;
};

TEST_F(HelperEditControllerTest, EscapeAndTheCloseButtonSaveWhatWaitsBeforeTheHostHearsOfTheCloseOnce)
{
    for (const bool escape : { true, false }) {
        SCOPED_TRACE(escape ? "Escape" : "close button");
        events.clear();
        make(HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)));
        controller->showWindow();
        controller->model()->editPrompt(QStringLiteral("Fresh"));
        // Only 100 of the 450 ms have passed, so the edit is still unsaved when the window closes,
        // and the save in events can only come from the close.
        clock.advance(std::chrono::milliseconds(100));
        if (escape)
            ASSERT_TRUE(window().pressEscape());
        else
            window().close();
        EXPECT_FALSE(record->visible);
        EXPECT_EQ(events, (QStringList { QStringLiteral("save:Fresh"), QStringLiteral("close") }));
        EXPECT_TRUE(logAtClose.contains(QStringLiteral("helper edit windowWillClose: visible=true, isKey=true")));
        // Escape goes through the window's cancel step before it closes and the close button does
        // not, so this line must be in the log in the first round only.
        EXPECT_EQ(logAtClose.contains(QStringLiteral("helper edit window cancelOperation")), escape);
        // Nothing is saved twice, and a second close of a closed window is no close.
        clock.advance(std::chrono::seconds(1));
        controller->closeWindow();
        EXPECT_EQ(events.size(), 2);
        logAtClose.clear();
        // Called for its flush alone: lines still waiting would otherwise be written after the
        // file is removed. The Escape round comes first, and its cancelOperation line left in the
        // log would make the close button's round fail.
        debugLog();
        QFile::remove(DebugLogger::logFilePath());
    }
}

// The form asks to be closed and the controller turns that into closing its window, which then
// tells the host. No delete callback is set, so "close" is the only entry to expect.
TEST_F(HelperEditControllerTest, TheFormsCloseAfterADeleteClosesTheWindowAndDoesNothingOnceItIsClosed)
{
    make(HelperEditTarget::custom(helperEditSample(Helper::Source::voice)));
    controller->showWindow();
    controller->model()->deleteHelper();
    EXPECT_FALSE(record->visible);
    EXPECT_EQ(events, QStringList { QStringLiteral("close") });
    // The controller still has its form after the window closed. A second request from it finds a
    // closed window and must not reach the host again.
    controller->model()->deleteHelper();
    EXPECT_EQ(events, QStringList { QStringLiteral("close") });
}

// The real window, offscreen.
class HelperEditWindowViewTest : public TempHomeTest {
protected:
    // The controller goes first, so no window is left to follow the change back to the light
    // theme, which other tests in the process share. The warnings are read last and so include
    // those that arise while the window is taken down.
    void TearDown() override
    {
        controller.reset();
        Theme::instance()->setDark(false);
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    void make(const HelperEditTarget &target)
    {
        HelperEditWindowController::Setup setup;
        setup.target = target;
        setup.callbacks.form.onSaveHelper = [this](const Helper &, const Helper &) { return saveAnswer; };
        // Answers with a fixed path and writes nothing. The clash test looks for this very path in
        // the message on the form.
        setup.callbacks.form.keepOtherPromptVersion = [](const Helper &) {
            return KeptPromptVersion { QStringLiteral("/home/me/.config/quillmot/helpers/translate.other-version.txt"),
                {} };
        };
        setup.environment.clock = &clock;
        setup.environment.keyEventMonitor = &keys;
        // Fixed to granted, so that the real permission of the machine running the test cannot
        // change what the form shows.
        setup.environment.isAccessibilityTrusted = [] { return true; };
        setup.makeWindow = &HelperEditWindowController::makeQuickWindow;
        controller = std::make_unique<HelperEditWindowController>(std::move(setup));
    }
    QuickAppWindow &quick() const { return *static_cast<QuickAppWindow *>(controller->appWindow()); }

    void picture(const QString &name) const
    {
        keepReviewPicture(quick().quickWindow(), QStringLiteral("helper-edit"), name);
    }

    // Searches the whole tree below the content item by objectName and gives null if nothing has
    // that name. The item belongs to the window, so the pointer must not be used after
    // controller.reset().
    QQuickItem *drawn(const char *name) const
    {
        return quick().quickWindow()->contentItem()->findChild<QQuickItem *>(QLatin1String(name));
    }

    VirtualClock clock;
    FakeKeyEventMonitor keys;
    // Declared before the controller, so it already listens when the QML is loaded and still does
    // when the window is destroyed.
    QmlWarnings warnings;
    std::optional<HelperSaveProblem> saveAnswer;
    std::unique_ptr<HelperEditWindowController> controller;
};

TEST_F(HelperEditWindowViewTest, EveryKindOfTargetDrawsItsFormInBothAppearances)
{
    AskWindowActionSettings ask(QStringLiteral("Ask AI"), QStringLiteral("sparkles"), Helper::Accent::amber,
        QStringLiteral("Answer in plain words."));
    // Both lists are compared with whole texts, not parts of them. That is why "PROMPT" can be
    // listed as absent or shown independently of "BASELINE PROMPT".
    struct Case {
        const char *name;
        HelperEditTarget target;
        QStringList shown;
        QStringList absent;
    };
    // What is absent tells the kinds apart: an assistant's type is locked, so "Universal" is not
    // offered to it, the other helpers are not offered "Assistant", and the two system actions
    // have no "Delete".
    const QList<Case> cases = {
        { "transform", HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)),
            { "NAME", "STYLE", "TYPE", "Transform", "OUTPUT", "HOTKEY", "PROMPT", "Generate", "Import", "Delete",
                "Back to all helpers" },
            { "Assistant", "BASELINE PROMPT" } },
        { "voice", HelperEditTarget::custom(helperEditSample(Helper::Source::voice)),
            { "TYPE", "Dictate", "PROMPT", "Delete" }, { "Assistant" } },
        { "assistant", HelperEditTarget::custom(helperEditSample(Helper::Source::assistant)),
            { "TYPE", "Assistant", "PROMPT" }, { "Universal" } },
        { "ask", HelperEditTarget::ask(ask, WindowHotkey(QStringLiteral("space"), { HotkeyModifier::command }, true)),
            { "NAME", "STYLE", "HOTKEY", "BASELINE PROMPT", "Generate", "Back to all helpers" },
            { "TYPE", "OUTPUT", "Delete" } },
        { "screenshot", HelperEditTarget::capture(CaptureWindowActionSettings()),
            { "DEFAULT INPUT", "Voice", "Keyboard", "SCREENSHOT", "Include cursor in captures",
                "Screenshot is a system action. It can be configured here but cannot be deleted or duplicated.",
                "Back to all helpers" },
            { "NAME", "Delete", "PROMPT" } },
    };
    // Each appearance on a window of its own: a window that changes appearance fades its colours.
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            make(c.target);
            controller->showWindow();
            ASSERT_TRUE(quick().hasContent());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(quick().quickWindow()));
            EXPECT_EQ(quick().quickWindow()->title(), QStringLiteral("Edit Helper"));
            EXPECT_EQ(quick().quickWindow()->minimumSize(), QSize(640, 680));
            // Real time, which lets the scene settle before its texts are read. The form's own
            // timers run on the virtual clock and do not move meanwhile.
            QTest::qWait(30);
            const QStringList texts = shownTexts(quick().quickWindow()->contentItem());
            for (const QString &text : c.shown)
                EXPECT_TRUE(texts.contains(text)) << text.toStdString();
            for (const QString &text : c.absent)
                EXPECT_FALSE(texts.contains(text)) << text.toStdString();
            picture(QString::fromLatin1(c.name));
            // Walks there with the keyboard, so this also checks that the back button can be
            // reached by Tab; the second picture then shows it with the focus.
            ASSERT_TRUE(test::tabTo(quick().quickWindow(), QStringLiteral("backButton")));
            picture(QString::fromLatin1(c.name) + QStringLiteral("-focus-back"));
            // The faults are joined into one string and compared with an empty one, so a failure
            // prints them instead of only a count.
            EXPECT_EQ(test::accessibilityFaults(quick().quickWindow()).join(u'\n').toStdString(), "");
            controller.reset();
        }
    }
}

// A prompt put in by Import is outlined in green until the highlight ends; a save the disk
// refused stays over the form with the error's own words; a prompt another program changed on the
// same lines meanwhile is told under it, naming where its version went.
TEST_F(HelperEditWindowViewTest, TheImportHighlightARefusedSaveAndAPromptClashShowOverTheForm)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        saveAnswer.reset();
        make(HelperEditTarget::custom(helperEditSample(Helper::Source::selectedText)));
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick().quickWindow()));
        QQuickItem *highlight = drawn("promptHighlight");
        ASSERT_NE(highlight, nullptr);
        // The border is an object of its own within the item, so its width takes two property
        // reads. It is 1 at rest and 2 while the highlight is on.
        EXPECT_EQ(highlight->property("border").value<QObject *>()->property("width").toDouble(), 1.0);
        controller->model()->applyImported(
            { QStringLiteral("t"), QStringLiteral("Tone"), QStringLiteral("Make it friendly."), {} });
        EXPECT_EQ(highlight->property("border").value<QObject *>()->property("width").toDouble(), 2.0);
        // Waits in real time for the fade to end, with 80 ms to spare, so the picture shows the
        // full colour. The highlight cannot run out during the wait because its end hangs on the
        // virtual clock.
        QTest::qWait(Theme::helperEditHighlightFadeMs() + 80);
        picture(QStringLiteral("highlight"));
        // The imported prompt's save (at 450 ms) finds the disk full.
        saveAnswer = HelperSaveProblem::saveFailed(QStringLiteral("No space left on device"));
        // One step passes both moments: the save at 450 ms, which is refused, and the end of the
        // highlight at 520 ms. saveAnswer therefore has to be set before it.
        clock.advance(HelperEditFormModel::promptHighlightTime);
        EXPECT_EQ(highlight->property("border").value<QObject *>()->property("width").toDouble(), 1.0);
        QTest::qWait(Theme::helperEditHighlightFadeMs() + 80);
        const QStringList texts = shownTexts(quick().quickWindow()->contentItem());
        EXPECT_TRUE(texts.contains(QStringLiteral("Could not save helper")));
        EXPECT_TRUE(texts.contains(QStringLiteral("No space left on device")));
        picture(QStringLiteral("save-problem"));

        // Starts from the form's own helper so that the id stays the same. The prompt is a single
        // line which the form has changed to "Make it friendly." without getting it saved, and
        // here the same line comes in with "French" for "English", so the two changes cannot be
        // merged.
        Helper stored = controller->model()->helper();
        stored.prompt = QStringLiteral("Translate the text into French.");
        AppConfig config;
        config.helpers = { stored };
        controller->followConfiguration(config);
        QTest::qWait(50);
        const QStringList told = shownTexts(quick().quickWindow()->contentItem());
        EXPECT_TRUE(told.contains(QStringLiteral("Another program changed the same lines of this prompt")));
        EXPECT_TRUE(told.contains(QStringLiteral("Your text was kept there. The other program's version of the prompt "
                                                 "is saved in '/home/me/.config/quillmot/helpers/"
                                                 "translate.other-version.txt'.")));
        // The text in the form wins over the one from the configuration; the other version is only
        // named in the message.
        EXPECT_EQ(controller->model()->prompt(), QStringLiteral("Make it friendly."));
        picture(QStringLiteral("prompt-clash"));
        controller.reset();
    }
}

// The name field and the prompt editor while the helper comes back stored: a field the stored
// helper did not change keeps the person's text and caret (a blank typed last, a line begun); a
// field changed elsewhere shows the change with the caret at its place in the text: moved by what
// was inserted before it, at the end of a shorter text at most.
TEST_F(HelperEditWindowViewTest, AFieldChangedElsewhereKeepsTheCaretAndAnUnchangedOneIsNotTouched)
{
    const Helper original = helperEditSample(Helper::Source::selectedText);
    // Caret numbers count characters. Typing " Mine " at 14 gives 20. Return, "Keep names." and
    // Return after 32 give 32 + 1 + 11 + 1 = 45. " Now." takes the caret to 37, but "Translate."
    // has only 10 characters, so it ends at 10. " Mine." takes it to 38, and the 10 characters of
    // "Inserted." with its line break, put in before it, move it to 48.
    const struct {
        const char *name;
        const char *field; // where the person types
        int caret; // where the caret is put before typing
        // Qt::Key_unknown marks an entry whose text is typed character by character; with another
        // key, that key is pressed and the text is ignored.
        QList<QPair<Qt::Key, QString>> typed;
        std::function<void(Helper &)> elsewhere;
        QString nameShown;
        QString promptShown;
        int caretAfter;
    } cases[] = {
        { "name: a blank typed last, the prompt changed elsewhere", "nameField", 14, { { Qt::Key_unknown, " Mine " } },
            [](Helper &h) { h.prompt += QStringLiteral("\nAdded by hand."); }, QStringLiteral("Translate Text Mine "),
            QStringLiteral("Translate the text into English.\nAdded by hand."), 20 },
        { "name: typed within, the name changed elsewhere", "nameField", 9, { { Qt::Key_unknown, "d" } },
            [](Helper &h) { h.name = QStringLiteral("Translate Text Now"); }, QStringLiteral("Translate Text Now"),
            original.prompt, 10 },
        { "prompt: a line begun, the name changed elsewhere", "promptTextArea", 32,
            { { Qt::Key_Return, {} }, { Qt::Key_unknown, "Keep names." }, { Qt::Key_Return, {} } },
            [](Helper &h) { h.name = QStringLiteral("Translate"); }, QStringLiteral("Translate"),
            QStringLiteral("Translate the text into English.\nKeep names.\n"), 45 },
        { "prompt: typed at the end, the prompt shortened elsewhere", "promptTextArea", 32,
            { { Qt::Key_unknown, " Now." } }, [](Helper &h) { h.prompt = QStringLiteral("Translate."); }, original.name,
            QStringLiteral("Translate."), 10 },
        { "prompt: typed at the end, a line inserted at the start elsewhere", "promptTextArea", 32,
            { { Qt::Key_unknown, " Mine." } }, [](Helper &h) { h.prompt.prepend(QStringLiteral("Inserted.\n")); },
            original.name, QStringLiteral("Inserted.\nTranslate the text into English. Mine."), 48 },
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        make(HelperEditTarget::custom(original));
        controller->showWindow();
        QQuickWindow *window = quick().quickWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QQuickItem *name = drawn("nameField");
        QQuickItem *prompt = drawn("promptTextArea");
        ASSERT_TRUE(name && prompt);
        QQuickItem *field = drawn(each.field);
        field->forceActiveFocus();
        // Set after the focus, so that the caret is at the wanted place when the first key
        // arrives, wherever it stood on entering the field.
        field->setProperty("cursorPosition", each.caret);
        for (const auto &[key, text] : each.typed) {
            if (key == Qt::Key_unknown)
                for (const QChar c : text)
                    QTest::keyClick(window, c.toLatin1());
            else
                QTest::keyClick(window, key);
        }
        // Saved as typed, then read back from its file and perhaps changed elsewhere.
        clock.advance(HelperEditSaveMachine::saveDelay);
        const Helper saved = controller->model()->helper();
        // Goes through the file format and back, so the form is compared with what a file would
        // really give and not with a plain copy of its own helper.
        Helper stored
            = HelperMarkdownParser::parse(HelperMarkdownParser::serialize(saved), QStringLiteral("translate"));
        // The parsed helper gets the id of the saved one, so that the configuration brings back
        // the helper being edited and not a different one.
        stored.id = saved.id;
        each.elsewhere(stored);
        AppConfig config;
        config.helpers = { stored };
        controller->followConfiguration(config);

        EXPECT_EQ(name->property("text").toString().toStdString(), each.nameShown.toStdString());
        EXPECT_EQ(prompt->property("text").toString().toStdString(), each.promptShown.toStdString());
        // Looks at the field that was typed in, also in the cases where the other field was the
        // one changed elsewhere; there the caret must stay where typing left it.
        EXPECT_EQ(field->property("cursorPosition").toInt(), each.caretAfter);
        controller.reset();
    }
}

} // namespace
