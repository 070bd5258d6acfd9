// What the helpers panel asks of the controller: the selection frozen before it shows and used by
// the run started from it, saving an edited helper into its file, reordering and deleting.
#include "ControllerFixture.h"

#include "model/HelperEditDraftSession.h"
#include "model/HelperFileChangedError.h"
#include "model/HelperMarkdownParser.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "windows/HelperEdit/HelperEditFormModel.h"
#include "windows/WindowControllers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

constexpr quint16 digit1 = 18;
constexpr quint32 keyG = 5, keyH = 4;

class HelpersPanelCommandsTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        writeFile(helperFile(QStringLiteral("fix.md")),
            "---\nname: Fix\nsource: selectedText\norder: 0\npressHotkey: command + shift + g\n---\nFix it.\n");
        writeFile(helperFile(QStringLiteral("sum.md")),
            "---\nname: Sum\nsource: selectedText\norder: 1\npressHotkey: option + control + s\n---\nSum it up.\n");
        writeFile(
            helperFile(QStringLiteral("tr.md")), "---\nname: Tr\nsource: selectedText\norder: 2\n---\nTranslate.\n");
        launch();
        clock.advance(5s);
        processEvents();
    }
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    QString helperFile(const QString &name) const { return helpersFolder() + QLatin1Char('/') + name; }
    Helper named(const QString &name) const
    {
        for (const Helper &helper : delegate->shell.helpers) {
            if (helper.name == name)
                return helper;
        }
        ADD_FAILURE() << "no helper " << name.toStdString();
        return {};
    }
    QStringList names() const
    {
        QStringList result;
        for (const Helper &helper : delegate->shell.helpers)
            result << QStringLiteral("%1:%2").arg(helper.name).arg(helper.order);
        return result;
    }
    // Real network, virtual waits.
    bool drive(const std::function<bool()> &done)
    {
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return done();
            },
            8000);
    }

    // settings.json cannot be replaced while a folder stands in its place.
    void makeSettingsUnwritable()
    {
        ASSERT_TRUE(QFile::remove(settingsFile()));
        ASSERT_TRUE(QDir().mkpath(settingsFile()));
    }
    StatusPanelState status() const { return delegate->panels.statusPanelController->state(); }

    // A registered shortcut pressed and let go.
    void press(quint32 key, quint32 modifiers)
    {
        ASSERT_TRUE(hotKeys.send(key, modifiers, HotKeyEventKind::pressed));
        ASSERT_TRUE(hotKeys.send(key, modifiers, HotKeyEventKind::released));
        processEvents();
    }
    HelpersPanelController &panel() const { return *delegate->panels.helpersPanelController; }
    // The helper's editor opened in the panel, as after "Save as Helper", its draft to type in.
    HelperEditDraftSession *openPanelEditor(const QUuid &id)
    {
        delegate->openCustomHelperEditor(id, false);
        const bool shown = drive([&] {
            return delegate->panels.helpersPanelController && panel().isVisible()
                && panel().model().mode() == HelpersPanelMode::edit(id) && !panel().isModeTransitioning();
        });
        EXPECT_TRUE(shown) << "the panel's editor did not open";
        return shown ? panel().model().editDraftSession() : nullptr;
    }

    FakeOpenAIServer model;
};

} // namespace

TEST_F(HelpersPanelCommandsTest, TheSelectionInFrontIsFrozenBeforeThePanelShowsAndARunFromItWorksOnIt)
{
    workspace.bringToFront(100, QStringLiteral("Gedit"), 0x2a00007);
    accessibility.focusTextField(QStringLiteral("selected words"));
    delegate->handleWindowHotkey(WindowHotkeyTarget::helpersPanel);
    ASSERT_TRUE(drive([&] { return delegate->panels.helpersPanelController->isVisible(); }));
    EXPECT_TRUE(
        log().contains(QStringLiteral("helpers panel frozen selection captured before panel show: chars=14\n")));

    // The panel has the keyboard now; what the field in front says no longer matters.
    accessibility.focusTextField(QString());
    model.enqueue(FakeReply::responsesText(QStringLiteral("Fixed words.")));
    EXPECT_TRUE(keys.sendLocal(KeyEvent { KeyEvent::Type::keyDown, digit1, {}, false }));
    ASSERT_TRUE(drive([&] { return model.requestCount() == 1 && !delegate->workflows().processingTask().current(); }));
    EXPECT_TRUE(model.requests().at(0).body.contains("selected words"));
    EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
    EXPECT_EQ(workspace.activated, QList<quint32> { 0x2a00007 }) << "the keyboard went back before the paste";
    EXPECT_FALSE(delegate->helperRuns().hasFrozenSelection()) << "used once";
}

// What the panel read as it opened belongs to the run started from it, and to no run after: once
// a start from the panel was refused, or the edit window opened from a row, a helper or Ask run by
// its own shortcut in another window works on what is selected there. A helper's shortcut pressed
// over the panel still takes what the panel read.
TEST_F(HelpersPanelCommandsTest, ThePanelsSelectionGoesOnlyToARunStartedFromThePanel)
{
    Helper blank = named(QStringLiteral("Tr"));
    blank.prompt.clear();
    Helper asker = named(QStringLiteral("Sum"));
    asker.source = Helper::Source::assistant;
    delegate->windows.makeHelperEditWindow = [this](HelperEditFormModel &) {
        return std::make_unique<FakeAppWindow>(clock, std::make_shared<FakeAppWindow::Record>());
    };
    const struct {
        const char *name;
        std::function<void()> leaveThePanel; // none: the shortcut is pressed over the panel
        bool ask; // Ask by its own shortcut, else Fix's shortcut
        const char *worksOn;
    } cases[] = {
        { "Fix's shortcut over the panel", {}, false, "WORD" },
        { "a start refused from the panel, then Fix's shortcut elsewhere",
            [&] {
                delegate->runHelper(blank);
                EXPECT_EQ(status().title, QStringLiteral("Tr needs a prompt"));
            },
            false, "THIRD" },
        { "a start refused from the panel, then Ask's shortcut elsewhere", [&] { delegate->runHelper(blank); }, true,
            "THIRD" },
        // Last: the edit window stays.
        { "the edit window opened from a row, then Fix's shortcut elsewhere",
            [&] {
                delegate->openHelperEditWindow(HelperEditTarget::custom(named(QStringLiteral("Fix"))), true);
                EXPECT_FALSE(panel().isVisible());
            },
            false, "THIRD" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        workspace.bringToFront(100, QStringLiteral("Gedit"), 0x2a00007);
        accessibility.focusTextField(QStringLiteral("WORD"));
        delegate->handleWindowHotkey(WindowHotkeyTarget::helpersPanel);
        ASSERT_TRUE(drive([&] { return panel().isVisible(); }));
        accessibility.focusTextField(QString()); // the panel has the keyboard
        if (c.leaveThePanel) {
            c.leaveThePanel();
            workspace.bringToFront(200, QStringLiteral("Mousepad"), 0x3c00009);
            accessibility.focusTextField(QStringLiteral("THIRD"));
        }
        if (c.ask) {
            delegate->askCaptureRuns().setFrozenSelection(QString());
            delegate->runHelper(asker);
            ASSERT_TRUE(drive([&] { return !delegate->askCaptureRuns().frozenSelection().isEmpty(); }));
            EXPECT_EQ(delegate->askCaptureRuns().frozenSelection(), QString::fromUtf8(c.worksOn));
            delegate->hideAskCaptureInstructionPanel();
            continue;
        }
        const int requests = model.requestCount();
        model.enqueue(FakeReply::responsesText(QStringLiteral("Fixed.")));
        clock.advance(1s); // past the shortcut's debounce
        press(keyG, superShift);
        ASSERT_TRUE(drive([&] { return model.requestCount() > requests && !delegate->isWorkflowActive(); }));
        const QByteArray sent = model.requests().constLast().body;
        EXPECT_TRUE(sent.contains(c.worksOn)) << sent.toStdString();
        EXPECT_EQ(sent.contains("WORD") + sent.contains("THIRD"), 1) << sent.toStdString();
    }
}

TEST_F(HelpersPanelCommandsTest, AnEditedHelperIsSavedIntoItsFileUnlessItsShortcutIsTaken)
{
    Helper fix = named(QStringLiteral("Fix"));
    fix.prompt = QStringLiteral("  Fix the spelling only.\n");
    EXPECT_EQ(delegate->saveEditedHelper(named(QStringLiteral("Fix")), fix), std::nullopt);
    EXPECT_TRUE(readFile(helperFile(QStringLiteral("fix.md"))).trimmed().endsWith("---\nFix the spelling only."));
    EXPECT_EQ(named(QStringLiteral("Fix")).prompt, QString("Fix the spelling only."));

    const QByteArray saved = readFile(helperFile(QStringLiteral("fix.md")));
    Helper clash = named(QStringLiteral("Fix"));
    clash.pressKey = QStringLiteral("s");
    clash.pressModifiers = { HotkeyModifier::option, HotkeyModifier::control };
    clash.prompt = QStringLiteral("Never saved.");
    const auto issue = delegate->saveEditedHelper(named(QStringLiteral("Fix")), clash);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->title(), QString("Alt+Ctrl+S is already used by Sum"));
    EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))), saved);

    Helper unknown = fix;
    unknown.id = QUuid::createUuid();
    EXPECT_EQ(delegate->saveEditedHelper(unknown, unknown), std::nullopt);
    EXPECT_EQ(names(), (QStringList { "Fix:0", "Sum:1", "Tr:2" }));
}

TEST_F(HelpersPanelCommandsTest, ADraggedHelperTakesTheTargetsPlaceAndADeletedOneIsGone)
{
    delegate->reorderHelpersInPanel(named(QStringLiteral("Tr")).id, named(QStringLiteral("Fix")).id);
    EXPECT_EQ(names(), (QStringList { "Tr:0", "Fix:1", "Sum:2" }));
    EXPECT_TRUE(readFile(helperFile(QStringLiteral("tr.md"))).contains("order: 0\n"));

    delegate->deleteHelperFromPanel(named(QStringLiteral("Sum")).id);
    EXPECT_EQ(names(), (QStringList { "Tr:0", "Fix:1" }));
    EXPECT_FALSE(QFile::exists(helperFile(QStringLiteral("sum.md"))));
}

TEST_F(HelpersPanelCommandsTest, ARefusedShortcutIsAnIssueAndAFailedWriteAFailedSaveWithNothingSaved)
{
    const auto withShortcut = [this](const QString &name, const QString &key, QList<HotkeyModifier> modifiers) {
        Helper helper = named(name);
        helper.pressKey = key;
        helper.pressModifiers = std::move(modifiers);
        helper.prompt = QStringLiteral("Never saved.");
        return helper;
    };
    Helper unknown = named(QStringLiteral("Fix"));
    unknown.id = QUuid::createUuid();
    unknown.prompt = QStringLiteral("Never saved.");
    const struct {
        const char *name;
        Helper edited;
        std::optional<ShortcutRecordingIssue> issue;
    } cases[] = {
        // The helper that had the shortcut first is named, whichever comes first in the list.
        { "a later helper takes an earlier one's shortcut",
            withShortcut(QStringLiteral("Tr"), QStringLiteral("g"), { HotkeyModifier::command, HotkeyModifier::shift }),
            ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Super+Shift+G"), QStringLiteral("Fix")) },
        { "an earlier helper takes a later one's shortcut",
            withShortcut(
                QStringLiteral("Fix"), QStringLiteral("s"), { HotkeyModifier::option, HotkeyModifier::control }),
            ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Alt+Ctrl+S"), QStringLiteral("Sum")) },
        { "a restricted shortcut", withShortcut(QStringLiteral("Tr"), QStringLiteral("k"), { HotkeyModifier::command }),
            ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::restrictedShortcut) },
        { "a helper that is gone", unknown, std::nullopt },
    };
    const QByteArray fixFile = readFile(helperFile(QStringLiteral("fix.md")));
    const QByteArray trFile = readFile(helperFile(QStringLiteral("tr.md")));
    const AppConfig before = delegate->shell.config;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delegate->validateEditedHelperShortcut(c.edited), c.issue);
        const std::optional<HelperSaveProblem> problem
            = delegate->saveEditedHelper(delegate->helperWithID(c.edited.id).value_or(c.edited), c.edited);
        EXPECT_EQ(problem, c.issue ? std::optional(HelperSaveProblem::shortcut(*c.issue)) : std::nullopt);
        EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))), fixFile);
        EXPECT_EQ(readFile(helperFile(QStringLiteral("tr.md"))), trFile);
        EXPECT_EQ(delegate->shell.config, before);
    }
    EXPECT_EQ(logCount(QStringLiteral("shortcut validation failed savingHelperID=") + idText(named("Tr").id)
                  + QStringLiteral(" error=")),
        4);

    makeSettingsUnwritable();
    Helper fix = named(QStringLiteral("Fix"));
    fix.prompt = QStringLiteral("Fix the spelling only.");
    EXPECT_EQ(delegate->validateEditedHelperShortcut(fix), std::nullopt);
    const std::optional<HelperSaveProblem> problem = delegate->saveEditedHelper(named(QStringLiteral("Fix")), fix);
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isShortcutIssue()) << "a folder that refused the write is not a refused shortcut";
    EXPECT_EQ(problem->title(), QString("Could not save helper"));
    EXPECT_FALSE(problem->detail().isEmpty());
    EXPECT_TRUE(log().contains(
        QStringLiteral("helper edit save failed helperID=%1 error=%2 type=").arg(idText(fix.id), problem->detail())));
    EXPECT_EQ(delegate->shell.config, before);
}

TEST_F(HelpersPanelCommandsTest, ADraggedHelperLandsBeyondItsTargetAndTheOrderIsRenumbered)
{
    // Each step starts from the order the one before left.
    const struct {
        const char *name;
        QString dragged;
        QString target;
        QStringList order;
        bool saves;
    } cases[] = {
        { "first onto third", "Fix", "Tr", { "Sum:0", "Tr:1", "Fix:2" }, true },
        { "third onto first", "Fix", "Sum", { "Fix:0", "Sum:1", "Tr:2" }, true },
        { "onto itself", "Sum", "Sum", { "Fix:0", "Sum:1", "Tr:2" }, false },
        { "a helper that is gone", "", "Fix", { "Fix:0", "Sum:1", "Tr:2" }, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid dragged = c.dragged.isEmpty() ? QUuid::createUuid() : named(c.dragged).id;
        const int saves = logCount(QStringLiteral("settings: app save begin"));
        delegate->reorderHelpersInPanel(dragged, named(c.target).id);
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(logCount(QStringLiteral("settings: app save begin")), saves + (c.saves ? 1 : 0));
    }
}

TEST_F(HelpersPanelCommandsTest, AFailedDeleteOrReorderIsAnErrorStatusWithTheActivityLog)
{
    const QUuid fix = named(QStringLiteral("Fix")).id;
    const QUuid tr = named(QStringLiteral("Tr")).id;
    const struct {
        const char *name;
        std::function<void()> act;
        QString title;
    } cases[] = {
        { "delete", [&] { delegate->deleteHelperFromPanel(fix); }, QStringLiteral("Could not delete helper") },
        { "reorder", [&] { delegate->reorderHelpersInPanel(fix, tr); }, QStringLiteral("Could not reorder helpers") },
    };
    makeSettingsUnwritable();
    ASSERT_FALSE(onboardingWindow->visible) << "the wizard keeps errors out of the Activity Log";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype entries = delegate->history.entries().size();
        c.act();
        EXPECT_EQ(status().phase, StatusPanelPhase::error);
        EXPECT_EQ(status().title, c.title);
        EXPECT_FALSE(status().detail.isEmpty());
        EXPECT_EQ(status().terminalAction, StatusPanelTerminalAction::openActivityLog());
        EXPECT_EQ(delegate->history.entries().size(), entries + 1) << "an Activity Log error entry";
        EXPECT_EQ(names(), (QStringList { "Fix:0", "Sum:1", "Tr:2" }));
    }
}

TEST_F(HelpersPanelCommandsTest, TheInPanelEditorFreezesTheSelectionFirstAndAnUnknownHelperOnlyBeeps)
{
    const auto beeps = [this] { return sounds->filter(QStringLiteral("load beep.wav")).size(); };
    delegate->openCustomHelperEditor(QUuid::createUuid(), true);
    clock.advance(1s);
    EXPECT_EQ(beeps(), 1);
    EXPECT_FALSE(delegate->panels.helpersPanelController && delegate->panels.helpersPanelController->isVisible());

    workspace.bringToFront(100, QStringLiteral("Gedit"), 0x2a00007);
    accessibility.focusTextField(QStringLiteral("selected words"));
    const Helper sum = named(QStringLiteral("Sum"));
    delegate->openCustomHelperEditor(sum.id, false);
    ASSERT_TRUE(drive([&] {
        return delegate->panels.helpersPanelController->isVisible()
            && delegate->panels.helpersPanelController->model().mode() == HelpersPanelMode::edit(sum.id);
    }));
    EXPECT_TRUE(log().contains(
        QStringLiteral("helpers panel open-for-edit: frozen selection captured before show chars=14\n")));
    EXPECT_TRUE(delegate->helperRuns().hasFrozenSelection());
    EXPECT_FALSE(delegate->windows.helperEdit) << "edited in the panel, not in the window";
    EXPECT_EQ(beeps(), 1);
}

// What is typed in the panel's editor reaches the helper's file however the panel closes: its own
// shortcut, a helper's shortcut (which then runs), the quit. Nothing is reported, nothing else
// changes.
TEST_F(HelpersPanelCommandsTest, ThePanelsEditorWritesItsWaitingEditHoweverThePanelCloses)
{
    const struct {
        const char *way;
        std::function<void()> close;
    } cases[] = {
        { "its own shortcut", [&] { press(keyH, superShift); } },
        { "a helper's shortcut",
            [&] {
                accessibility.focusTextField(QStringLiteral("selected words"));
                model.enqueue(FakeReply::responsesText(QStringLiteral("Fixed words.")));
                press(keyG, superShift);
                ASSERT_TRUE(drive([&] { return model.requestCount() == 1 && !delegate->isWorkflowActive(); }));
            } },
        // Last: nothing runs after it.
        { "the quit", [&] { delegate->applicationWillTerminate(); } },
    };
    const QUuid tr = named(QStringLiteral("Tr")).id;
    int typed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        HelperEditDraftSession *draft = openPanelEditor(tr);
        ASSERT_TRUE(draft);
        const QString name = QStringLiteral("Tr typed %1").arg(++typed);
        draft->setName(name + QLatin1Char(' '));
        c.close();
        EXPECT_TRUE(readFile(helperFile(QStringLiteral("tr.md"))).contains("name: " + name.toUtf8() + "\n"))
            << readFile(helperFile(QStringLiteral("tr.md"))).toStdString();
        EXPECT_EQ(named(name).prompt, QString("Translate."));
        EXPECT_NE(status().phase, StatusPanelPhase::error) << status().title.toStdString();
        if (std::string_view(c.way) != "the quit")
            EXPECT_FALSE(panel().isVisible());
    }
    EXPECT_TRUE(model.requests().at(0).body.contains("selected words")) << "the helper did not run";
    EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))),
        "---\nname: Fix\nsource: selectedText\norder: 0\npressHotkey: command + shift + g\n---\nFix it.\n");
}

// A helper file deleted elsewhere while an edit waits in the panel's editor: once the files are
// read again the editor says so in the Edit Helper window's words, keeping the text; closed before
// that, the close's refused save is the status. Either way the file is not made again.
TEST_F(HelpersPanelCommandsTest, AHelperFileDeletedElsewhereUnderThePanelsEditorIsToldAndNotMadeAgain)
{
    const struct {
        const char *name;
        QString helper;
        std::chrono::milliseconds readFor; // time for the files to be read again first
        bool toldInPanel;
    } cases[] = {
        { "the files read again first", QStringLiteral("Tr"), 600ms, true },
        { "closed before they are read again", QStringLiteral("Sum"), 0ms, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = helperFile(c.helper == QLatin1String("Tr") ? QStringLiteral("tr.md") : "sum.md");
        HelperEditDraftSession *draft = openPanelEditor(named(c.helper).id);
        ASSERT_TRUE(draft);
        draft->setPrompt(QStringLiteral("Typed, then the file went."));
        const int before = clock.pendingTimers();
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(waitForFileEvent(before));
        clock.advance(c.readFor);
        processEvents();

        const HelpersPanelModel &shown = panel().model();
        EXPECT_EQ(shown.mode(), HelpersPanelMode::edit(draft->draft().id)) << "the editor left with the text";
        EXPECT_EQ(shown.hasEditProblem(), c.toldInPanel);
        if (c.toldInPanel) {
            EXPECT_EQ(shown.editProblemTitle(), QString("Could not save helper"));
            EXPECT_EQ(shown.editProblemDetail(), helperFileGoneMessage(file));
            ASSERT_EQ(shown.editDraftObject(), draft);
            EXPECT_EQ(draft->prompt(), QString("Typed, then the file went."));
        }
        press(keyH, superShift);
        clock.advance(1s);
        processEvents();
        EXPECT_FALSE(panel().isVisible());
        EXPECT_FALSE(QFileInfo::exists(file));
        if (c.toldInPanel) {
            EXPECT_NE(status().title, QString("Could not save helper")) << "told twice";
        } else {
            EXPECT_EQ(status().title, QString("Could not save helper"));
            EXPECT_EQ(status().detail, helperFileGoneMessage(file));
        }
        delegate->dismissStatusPanel(QStringLiteral("test"));
    }
    EXPECT_EQ(names(), (QStringList { "Fix:0" }));
    EXPECT_EQ(QDir(helpersFolder()).entryList(QDir::Files), QStringList { "fix.md" });
}

// A line another program appends to the prompt of the helper in the panel's editor stays in its
// file beside the name typed there, however the editor goes, whether the application has read the
// file by then or not (a change it has not read yet refuses any save until it is read). Nothing
// is told: nothing clashed.
TEST_F(HelpersPanelCommandsTest, AnotherProgramsLineStaysBesideWhatThePanelsEditorSaves)
{
    const struct {
        const char *way;
        std::chrono::milliseconds readFor; // time for the file to be read again first
        std::function<void()> close;
    } cases[] = {
        { "Escape, the file read", 600ms, [&] { panel().window().escapeHandler(); } },
        { "Escape, the file not read yet", 0ms, [&] { panel().window().escapeHandler(); } },
        { "its shortcut, the file read", 600ms, [&] { press(keyH, superShift); } },
        { "its shortcut, the file not read yet", 0ms, [&] { press(keyH, superShift); } },
        // Last: nothing runs after it.
        { "the quit, the file not read yet", 0ms, [&] { delegate->applicationWillTerminate(); } },
    };
    const QString file = helperFile(QStringLiteral("tr.md"));
    const auto inFile = [&] { return HelperMarkdownParser::parse(QString::fromUtf8(readFile(file)), "tr"); };
    const QUuid tr = named(QStringLiteral("Tr")).id;
    int typed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        if (panel().isVisible())
            press(keyH, superShift);
        HelperEditDraftSession *draft = openPanelEditor(tr);
        ASSERT_TRUE(draft);
        const QString name = QStringLiteral("Tr typed %1").arg(++typed);
        draft->setName(name + QLatin1Char(' '));
        const QString line = QStringLiteral("Appended elsewhere %1.").arg(typed);
        const QString prompt = inFile().prompt + u'\n' + line;
        const int before = clock.pendingTimers();
        {
            QFile in(file);
            ASSERT_TRUE(in.open(QIODevice::Append));
            in.write(line.toUtf8() + "\n");
        }
        ASSERT_TRUE(waitForFileEvent(before));
        clock.advance(c.readFor);
        processEvents();

        c.close();
        clock.advance(1s);
        processEvents();
        const Helper stored = inFile();
        EXPECT_EQ(stored.name.toStdString(), name.toStdString());
        EXPECT_EQ(stored.prompt.toStdString(), prompt.toStdString());
        EXPECT_NE(status().phase, StatusPanelPhase::error) << status().title.toStdString();
    }
    EXPECT_EQ(QDir(helpersFolder()).entryList(QDir::Files), QStringList({ "fix.md", "sum.md", "tr.md" }));
}

// The line the person changed in the panel's editor was changed by another program too, which
// also changed a line further on: the person's line is written beside the other program's other
// line, the other program's prompt is kept beside the helper, and the person is told where: in
// the editor, which stays on the saved helper, when Escape leaves it (a second Escape then saves
// nothing); in the status when the panel closes.
TEST_F(HelpersPanelCommandsTest, ALineChangedInThePanelsEditorAndElsewhereIsThePersonsWithTheOtherKeptAndTold)
{
    const struct {
        const char *way;
        std::chrono::milliseconds readFor;
        std::function<void()> close;
        bool toldInEditor;
        QString kept;
    } cases[] = {
        { "Escape", 600ms, [&] { panel().window().escapeHandler(); }, true, "tr.other-version.txt" },
        { "its shortcut, the file not read yet", 0ms, [&] { press(keyH, superShift); }, false,
            "tr.other-version-2.txt" },
    };
    const QString file = helperFile(QStringLiteral("tr.md"));
    const QByteArray header = "---\nname: Tr\nsource: selectedText\norder: 2\n---\n";
    const QUuid tr = named(QStringLiteral("Tr")).id;
    // Another program's edit of the file, read once the quiet time after a save of ours is over.
    const auto writeElsewhere = [&](const QString &prompt, std::chrono::milliseconds readFor) {
        const int before = clock.pendingTimers();
        editOutside(file, header + prompt.toUtf8() + "\n");
        ASSERT_TRUE(waitForFileEvent(before));
        clock.advance(readFor);
        processEvents();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        clock.advance(3s);
        ASSERT_NO_FATAL_FAILURE(writeElsewhere(QStringLiteral("Translate.\nKeep the names.\nBe brief."), 600ms));
        ASSERT_EQ(named(QStringLiteral("Tr")).prompt, QString("Translate.\nKeep the names.\nBe brief."));
        HelperEditDraftSession *draft = openPanelEditor(tr);
        ASSERT_TRUE(draft);
        draft->setPrompt(QStringLiteral("Translate into French.\nKeep the names.\nBe brief.\n"));
        ASSERT_NO_FATAL_FAILURE(
            writeElsewhere(QStringLiteral("Translate into German.\nKeep the names.\nBe very brief."), c.readFor));

        c.close();
        clock.advance(1s);
        processEvents();
        const QString kept = helperFile(c.kept);
        EXPECT_EQ(readFile(file).toStdString(),
            (header + "Translate into French.\nKeep the names.\nBe very brief.\n").toStdString());
        EXPECT_EQ(readFile(kept), "Translate into German.\nKeep the names.\nBe very brief.\n");
        const QString title = QStringLiteral("Another program changed the same lines of this prompt");
        if (c.toldInEditor) {
            const HelpersPanelModel &shown = panel().model();
            EXPECT_EQ(shown.mode(), HelpersPanelMode::edit(tr)) << "the editor left without telling";
            EXPECT_EQ(shown.editNoticeTitle().toStdString(), title.toStdString());
            EXPECT_TRUE(shown.editNoticeDetail().contains(kept)) << shown.editNoticeDetail().toStdString();
            ASSERT_NE(shown.editDraftObject(), nullptr);
            EXPECT_EQ(shown.editDraftObject()->prompt().toStdString(),
                "Translate into French.\nKeep the names.\nBe very brief.")
                << "the editor does not show what was saved";
            const QByteArray saved = readFile(file);
            panel().window().escapeHandler();
            clock.advance(1s);
            processEvents();
            EXPECT_TRUE(shown.mode().isList());
            EXPECT_EQ(readFile(file), saved);
            press(keyH, superShift);
        } else {
            EXPECT_FALSE(panel().isVisible());
            EXPECT_EQ(status().title.toStdString(), title.toStdString());
            EXPECT_TRUE(status().detail.contains(kept)) << status().detail.toStdString();
        }
        delegate->dismissStatusPanel(QStringLiteral("test"));
    }
    EXPECT_EQ(names(), (QStringList { "Fix:0", "Sum:1", "Tr:2" })) << "a kept version was read as a helper";
}

// Another program writes settings.json in place and is half way through it when the person, with a
// name typed in the panel's editor, closes the panel with its shortcut or quits. The name waits for
// the file and goes into the helper's file once settings.json reads, beside the other program's
// write; the quit waits for it, as long as the running app would. Nothing went wrong, so nothing
// is said, and the list shows the name at once.
TEST_F(HelpersPanelCommandsTest, ANameTypedInThePanelsEditorWhileAnotherProgramIsHalfWayThroughTheSettingsFileIsSaved)
{
    const QUuid tr = named(QStringLiteral("Tr")).id;
    const struct {
        const char *way;
        bool quit;
        int dismissAfter; // what the other program writes
    } cases[] = {
        { "its own shortcut", false, 8 },
        // Last: nothing runs after the quit.
        { "the quit", true, 9 },
    };
    int typed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        clock.advance(3s);
        HelperEditDraftSession *draft = openPanelEditor(tr);
        ASSERT_TRUE(draft);
        const QString name = QStringLiteral("Tr typed %1").arg(++typed);
        draft->setName(name);
        const QByteArray finished = theirSettings(c.dismissAfter);
        ASSERT_TRUE(writeSettingsHalfWay(finished));

        if (c.quit) {
            quitWhileSettingsAreFinishedAtPause(finished, 1);
        } else {
            press(keyH, superShift);
            EXPECT_FALSE(panel().isVisible());
            EXPECT_FALSE(readFile(helperFile(QStringLiteral("tr.md"))).contains(name.toUtf8()));
            const auto listed = std::find_if(panel().model().helpers().cbegin(), panel().model().helpers().cend(),
                [&](const Helper &helper) { return helper.id == tr; });
            ASSERT_NE(listed, panel().model().helpers().cend());
            EXPECT_EQ(listed->name.toStdString(), name.toStdString());
            ASSERT_TRUE(finishSettingsAfterAPause(finished));
            clock.advance(3s);
            EXPECT_EQ(named(name).prompt.toStdString(), "Translate.");
            EXPECT_NE(status().phase, StatusPanelPhase::error) << status().title.toStdString();
        }
        EXPECT_TRUE(readFile(helperFile(QStringLiteral("tr.md"))).contains("name: " + name.toUtf8() + "\n"))
            << readFile(helperFile(QStringLiteral("tr.md"))).toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(readFile(settingsFile()))
                      .object()
                      .value(QStringLiteral("statusAutoDismissSeconds"))
                      .toInt(),
            c.dismissAfter)
            << readFile(settingsFile()).toStdString();
    }
}

// While another program is half way through writing settings.json, the panel's editor saves Tr
// with a new name, which waits; the editor then stays on the helper as it will be stored (as after
// a save with a notice) and saves it again, the name taken back or typed on. Once the file reads,
// Tr's file holds the name the editor showed last.
TEST_F(HelpersPanelCommandsTest, AnEditOfAHelperWhoseLastEditWaitsForTheSettingsFileIsMadeOnTopOfIt)
{
    const QUuid tr = named(QStringLiteral("Tr")).id;
    const struct {
        const char *name;
        QString then;
    } cases[] = {
        { "taken back", QStringLiteral("Tr") },
        { "typed on", QStringLiteral("Tr typed on") },
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(3s);
        const QByteArray finished = theirSettings(7 + ++round);
        ASSERT_TRUE(writeSettingsHalfWay(finished));
        Helper shown = *delegate->helperWithID(tr);
        for (const QString &name : { QStringLiteral("Tr typed %1").arg(round), c.then }) {
            Helper draft = shown;
            draft.name = name;
            const HelperDraftSave saved = delegate->saveHelperDraft(shown, draft);
            ASSERT_FALSE(saved.problem) << saved.problem->detail().toStdString();
            ASSERT_TRUE(saved.stored);
            EXPECT_EQ(saved.stored->name.toStdString(), name.toStdString());
            shown = *saved.stored;
        }
        ASSERT_TRUE(finishSettingsAfterAPause(finished));
        clock.advance(3s);
        EXPECT_TRUE(readFile(helperFile(QStringLiteral("tr.md"))).contains("name: " + c.then.toUtf8() + "\n"))
            << readFile(helperFile(QStringLiteral("tr.md"))).toStdString();
        EXPECT_EQ(delegate->helperWithID(tr)->name.toStdString(), c.then.toStdString());
        EXPECT_EQ(QJsonDocument::fromJson(readFile(settingsFile()))
                      .object()
                      .value(QStringLiteral("statusAutoDismissSeconds"))
                      .toInt(),
            7 + round);
    }
}

} // namespace quillmot::test
