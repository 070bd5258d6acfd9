// The "Edit Helper" window as the application opens, wires and closes it: one opening at a time,
// the helpers panel hidden while it shows and brought back after it, and the saves of the Ask and
// Screenshot settings that only this window makes.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "model/ConfigChanges.h"
#include "model/ConfigLoader.h"
#include "model/HelperEditDraftSession.h"
#include "model/HelperFileChangedError.h"
#include "model/HelperMarkdownParser.h"
#include "model/HelperPromptOtherVersion.h"
#include "panels/HelpersPanelController.h"
#include "windows/HelperEdit/HelperEditFormRules.h"
#include "windows/HelperEdit/HelperEditWindowController.h"

#include <QFileInfo>
#include <QTimer>

using namespace std::chrono_literals;

namespace quillmot {

namespace {

// The opening's id as the log lines name it.
QString helperEditLogID(const QUuid &sessionID)
{
    return idText(sessionID).left(8);
}

QString durationText(qint64 startedAtMs, qint64 nowMs)
{
    return QString::asprintf("%.1f", double(nowMs - startedAtMs));
}

} // namespace

QString AppDelegate::helperEditTargetLogValue(const HelperEditTarget &target)
{
    switch (target.kind()) {
    case HelperEditTarget::Kind::custom: {
        const Helper &helper = std::get<HelperEditTarget::Custom>(target.value).helper;
        return QStringLiteral("custom:") + idText(helper.id).left(8) + QLatin1Char(':') + helper.name;
    }
    case HelperEditTarget::Kind::ask:
        return QStringLiteral("ask");
    case HelperEditTarget::Kind::capture:
        return QStringLiteral("capture");
    }
    return QStringLiteral("ask");
}

HelperEditTarget AppDelegate::askHelperEditTarget() const
{
    // Only a shortcut that could be registered is offered for editing; another one reads as none.
    const WindowHotkey &hotkey = shell.config.windowHotkeys.ask;
    const bool usable = hotkey.enabled && hotkey.key && !hotkey.key->isEmpty() && !hotkey.modifiers.isEmpty();
    return HelperEditTarget::ask(shell.config.windowActions.ask, usable ? std::optional(hotkey) : std::nullopt);
}

void AppDelegate::bringApplicationForward(std::optional<std::chrono::milliseconds> suppressHideFor)
{
    if (suppressHideFor)
        panels.suppressHelpersPanelExternalActivationHideUntil = clock().now().addMSecs(suppressHideFor->count());
    if (activation().policy() != ActivationPolicy::regular)
        activation().setPolicy(ActivationPolicy::regular);
    activation().activateIgnoringOtherApps();
}

void AppDelegate::openHelperEditWindow(const HelperEditTarget &target, bool returnToHelpersPanel)
{
    const QUuid sessionID = QUuid::createUuid();
    const QString logID = helperEditLogID(sessionID);
    const auto panelVisible
        = [this] { return panels.helpersPanelController && panels.helpersPanelController->isVisible(); };
    DebugLogger::log(QStringLiteral("helper edit open request: session=") + logID + QStringLiteral(", target=")
        + helperEditTargetLogValue(target) + QStringLiteral(", explicitReturn=") + boolText(returnToHelpersPanel)
        + QStringLiteral(", panelVisibleBefore=") + boolText(panelVisible()) + QStringLiteral(", editVisibleBefore=")
        + boolText(windows.helperEdit && windows.helperEdit->isWindowVisible()) + QStringLiteral(", policy=")
        + toString(activation().policy()));
    windows.helperEditSessionID = sessionID;
    bringApplicationForward(std::nullopt);

    // The older window's close finds a newer opening and leaves everything to this one.
    if (std::unique_ptr<HelperEditWindowController> older = std::move(windows.helperEdit)) {
        older->closeWindow();
        retireHelperEditWindowController(std::move(older));
    }

    const bool inferredReturn = panelVisible();
    const bool shouldReturn = returnToHelpersPanel || inferredReturn;
    DebugLogger::log(QStringLiteral("helper edit return decision: session=") + logID
        + QStringLiteral(", explicitReturn=") + boolText(returnToHelpersPanel) + QStringLiteral(", inferredReturn=")
        + boolText(inferredReturn) + QStringLiteral(", shouldReturn=") + boolText(shouldReturn));
    if (shouldReturn) {
        DebugLogger::log(QStringLiteral("helper edit opening: hiding helpers panel session=") + logID);
        // Only the panel goes: its remembered visibility stays. What it read is no run's while it is
        // gone (a shortcut meanwhile reads its own), and it reads again when it comes back.
        if (panels.helpersPanelController)
            panels.helpersPanelController->hide();
    }

    windows.helperEdit = makeHelperEditWindowController(target, sessionID, logID, shouldReturn);
    windows.helperEdit->showWindow();
    presentAppWindow(windows.helperEdit->window(), false);
    DebugLogger::log(QStringLiteral("helper edit shown: session=") + logID + QStringLiteral(", windowVisible=")
        + boolText(windows.helperEdit && windows.helperEdit->isWindowVisible()) + QStringLiteral(", isKey=")
        + boolText(windows.helperEdit && windows.helperEdit->isKeyWindow()) + QStringLiteral(", panelVisible=")
        + boolText(panelVisible()) + QStringLiteral(", policy=") + toString(activation().policy()));
}

std::unique_ptr<HelperEditWindowController> AppDelegate::makeHelperEditWindowController(const HelperEditTarget &target,
    const QUuid &sessionID, const QString &sessionLogID, bool shouldReturnToHelpersPanel)
{
    // Every callback holds the controller weakly: one that arrives as the process shuts down
    // does nothing, and a save then reports the refusal the editor expects.
    const std::weak_ptr<char> alive = m_alive;
    const auto gone = [] { return ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected); };
    HelperEditWindowController::Setup setup;
    setup.target = target;
    HelperEditFormModel::Callbacks &callbacks = setup.callbacks.form;
    // The window's own Delete: the save of what waited, which follows as the window closes, then
    // has nothing to write and nothing to tell.
    const auto deletedInWindow = std::make_shared<bool>(false);
    callbacks.onSaveHelper = [this, alive, gone, deletedInWindow](
                                 const Helper &lastSaved, const Helper &helper) -> std::optional<HelperSaveProblem> {
        if (!alive.lock())
            return HelperSaveProblem::shortcut(gone());
        return saveHelperFromEditWindow(lastSaved, helper, *deletedInWindow);
    };
    callbacks.onValidateHelperShortcut
        = [this, alive, gone](const Helper &helper) -> std::optional<ShortcutRecordingIssue> {
        if (!alive.lock())
            return gone();
        return validateEditedHelperShortcut(helper);
    };
    callbacks.onDeleteHelper = [this, alive, deletedInWindow](const QUuid &id) {
        if (!alive.lock())
            return;
        *deletedInWindow = true;
        deleteHelperFromPanel(id);
    };
    callbacks.onSaveAsk = [this, alive](const AskWindowActionSettings &settings) {
        if (alive.lock())
            saveAskWindowActionSettings(settings);
    };
    callbacks.onSaveAskHotkey = [this, alive, gone](const WindowHotkey &hotkey) -> std::optional<HelperSaveProblem> {
        if (!alive.lock())
            return HelperSaveProblem::shortcut(gone());
        return saveAskWindowHotkey(hotkey);
    };
    callbacks.onSaveCapture = [this, alive](const CaptureWindowActionSettings &settings) {
        if (alive.lock())
            saveCaptureWindowActionSettings(settings);
    };
    callbacks.onRequestGeneratePrompt = [this, alive](std::function<void(const GeneratedPromptResult &)> apply) {
        if (alive.lock())
            openGeneratePromptPopup(std::move(apply));
    };
    callbacks.onBackToHelpers = [this, alive, sessionLogID] {
        if (alive.lock())
            closeHelperEditWindowAndShowHelpersPanel(sessionLogID);
    };
    setup.callbacks.onClose = [this, alive, sessionID, sessionLogID, shouldReturnToHelpersPanel] {
        if (alive.lock())
            handleHelperEditWindowClose(sessionID, sessionLogID, shouldReturnToHelpersPanel);
    };
    callbacks.onFlushRefused = [this, alive](const HelperSaveProblem &problem) {
        if (alive.lock())
            reportHelperEditFlushRefused(problem);
    };
    callbacks.keepOtherPromptVersion = [this, alive](const Helper &other) -> KeptPromptVersion {
        if (!alive.lock())
            return { std::nullopt, QStringLiteral("Quillmot is shutting down.") };
        return keepOtherPromptVersion(helperFilePath(other), other.prompt);
    };
    callbacks.beep = [this, alive] {
        if (alive.lock())
            beep();
    };
    setup.environment.clock = &clock();
    setup.environment.keyEventMonitor = m_services.keyEventMonitor;
    setup.environment.isAccessibilityTrusted = [this, alive] { return alive.lock() && isAccessibilityTrusted(); };
    setup.makeWindow
        = windows.makeHelperEditWindow ? windows.makeHelperEditWindow : &HelperEditWindowController::makeQuickWindow;
    return std::make_unique<HelperEditWindowController>(std::move(setup));
}

void AppDelegate::handleHelperEditWindowClose(const QUuid &sessionID, const QString &sessionLogID, bool shouldReturn)
{
    const bool panelVisible = panels.helpersPanelController && panels.helpersPanelController->isVisible();
    DebugLogger::log(QStringLiteral("helper edit close callback: session=") + sessionLogID
        + QStringLiteral(", currentSession=")
        + (windows.helperEditSessionID ? helperEditLogID(*windows.helperEditSessionID) : QStringLiteral("nil"))
        + QStringLiteral(", shouldReturn=") + boolText(shouldReturn) + QStringLiteral(", panelVisible=")
        + boolText(panelVisible) + QStringLiteral(", editVisible=")
        + boolText(windows.helperEdit && windows.helperEdit->isWindowVisible()));
    if (windows.helperEditSessionID != sessionID) {
        DebugLogger::log(QStringLiteral("helper edit close callback ignored: stale session=") + sessionLogID);
        return;
    }
    windows.helperEditSessionID.reset();
    // This runs inside the controller's own close: it goes once that has returned.
    retireHelperEditWindowController(std::move(windows.helperEdit));
    if (shouldReturn)
        returnToHelpersPanelAfterEditClose(sessionLogID);
}

void AppDelegate::retireHelperEditWindowController(std::unique_ptr<HelperEditWindowController> controller)
{
    if (!controller)
        return;
    windows.retiredHelperEdits.push_back(std::move(controller));
    QTimer::singleShot(0, this, [this] { windows.retiredHelperEdits.clear(); });
}

void AppDelegate::closeHelperEditWindowAndShowHelpersPanel(const QString &sessionLogID)
{
    bringApplicationForward(1400ms);
    DebugLogger::log(
        QStringLiteral("helper edit back to helpers: closing edit window and showing helpers panel session=")
        + sessionLogID);
    // The opening ends before the window closes, so its close is stale and its return never runs.
    std::unique_ptr<HelperEditWindowController> taken = std::move(windows.helperEdit);
    windows.helperEditSessionID.reset();
    if (taken) {
        taken->closeWindow();
        retireHelperEditWindowController(std::move(taken));
    }
    const std::weak_ptr<char> alive = m_alive;
    clock().schedule(0ms, [this, alive] {
        if (!alive.lock())
            return;
        bringApplicationForward(1400ms);
        showHelpersPanel();
        if (panels.helpersPanelController)
            panels.helpersPanelController->focusSearch(QStringLiteral("back-to-helpers"));
    });
}

void AppDelegate::returnToHelpersPanelAfterEditClose(const QString &sessionLogID)
{
    bringApplicationForward(1400ms);
    DebugLogger::log(QStringLiteral("helper edit return: showing helpers panel session=") + sessionLogID);
    showHelpersPanel();

    // Something may hide the panel again as the window goes (the window manager's activation
    // among them): two later looks show it again. They read the state of their own moment.
    const std::weak_ptr<char> alive = m_alive;
    const auto verify = [this, alive, sessionLogID](bool final) {
        if (!alive.lock())
            return;
        if (windows.helperEdit) {
            if (!final) {
                DebugLogger::log(
                    QStringLiteral("helper edit return verification skipped: another edit controller exists session=")
                    + sessionLogID);
            }
            return;
        }
        if (panels.helpersPanelController && panels.helpersPanelController->isVisible())
            return;
        bringApplicationForward(1400ms);
        DebugLogger::log((final ? QStringLiteral("helper edit return final verification: re-showing helpers panel "
                                                 "session=")
                                : QStringLiteral("helper edit return verification: re-showing helpers panel session="))
            + sessionLogID);
        showHelpersPanel();
    };
    clock().schedule(180ms, [verify] { verify(false); });
    clock().schedule(450ms, [verify] { verify(true); });
}

void AppDelegate::saveAskWindowActionSettings(const AskWindowActionSettings &settings)
{
    const AskWindowActionSettings kept = shell.config.windowActions.ask;
    AppConfig updated = shell.config;
    updated.windowActions.ask = settings;
    // The input mode and layout remembered are the Ask panel's to change, never this window's: its
    // copy of them dates from its opening and may be older than the panel's last choice.
    updated.windowActions.ask.lastInputMode = kept.lastInputMode;
    updated.windowActions.ask.lastCompactView = kept.lastCompactView;
    try {
        saveConfiguration(updated);
    } catch (const std::exception &error) {
        setErrorStatus(QStringLiteral("Could not save Ask AI"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
    // What the panels show of Ask is its name, symbol and accent; the rest is read when it runs.
    if (settings.name == kept.name && settings.symbolName == kept.symbolName && settings.accent == kept.accent) {
        DebugLogger::log(QStringLiteral("settings: refreshPanels skipped reason=askPromptOnlyChange"));
        return;
    }
    const qint64 startedAtMs = clock().elapsedMs();
    refreshPanels(true);
    DebugLogger::log(QStringLiteral("settings: refreshPanels durationMs=")
        + durationText(startedAtMs, clock().elapsedMs())
        + QStringLiteral(" reason=askWindowActionPresentationChanged"));
}

std::optional<HelperSaveProblem> AppDelegate::saveAskWindowHotkey(const WindowHotkey &hotkey)
{
    AppConfig updated = shell.config;
    updated.windowHotkeys.ask = hotkey;
    if (const std::optional<ShortcutRecordingIssue> issue = shortcutIssue(updated, std::nullopt, std::nullopt)) {
        setErrorStatus(issue->title(), issue->detail(), StatusPanelTerminalAction::dismiss(), false);
        return HelperSaveProblem::shortcut(*issue);
    }
    try {
        saveConfiguration(updated);
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        setErrorStatus(QStringLiteral("Could not save Ask AI hotkey"), description,
            StatusPanelTerminalAction::openActivityLog(), true);
        // A shortcut the settings refuse is the recorder's to show; a file that could not be
        // written is not a refused shortcut.
        if (const std::optional<ShortcutRecordingIssue> issue = ShortcutRecordingIssue::fromError(error, std::nullopt))
            return HelperSaveProblem::shortcut(*issue);
        return HelperSaveProblem::saveFailed(description);
    }
    return std::nullopt;
}

void AppDelegate::saveCaptureWindowActionSettings(const CaptureWindowActionSettings &settings)
{
    AppConfig updated = shell.config;
    updated.windowActions.capture = settings;
    try {
        saveConfiguration(updated);
    } catch (const std::exception &error) {
        setErrorStatus(QStringLiteral("Could not save Screenshot"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
    }
}

std::optional<HelperSaveProblem> AppDelegate::saveHelperFromEditWindow(
    const Helper &lastSaved, const Helper &helper, bool deletedInWindow)
{
    if (helperWithID(helper.id))
        return saveEditedHelper(lastSaved, helper);
    if (deletedInWindow) {
        DebugLogger::log(
            QStringLiteral("helper edit save skipped reason=deletedInWindow helperID=") + idText(helper.id));
        return std::nullopt;
    }
    // Its file was deleted or moved and the files were read again without it: a write now would
    // make the file anew, which the person did not ask for.
    const QString file = helperFilePath(helper);
    DebugLogger::log(QStringLiteral("helper edit save refused reason=helperFileGone helperID=%1 file=%2")
                         .arg(idText(helper.id), file));
    return HelperSaveProblem::saveFailed(helperFileGoneMessage(file));
}

HelperDraftSave AppDelegate::saveHelperDraft(const Helper &baseline, const Helper &draft)
{
    // Compared as the file gives them back: a blank typed last, or a line break, is no change.
    const Helper began = HelperMarkdownParser::readBack(baseline);
    const Helper typed = HelperMarkdownParser::readBack(draft);
    // A helper file changed elsewhere since it was last read refuses the save before anything is
    // written. It is read at once, as the reload on its way would read it, and the change goes
    // onto what it holds: the editor may be going, with no later moment to save in. Once only: a
    // file changed yet again is told.
    for (bool mayReadAgain = true;; mayReadAgain = false) {
        const std::optional<Helper> current = helperWithID(draft.id);
        if (!current)
            return { saveHelperFromEditWindow(baseline, draft, false), std::nullopt, std::nullopt };
        bool promptLinesClashed = false;
        const Helper merged = configchanges::applied(began, typed, *current, promptLinesClashed);
        bool waits = false;
        // The editor began from `began`: a save that waits keeps what differs from it, so an edit
        // of a helper whose last edit still waits goes on top of that one.
        const std::optional<HelperSaveProblem> problem = saveEditedHelper(began, merged, &waits);
        if (problem && problem->isFileChangedOnDisk() && mayReadAgain) {
            DebugLogger::log(
                QStringLiteral("helper draft save reads the changed files first helperID=") + idText(draft.id));
            try {
                // A settings file caught half written is left to the reload on its way, which
                // reads it again after a settle: never set aside from here.
                reloadConfiguration(InvalidSettingsFile::leaveForAReread);
            } catch (const std::exception &error) {
                // The reload on its way reads them once more and reports it.
                shell.configFilesOnDisk.reset();
                DebugLogger::log(error, QStringLiteral("helper draft save: reading the changed files failed"));
            }
            continue;
        }
        if (problem)
            return { problem, std::nullopt, std::nullopt };
        HelperDraftSave saved;
        // A save waiting for the settings file to read is made then: meanwhile the editor and the
        // list have the helper as it will be stored.
        saved.stored = waits ? std::optional(HelperMarkdownParser::readBack(merged)) : helperWithID(draft.id);
        if (promptLinesClashed) {
            // Only now that the person's lines are written over theirs is the other version
            // kept: a refused save leaves it in the file.
            const KeptPromptVersion kept = keepOtherPromptVersion(helperFilePath(*current), current->prompt);
            if (kept.path)
                DebugLogger::log(QStringLiteral("helper draft save: prompt lines clashed helperID=%1 otherVersion=%2")
                                     .arg(idText(draft.id), *kept.path));
            else
                DebugLogger::logError(kept.failure,
                    QStringLiteral("helper draft save: prompt lines clashed, other version not kept helperID=")
                        + idText(draft.id));
            saved.notice = HelperEditNotice { promptClashNoticeTitle(), promptClashNoticeDetail(kept) };
        }
        return saved;
    }
}

void AppDelegate::reportHelperEditNotice(const HelperEditNotice &notice)
{
    // The editor that would have shown it is gone.
    DebugLogger::log(
        QStringLiteral("helper edit notice: title=") + notice.title + QStringLiteral(" detail=") + notice.detail);
    presentStatus(StatusPresenter::warning(notice.title, notice.detail));
}

QString AppDelegate::helperFilePath(const Helper &helper) const
{
    const QString file = helper.storageFileName.value_or(helper.name + QStringLiteral(".md"));
    if (!shell.configURL)
        return file;
    return ConfigLoader::resolveHelpersDirectoryURL(shell.config, QFileInfo(*shell.configURL).absolutePath())
        + QLatin1Char('/') + file;
}

void AppDelegate::reportHelperEditFlushRefused(const HelperSaveProblem &problem)
{
    // The form that would have shown it is gone with its window.
    DebugLogger::log(QStringLiteral("helper edit flush refused: title=") + problem.title() + QStringLiteral(" detail=")
        + problem.detail());
    if (problem.isShortcutIssue()) {
        setErrorStatus(
            QStringLiteral("Could not save helper"), problem.title(), StatusPanelTerminalAction::dismiss(), false);
        return;
    }
    setErrorStatus(
        QStringLiteral("Could not save helper"), problem.detail(), StatusPanelTerminalAction::openActivityLog(), true);
}

} // namespace quillmot
