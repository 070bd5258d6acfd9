// The "Edit Helper" window as the controller opens and closes it: one opening at a time, the
// helpers panel hidden while it shows and brought back after it (at once on "Back to all
// helpers", and checked twice more after an ordinary close), and the saves of the Ask and
// Screenshot settings that only this window makes.
#include "app/ControllerFixture.h"

#include "model/HelperFileChangedError.h"
#include "panels/HelpersPanelController.h"
#include "panels/StatusPanelController.h"
#include "windows/HelperEdit/HelperEditFormModel.h"
#include "windows/WindowControllers.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

class HelperEditRoutingTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        keyStore->key = QStringLiteral("sk-test");
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        writeFile(helpersFolder() + QStringLiteral("/fix.md"),
            "---\nname: Fix\nsource: selectedText\norder: 0\npressHotkey: command + shift + g\n---\nFix it.\n");
        writeFile(helpersFolder() + QStringLiteral("/sum.md"),
            "---\nname: Sum\nsource: selectedText\norder: 1\n---\nSum it up.\n");
        make();
        // Every edit window gets a record of its own, so an older one is still told apart.
        delegate->windows.makeHelperEditWindow = [this](HelperEditFormModel &) {
            editWindows << std::make_shared<FakeAppWindow::Record>();
            return std::make_unique<FakeAppWindow>(clock, editWindows.last());
        };
        launch();
        clock.advance(5s);
        processEvents();
    }

    Helper named(const QString &name) const
    {
        const auto found = std::find_if(delegate->shell.helpers.cbegin(), delegate->shell.helpers.cend(),
            [&](const Helper &helper) { return helper.name == name; });
        return found == delegate->shell.helpers.cend() ? Helper() : *found;
    }

    // Edit Helper opened on the helper as it is stored now, once the quiet time after the last
    // save is over.
    void openStoredHelperForEditing(const QUuid &id)
    {
        clock.advance(3s);
        const auto helper = delegate->helperWithID(id);
        ASSERT_TRUE(helper);
        delegate->openHelperEditWindow(HelperEditTarget::custom(*helper), false);
    }

    bool panelVisible() const
    {
        return delegate->panels.helpersPanelController && delegate->panels.helpersPanelController->isVisible();
    }
    void showPanel()
    {
        // The panel shows once the selection in front has been read, as from its shortcut.
        delegate->showAllHelpers();
        ASSERT_TRUE(waitUntil([&] {
            processEvents();
            return panelVisible();
        }));
    }
    void hidePanel() { delegate->panels.helpersPanelController->hide(); }
    // Lets the panel's show, which reads the selection in front first, run to its end.
    bool settle(std::chrono::milliseconds by = 0ms)
    {
        clock.advance(by);
        return waitUntil([&] {
            processEvents();
            return panelVisible();
        });
    }

    // The current opening's id as the log lines name it.
    QString sessionLogID() const
    {
        return delegate->windows.helperEditSessionID
            ? delegate->windows.helperEditSessionID->toString(QUuid::WithoutBraces).toUpper().left(8)
            : QString();
    }
    HelperEditWindowController *editWindow() const { return delegate->windows.helperEdit.get(); }

    StatusPanelState status() const { return delegate->panels.statusPanelController->state(); }
    QJsonObject storedSettings() const { return QJsonDocument::fromJson(readFile(settingsFile())).object(); }
    // settings.json cannot be replaced while a folder stands in its place.
    void makeSettingsUnwritable()
    {
        ASSERT_TRUE(QFile::remove(settingsFile()));
        ASSERT_TRUE(QDir().mkpath(settingsFile()));
    }

    QList<std::shared_ptr<FakeAppWindow::Record>> editWindows;
};

} // namespace

TEST_F(HelperEditRoutingTest, AHelperRowsEditOpensTheWindowForItAndItsCloseBringsThePanelBack)
{
    showPanel();
    const Helper fix = named(QStringLiteral("Fix"));
    delegate->panels.helpersPanelController->model().editRow(fix.id.toString());

    ASSERT_TRUE(editWindow());
    EXPECT_EQ(editWindow()->target(), HelperEditTarget::custom(fix));
    ASSERT_EQ(editWindows.size(), 1);
    EXPECT_TRUE(editWindows[0]->visible);
    EXPECT_FALSE(panelVisible()) << "the panel makes way for the window";
    EXPECT_TRUE(delegate->panels.helpersPanelController->model().mode().isList()) << "not edited in the panel";
    const QString session = sessionLogID();
    EXPECT_TRUE(log().contains(QStringLiteral("helper edit open request: session=%1, target=custom:%2:Fix, "
                                              "explicitReturn=true, panelVisibleBefore=true, editVisibleBefore=false")
                                   .arg(session, fix.id.toString(QUuid::WithoutBraces).toUpper().left(8))));
    EXPECT_TRUE(log().contains(QStringLiteral("helper edit opening: hiding helpers panel session=") + session));

    editWindow()->closeWindow();
    EXPECT_FALSE(editWindow());
    EXPECT_FALSE(delegate->windows.helperEditSessionID);
    EXPECT_TRUE(log().contains(QStringLiteral("helper edit return: showing helpers panel session=") + session));
    ASSERT_TRUE(settle());

    // Something hides the panel as the window goes: the checks at 0.18 s and 0.45 s show it again.
    hidePanel();
    ASSERT_TRUE(settle(180ms));
    EXPECT_EQ(
        logCount(QStringLiteral("helper edit return verification: re-showing helpers panel session=") + session), 1);
    hidePanel();
    ASSERT_TRUE(settle(270ms));
    EXPECT_EQ(
        logCount(QStringLiteral("helper edit return final verification: re-showing helpers panel session=") + session),
        1);
}

TEST_F(HelperEditRoutingTest, ThePanelComesBackWhenAskedOrWhenItWasVisibleAtTheOpening)
{
    const struct {
        const char *name;
        bool explicitReturn;
        bool panelVisibleBefore;
        bool returns;
    } cases[] = {
        { "neither", false, false, false },
        { "inferred from the visible panel", false, true, true },
        { "asked while it was hidden", true, false, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.panelVisibleBefore)
            showPanel();
        delegate->openHelperEditWindow(HelperEditTarget::capture(CaptureWindowActionSettings()), c.explicitReturn);
        ASSERT_TRUE(editWindow());
        EXPECT_FALSE(panelVisible());
        const QString session = sessionLogID();
        EXPECT_TRUE(log().contains(
            QStringLiteral("helper edit return decision: session=%1, explicitReturn=%2, "
                           "inferredReturn=%3, shouldReturn=%4\n")
                .arg(session, boolText(c.explicitReturn), boolText(c.panelVisibleBefore), boolText(c.returns))));

        editWindow()->closeWindow();
        clock.advance(500ms);
        processEvents();
        EXPECT_EQ(
            log().contains(QStringLiteral("helper edit return: showing helpers panel session=") + session), c.returns);
        if (c.returns)
            EXPECT_TRUE(settle());
        else
            EXPECT_FALSE(panelVisible());
        if (panelVisible())
            hidePanel();
    }
}

TEST_F(HelperEditRoutingTest, ASecondOpeningClosesTheFirstWhoseCloseIsThenStale)
{
    showPanel();
    delegate->openHelperEditWindow(HelperEditTarget::custom(named(QStringLiteral("Fix"))), true);
    const QString first = sessionLogID();
    delegate->openHelperEditWindow(HelperEditTarget::custom(named(QStringLiteral("Sum"))), false);
    const QString second = sessionLogID();

    ASSERT_NE(first, second);
    ASSERT_EQ(editWindows.size(), 2);
    EXPECT_FALSE(editWindows[0]->visible);
    EXPECT_TRUE(editWindows[1]->visible);
    EXPECT_TRUE(log().contains(QStringLiteral("helper edit close callback ignored: stale session=") + first));
    EXPECT_FALSE(log().contains(QStringLiteral("helper edit return: showing helpers panel session=") + first));
    ASSERT_TRUE(editWindow());
    EXPECT_EQ(editWindow()->target(), HelperEditTarget::custom(named(QStringLiteral("Sum"))));
    clock.advance(500ms);
    processEvents();
    EXPECT_FALSE(panelVisible()) << "the first window's return is dropped with it";
}

TEST_F(HelperEditRoutingTest, BackToHelpersShowsThePanelWithItsSearchAndNeverRunsTheLaterChecks)
{
    showPanel();
    delegate->openHelperEditWindow(HelperEditTarget::custom(named(QStringLiteral("Fix"))), true);
    const QString session = sessionLogID();

    editWindow()->model()->backToHelpers();
    EXPECT_FALSE(editWindow());
    EXPECT_FALSE(editWindows.last()->visible);
    EXPECT_FALSE(delegate->windows.helperEditSessionID);
    EXPECT_TRUE(log().contains(QStringLiteral("helper edit close callback ignored: stale session=") + session));
    ASSERT_TRUE(settle(0ms));
    EXPECT_TRUE(log().contains(QStringLiteral("reason=back-to-helpers")));

    hidePanel();
    clock.advance(1s);
    processEvents();
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(log().contains(QStringLiteral("helper edit return: ")));
    EXPECT_FALSE(log().contains(QStringLiteral("verification: re-showing helpers panel")));
}

TEST_F(HelperEditRoutingTest, TheAskPanelsEditOpensTheAskSettingsWithAUsableShortcutOnly)
{
    const struct {
        const char *name;
        WindowHotkey hotkey;
        std::optional<WindowHotkey> offered;
    } cases[] = {
        { "usable", WindowHotkey(QStringLiteral("a"), { HotkeyModifier::command, HotkeyModifier::shift }, true),
            WindowHotkey(QStringLiteral("a"), { HotkeyModifier::command, HotkeyModifier::shift }, true) },
        { "disabled", WindowHotkey(QStringLiteral("a"), { HotkeyModifier::command, HotkeyModifier::shift }, false),
            std::nullopt },
        { "without a modifier", WindowHotkey(QStringLiteral("a"), {}, true), std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config = delegate->shell.config;
        config.windowHotkeys.ask = c.hotkey;
        delegate->shell.config = config;
        delegate->openActiveAskHelperEditorFromAskPanel();
        ASSERT_TRUE(editWindow());
        EXPECT_EQ(editWindow()->target(), HelperEditTarget::ask(config.windowActions.ask, c.offered));
    }
}

TEST_F(HelperEditRoutingTest, AskSettingsRefreshThePanelsOnlyWhenWhatTheyShowChanged)
{
    const struct {
        const char *name;
        std::function<void(AskWindowActionSettings &)> change;
        QString line;
    } cases[] = {
        { "prompt", [](AskWindowActionSettings &s) { s.baselinePrompt = QStringLiteral("Answer briefly."); },
            QStringLiteral("settings: refreshPanels skipped reason=askPromptOnlyChange") },
        { "name", [](AskWindowActionSettings &s) { s.name = QStringLiteral("Ask Me"); },
            QStringLiteral(" reason=askWindowActionPresentationChanged") },
        { "accent", [](AskWindowActionSettings &s) { s.accent = Helper::Accent::sage; },
            QStringLiteral(" reason=askWindowActionPresentationChanged") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AskWindowActionSettings settings = delegate->shell.config.windowActions.ask;
        c.change(settings);
        const int before = logCount(c.line);
        delegate->saveAskWindowActionSettings(settings);
        EXPECT_EQ(delegate->shell.config.windowActions.ask, settings);
        EXPECT_EQ(logCount(c.line), before + 1);
    }
    EXPECT_EQ(storedSettings().value("singletons").toObject().value("ask").toObject().value("name").toString(),
        QString("Ask Me"));
}

// The window's copy of the Ask settings is taken when it opens; the panel may change its remembered
// mode and layout meanwhile, and a later save of the prompt leaves them as the panel left them.
TEST_F(HelperEditRoutingTest, AnAskSaveKeepsTheModeAndLayoutThePanelChoseAfterTheWindowOpened)
{
    AskWindowActionSettings windowCopy = delegate->shell.config.windowActions.ask;
    windowCopy.lastInputMode = RuntimeInputMode::voice;
    windowCopy.lastCompactView = false;
    delegate->saveAskWindowActionSettings(windowCopy);

    AppConfig chosenInThePanel = delegate->shell.config;
    chosenInThePanel.windowActions.ask.lastInputMode = RuntimeInputMode::keyboard;
    chosenInThePanel.windowActions.ask.lastCompactView = true;
    delegate->saveConfiguration(chosenInThePanel);

    windowCopy.baselinePrompt = QStringLiteral("Answer briefly.");
    delegate->saveAskWindowActionSettings(windowCopy);

    const AskWindowActionSettings &now = delegate->shell.config.windowActions.ask;
    EXPECT_EQ(now.baselinePrompt, QStringLiteral("Answer briefly."));
    EXPECT_EQ(now.lastInputMode, RuntimeInputMode::keyboard);
    EXPECT_TRUE(now.lastCompactView);
    const QJsonObject stored = storedSettings().value("singletons").toObject().value("ask").toObject();
    EXPECT_EQ(stored.value("baselinePrompt").toString(), QStringLiteral("Answer briefly."));
    EXPECT_EQ(stored.value("lastCompactView").toBool(), true);
}

TEST_F(HelperEditRoutingTest, AnAskShortcutIsRefusedAsAShortcutAndAFailedWriteAsAFailedSave)
{
    const QByteArray stored = readFile(settingsFile());
    const WindowHotkey taken(QStringLiteral("g"), { HotkeyModifier::command, HotkeyModifier::shift }, true);
    EXPECT_EQ(delegate->saveAskWindowHotkey(taken),
        HelperSaveProblem::shortcut(ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("This shortcut"), "Fix")));
    EXPECT_EQ(status().title, QString("This shortcut is already used by Fix"));
    EXPECT_EQ(status().terminalAction, StatusPanelTerminalAction::dismiss());
    EXPECT_EQ(readFile(settingsFile()), stored);

    makeSettingsUnwritable();
    const WindowHotkey free(QStringLiteral("k"), { HotkeyModifier::command, HotkeyModifier::option }, true);
    const std::optional<HelperSaveProblem> problem = delegate->saveAskWindowHotkey(free);
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isShortcutIssue()) << "a disk that refused the write is not a refused shortcut";
    EXPECT_FALSE(problem->detail().isEmpty());
    EXPECT_EQ(status().title, QString("Could not save Ask AI hotkey"));
    EXPECT_EQ(status().detail, problem->detail());
    EXPECT_EQ(status().terminalAction, StatusPanelTerminalAction::openActivityLog());
    EXPECT_NE(delegate->shell.config.windowHotkeys.ask, free);
}

TEST_F(HelperEditRoutingTest, ASaveRefusedAsTheWindowClosedIsShownAsCouldNotSaveHelper)
{
    const struct {
        const char *name;
        HelperSaveProblem problem;
        QString detail;
        StatusPanelTerminalAction action;
    } cases[] = {
        { "shortcut",
            HelperSaveProblem::shortcut(
                ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Super+Shift+G"), "Fix")),
            QStringLiteral("Super+Shift+G is already used by Fix"), StatusPanelTerminalAction::dismiss() },
        { "write", HelperSaveProblem::saveFailed(QStringLiteral("The disk is full.")),
            QStringLiteral("The disk is full."), StatusPanelTerminalAction::openActivityLog() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate->reportHelperEditFlushRefused(c.problem);
        EXPECT_EQ(status().phase, StatusPanelPhase::error);
        EXPECT_EQ(status().title, QString("Could not save helper"));
        EXPECT_EQ(status().detail, c.detail);
        EXPECT_EQ(status().terminalAction, c.action);
        EXPECT_TRUE(log().contains(QStringLiteral("helper edit flush refused: title=") + c.problem.title()));
    }
}

TEST_F(HelperEditRoutingTest, AnEditWaitingAsTheWindowClosesIsSavedAndAWriteThatFailsThenIsShown)
{
    const Helper fix = named(QStringLiteral("Fix"));
    delegate->openHelperEditWindow(HelperEditTarget::custom(fix), false);
    editWindow()->model()->editPrompt(QStringLiteral("Fix the commas only."));
    clock.advance(100ms);
    editWindow()->closeWindow();
    EXPECT_FALSE(editWindow());
    EXPECT_EQ(named(QStringLiteral("Fix")).prompt, QString("Fix the commas only."));
    EXPECT_TRUE(readFile(helpersFolder() + QStringLiteral("/fix.md")).contains("Fix the commas only."));

    delegate->openHelperEditWindow(HelperEditTarget::custom(named(QStringLiteral("Fix"))), false);
    editWindow()->model()->editPrompt(QStringLiteral("Never saved."));
    makeSettingsUnwritable();
    editWindow()->closeWindow();
    processEvents(); // the closed window's controller is let go on the next turn
    EXPECT_FALSE(editWindow());
    EXPECT_EQ(status().title, QString("Could not save helper"));
    EXPECT_FALSE(status().detail.isEmpty());
    EXPECT_EQ(status().terminalAction, StatusPanelTerminalAction::openActivityLog());
    EXPECT_EQ(named(QStringLiteral("Fix")).prompt, QString("Fix the commas only."));
    EXPECT_TRUE(delegate->windows.retiredHelperEdits.empty());
}

// Another program deletes the helper's file while its window is open: what the person types next
// is not saved, the window says why, naming the file, and the file is not made again. Before the
// files are read again the write finds the file gone; after, the helper is gone from the
// configuration. The close then tells it once more. The window's own Delete, with an edit
// waiting, is no problem at all.
TEST_F(HelperEditRoutingTest, AHelperFileDeletedElsewhereIsToldInTheWindowAndNotMadeAgain)
{
    const QString fixFile = helpersFolder() + QStringLiteral("/fix.md");
    delegate->openHelperEditWindow(HelperEditTarget::custom(named(QStringLiteral("Fix"))), false);
    HelperEditFormModel *form = editWindow()->model();
    const int before = clock.pendingTimers();
    ASSERT_TRUE(QFile::remove(fixFile));
    ASSERT_TRUE(waitForFileEvent(before));

    const struct {
        const char *name;
        std::chrono::milliseconds readFor; // time for the files to be read again first
        QString typed;
    } cases[] = { { "before the reload", 0ms, QStringLiteral("Fix it.!") },
        { "after the reload", 600ms, QStringLiteral("Fix it.!?") } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(c.readFor);
        form->editPrompt(c.typed);
        clock.advance(HelperEditSaveMachine::saveDelay);
        ASSERT_TRUE(form->hasSaveProblem());
        EXPECT_EQ(form->saveProblemTitle(), QString("Could not save helper"));
        EXPECT_EQ(form->saveProblemDetail(), helperFileGoneMessage(fixFile));
        EXPECT_FALSE(QFileInfo::exists(fixFile));
    }
    EXPECT_TRUE(named(QStringLiteral("Fix")).name.isEmpty()) << "read again without it";
    EXPECT_TRUE(log().contains(QStringLiteral("helper edit save refused reason=helperFileGone helperID=")));

    editWindow()->closeWindow();
    processEvents();
    EXPECT_EQ(status().title, QString("Could not save helper"));
    EXPECT_EQ(status().detail, helperFileGoneMessage(fixFile));
    EXPECT_FALSE(QFileInfo::exists(fixFile));

    delegate->dismissStatusPanel(QStringLiteral("test"));
    delegate->openHelperEditWindow(HelperEditTarget::custom(named(QStringLiteral("Sum"))), false);
    editWindow()->model()->editPrompt(QStringLiteral("Sum it up briefly."));
    editWindow()->model()->deleteHelper();
    processEvents();
    EXPECT_FALSE(editWindow());
    EXPECT_FALSE(QFileInfo::exists(helpersFolder() + QStringLiteral("/sum.md")));
    EXPECT_FALSE(delegate->panels.statusPanelController->isVisible()) << status().title.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("helper edit save skipped reason=deletedInWindow helperID=")));
}

// Another program writes settings.json in place and is half way through it when the person closes
// Edit Helper with the helper's name changed, or quits with the window open and the change still
// waiting. The name waits for the file and goes into the helper's file once settings.json reads,
// beside the other program's write; the quit waits for it, as long as the running app would.
// Nothing went wrong, so nothing is said.
TEST_F(HelperEditRoutingTest, ANameChangedWhileAnotherProgramIsHalfWayThroughTheSettingsFileIsSavedOnceItReads)
{
    const QString fixFile = helpersFolder() + QStringLiteral("/fix.md");
    const QUuid fix = named(QStringLiteral("Fix")).id;
    const struct {
        const char *name;
        bool quit;
        QString typed;
        int dismissAfter; // what the other program writes
    } cases[] = {
        { "the window closed", false, QStringLiteral("Fixer"), 8 },
        // Last: nothing runs after the quit.
        { "the app quits", true, QStringLiteral("Fixest"), 9 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openStoredHelperForEditing(fix));
        editWindow()->model()->editName(c.typed);
        clock.advance(100ms);
        const QByteArray finished = theirSettings(c.dismissAfter);
        ASSERT_TRUE(writeSettingsHalfWay(finished));

        if (c.quit) {
            quitWhileSettingsAreFinishedAtPause(finished, 1);
        } else {
            editWindow()->closeWindow();
            processEvents(); // the closed window's controller is let go on the next turn
            EXPECT_FALSE(editWindow());
            EXPECT_FALSE(readFile(fixFile).contains("name: " + c.typed.toUtf8() + "\n"));
            ASSERT_TRUE(finishSettingsAfterAPause(finished));
            clock.advance(3s);
            EXPECT_EQ(delegate->helperWithID(fix)->name.toStdString(), c.typed.toStdString());
            EXPECT_FALSE(delegate->panels.statusPanelController && delegate->panels.statusPanelController->isVisible())
                << status().title.toStdString();
        }
        EXPECT_TRUE(readFile(fixFile).contains("name: " + c.typed.toUtf8() + "\n")) << readFile(fixFile).toStdString();
        EXPECT_TRUE(readFile(fixFile).contains("Fix it.")) << readFile(fixFile).toStdString();
        EXPECT_EQ(storedSettings().value(QStringLiteral("statusAutoDismissSeconds")).toInt(), c.dismissAfter);
    }
}

// While another program is half way through writing settings.json, the person changes Fix's name
// or prompt in Edit Helper, the change waits, and they change their mind before the file reads:
// the name or the line typed is taken back, or the name typed on. Once the file reads, Fix's file
// holds what the window shows, the other program's write beside it.
TEST_F(HelperEditRoutingTest, AChangeMadeWhileTheOneBeforeItWaitsForTheSettingsFileIsMadeOnTopOfIt)
{
    const QString fixFile = helpersFolder() + QStringLiteral("/fix.md");
    const QUuid fix = named(QStringLiteral("Fix")).id;
    const struct {
        const char *name;
        std::function<void(HelperEditFormModel &)> first;
        std::function<void(HelperEditFormModel &)> then;
        const char *stored; // Fix's name and prompt
    } cases[] = {
        { "a name taken back", [](HelperEditFormModel &form) { form.editName(QStringLiteral("Fix typed")); },
            [](HelperEditFormModel &form) { form.editName(QStringLiteral("Fix")); }, "Fix: Fix it." },
        { "a prompt line taken back",
            [](HelperEditFormModel &form) { form.editPrompt(QStringLiteral("Fix it.\nA line typed.")); },
            [](HelperEditFormModel &form) { form.editPrompt(QStringLiteral("Fix it.")); }, "Fix: Fix it." },
        { "a name typed on", [](HelperEditFormModel &form) { form.editName(QStringLiteral("Fix again")); },
            [](HelperEditFormModel &form) { form.editName(QStringLiteral("Fix again and on")); },
            "Fix again and on: Fix it." },
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openStoredHelperForEditing(fix));
        const QByteArray finished = theirSettings(7 + ++round);
        ASSERT_TRUE(writeSettingsHalfWay(finished));
        const QString waits = QStringLiteral(" waits for the settings file to be read (");
        const int waited = logCount(waits);
        c.first(*editWindow()->model());
        clock.advance(HelperEditSaveMachine::saveDelay);
        ASSERT_EQ(logCount(waits), waited + 1) << "the first change did not wait";
        c.then(*editWindow()->model());
        editWindow()->closeWindow(); // saves it at once
        processEvents();

        ASSERT_TRUE(finishSettingsAfterAPause(finished));
        clock.advance(3s);
        const Helper stored = *delegate->helperWithID(fix);
        EXPECT_EQ((stored.name + QStringLiteral(": ") + stored.prompt).toStdString(), c.stored)
            << readFile(fixFile).toStdString();
        EXPECT_EQ(storedSettings().value(QStringLiteral("statusAutoDismissSeconds")).toInt(), 7 + round);
    }
}

} // namespace quillmot::test
