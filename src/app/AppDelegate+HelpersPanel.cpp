// The helpers panel's wiring and the helper commands it and the edit window send: save an edited
// helper (or only check its shortcut), delete one, reorder them by dragging, and open one's editor.
#include "app/AppDelegate.h"

#include "app/AdaptiveColor.h"
#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "model/ConfigFileOperations.h"
#include "model/ConfigValidation.h"
#include "model/HelperEditDraftSession.h"
#include "model/HelperFileChangedError.h"
#include "panels/HelpersPanelController.h"
#include "panels/HelpersPanelTypes.h"
#include "platform/UserDefaults.h"
#include "system/AutoPasteService.h"
#include "workflows/HelperRun/HelperRunWorkflow.h"

#include <QCoroTask>

#include <algorithm>

using namespace std::chrono_literals;

namespace quillmot {

std::unique_ptr<HelpersPanelController> AppDelegate::makeHelpersPanelController()
{
    // Every callback holds the controller weakly: one that arrives as the process shuts down
    // does nothing.
    const std::weak_ptr<char> alive = m_alive;
    const auto guarded = [alive](std::function<void()> action) {
        return [alive, action = std::move(action)] {
            if (alive.lock())
                action();
        };
    };
    HelpersPanelController::Callbacks callbacks;
    callbacks.onRunHelper = [this, alive](const Helper &helper) {
        if (!alive.lock())
            return;
        runHelper(helper);
        scheduleDeferredStatusMenuRebuild();
    };
    callbacks.onOpenAsk = [this, alive](const std::optional<QString> &instruction) {
        if (alive.lock())
            openAskPanel(instruction, std::nullopt, consumeHelpersPanelFrozenSelectionIfAvailable());
    };
    callbacks.onOpenCapture = guarded([this] { startCaptureWorkflow(std::nullopt); });
    callbacks.onEditAsk = guarded([this] { openHelperEditWindow(askHelperEditTarget(), true); });
    callbacks.onEditCapture = guarded(
        [this] { openHelperEditWindow(HelperEditTarget::capture(shell.config.windowActions.capture), true); });
    // A helper row's Edit opens the edit window, which has every control of the helper; the
    // panel comes back when it closes.
    callbacks.onEditHelper = [this, alive](const QUuid &id) {
        if (!alive.lock())
            return;
        const std::optional<Helper> helper = helperWithID(id);
        if (!helper) {
            beep();
            return;
        }
        openHelperEditWindow(HelperEditTarget::custom(*helper), true);
    };
    callbacks.onCreateHelper = guarded([this] {
        hideHelpersPanel(true, false);
        openCreateHelperPopup();
    });
    // As the Edit Helper window's saves: only what the person changed, onto the helper as stored
    // now; a helper whose file went elsewhere is told, never made again. The panel's own Delete
    // leaves its editor without a save.
    callbacks.onSaveHelper = [this, alive](const Helper &baseline, const Helper &draft) -> HelperDraftSave {
        if (!alive.lock())
            return { HelperSaveProblem::shortcut(
                         ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected)),
                std::nullopt, std::nullopt };
        return saveHelperDraft(baseline, draft);
    };
    callbacks.onEditNotSavedAtClose = [this, alive](const HelperSaveProblem &problem) {
        if (alive.lock())
            reportHelperEditFlushRefused(problem);
    };
    callbacks.onEditNoticeAtClose = [this, alive](const HelperEditNotice &notice) {
        if (alive.lock())
            reportHelperEditNotice(notice);
    };
    callbacks.onDeleteHelper = [this, alive](const QUuid &id) {
        if (alive.lock())
            deleteHelperFromPanel(id);
    };
    callbacks.onReorderHelpers = [this, alive](const QUuid &dragged, const QUuid &target) {
        if (alive.lock())
            reorderHelpersInPanel(dragged, target);
    };
    callbacks.onOpenUsageStatistics = guarded([this] {
        hideHelpersPanel(false, false);
        openUsageStatisticsWindow();
    });
    callbacks.onOpenURL = [this, alive](const QUrl &url) {
        if (alive.lock() && (!m_services.openURL || !m_services.openURL(url)))
            DebugLogger::log(QStringLiteral("helpers panel: could not open ") + url.toString());
    };
    callbacks.onClose = guarded([this] { hideHelpersPanel(true, false); });
    callbacks.beep = guarded([this] { beep(); });
    callbacks.prefersDark = [this, alive] {
        return alive.lock()
            && Appearance::forPreference(shell.appliedAppearancePreference).name == Appearance::dark().name;
    };
    HelpersPanelController::Environment environment;
    environment.clock = &clock();
    environment.keyEventMonitor = m_services.keyEventMonitor;
    environment.workspace = m_services.workspace;
    environment.webSite = productHomePageURL();
    return std::make_unique<HelpersPanelController>(
        std::move(callbacks), environment, panels.makeHelpersPanelWindow ? panels.makeHelpersPanelWindow() : nullptr);
}

std::optional<ShortcutRecordingIssue> AppDelegate::shortcutIssue(const AppConfig &candidate,
    const std::optional<QUuid> &savingHelperID, const std::optional<Helper> &attemptedHelper)
{
    try {
        candidate.validate(savingHelperID);
    } catch (const std::exception &error) {
        DebugLogger::log(
            QStringLiteral("shortcut validation failed savingHelperID=%1 error=%2 type=%3")
                .arg(idText(savingHelperID), QString::fromUtf8(error.what()), configfiles::errorTypeName(error)));
        const std::optional<QString> label
            = attemptedHelper ? std::optional(helperHotkeyAttemptLabel(*attemptedHelper)) : std::nullopt;
        return ShortcutRecordingIssue::fromError(error, label)
            .value_or(ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected));
    }
    return std::nullopt;
}

namespace {

// The settings with the edited helper in its place; none when no helper has its id. The files
// keep names and prompts trimmed, as every helper read from them is.
std::optional<std::pair<AppConfig, Helper>> withEditedHelper(const AppConfig &config, const Helper &edited)
{
    AppConfig updated = config;
    const auto found = std::find_if(
        updated.helpers.begin(), updated.helpers.end(), [&](const Helper &helper) { return helper.id == edited.id; });
    if (found == updated.helpers.end())
        return std::nullopt;
    Helper saved = edited;
    saved.name = saved.name.trimmed();
    saved.prompt = saved.prompt.trimmed();
    *found = saved;
    return std::pair { std::move(updated), std::move(saved) };
}

} // namespace

std::optional<HelperSaveProblem> AppDelegate::saveEditedHelper(
    const Helper &shown, const Helper &edited, bool *waitsForSettingsFile)
{
    if (waitsForSettingsFile)
        *waitsForSettingsFile = false;
    const auto candidate = withEditedHelper(shell.config, edited);
    if (!candidate)
        return std::nullopt;
    const auto &[updated, saved] = *candidate;
    if (const std::optional<ShortcutRecordingIssue> issue = shortcutIssue(updated, saved.id, saved))
        return HelperSaveProblem::shortcut(*issue);
    try {
        // A settings file that does not read yet keeps the edit waiting for the read on its way,
        // whether the editor stays or goes; only a save that fails then is told.
        const std::weak_ptr<char> alive = m_alive;
        const auto before = withEditedHelper(shell.config, shown);
        const std::optional<QString> waits = saveConfigurationOrWait(before ? before->first : shell.config, updated,
            saved.id, QStringLiteral("helper \u201c%1\u201d").arg(saved.name),
            [this, alive](const std::optional<QString> &failure) {
                if (alive.lock() && failure)
                    reportHelperEditFlushRefused(HelperSaveProblem::saveFailed(*failure));
            });
        if (waits && waitsForSettingsFile)
            *waitsForSettingsFile = true;
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        DebugLogger::log(QStringLiteral("helper edit save failed helperID=%1 error=%2 type=%3")
                             .arg(idText(saved.id), description, configfiles::errorTypeName(error)));
        // A shortcut the settings refuse is the editor's to show; a folder or file that could not
        // be written is a failed save, never a refused shortcut.
        if (const std::optional<ShortcutRecordingIssue> issue
            = ShortcutRecordingIssue::fromError(error, helperHotkeyAttemptLabel(saved)))
            return HelperSaveProblem::shortcut(*issue);
        // Written over by nothing: the edit can go onto the file once it has been read again.
        if (const auto *changed = dynamic_cast<const HelperFileChangedError *>(&error);
            changed && changed->change() == HelperFileChangedError::Change::edited)
            return HelperSaveProblem::fileChangedOnDisk(description);
        return HelperSaveProblem::saveFailed(description);
    }
    return std::nullopt;
}

std::optional<ShortcutRecordingIssue> AppDelegate::validateEditedHelperShortcut(const Helper &edited)
{
    const auto candidate = withEditedHelper(shell.config, edited);
    if (!candidate)
        return std::nullopt;
    return shortcutIssue(candidate->first, candidate->second.id, candidate->second);
}

void AppDelegate::deleteHelperFromPanel(const QUuid &id)
{
    AppConfig updated = shell.config;
    const qsizetype removed = updated.helpers.removeIf([&](const Helper &helper) { return helper.id == id; });
    // An id no helper has saves the document unchanged, which writes nothing.
    try {
        saveConfiguration(updated);
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("helper delete failed"));
        setErrorStatus(QStringLiteral("Could not delete helper"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
    DebugLogger::log((removed > 0 ? QStringLiteral("helper deleted from panel helperID=")
                                  : QStringLiteral("helper delete found no helper helperID="))
        + idText(id));
}

void AppDelegate::reorderHelpersInPanel(const QUuid &draggedID, const QUuid &targetID)
{
    QList<Helper> ordered = shell.config.helpers;
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const Helper &a, const Helper &b) { return a.order < b.order; });
    const auto indexOf = [&](const QUuid &id) -> qsizetype {
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (ordered[i].id == id)
                return i;
        }
        return -1;
    };
    const qsizetype from = indexOf(draggedID);
    const qsizetype to = indexOf(targetID);
    if (from < 0 || to < 0 || from == to)
        return;
    const Helper moved = ordered.takeAt(from);
    ordered.insert(to, moved);
    for (qsizetype i = 0; i < ordered.size(); ++i)
        ordered[i].order = int(i);
    AppConfig updated = shell.config;
    updated.helpers = ordered;
    try {
        saveConfiguration(updated);
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("helper reorder failed"));
        setErrorStatus(QStringLiteral("Could not reorder helpers"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
    }
}

void AppDelegate::openCustomHelperEditor(const QUuid &helperID, bool returnToHelpersPanel)
{
    Q_UNUSED(returnToHelpersPanel); // the editor lives in the panel, which is where it returns
    if (!helperWithID(helperID)) {
        beep();
        return;
    }
    openCustomHelperEditorInHelpersPanel(helperID);
}

void AppDelegate::openCustomHelperEditorInHelpersPanel(const QUuid &helperID)
{
    if (!helperWithID(helperID)) {
        beep();
        return;
    }
    ensurePanels();
    bringApplicationForward(1000ms);
    HelpersPanelController *panel = panels.helpersPanelController.get();
    const bool wasVisible = panel && panel->isVisible();
    if (panel) {
        panel->update(shell.helpers, isWorkflowActive(), shell.config.windowActions.ask,
            windowHotkeyDisplay(WindowHotkeyTarget::ask), !shell.config.askHelperMigrationCompleted,
            savedTimeMenuTitle());
        if (!panel->isModeTransitioning())
            panel->schedulePanelHeightSync(false, {});
        if (wasVisible)
            panel->orderFrontRegardless();
    }
    const std::weak_ptr<char> alive = m_alive;
    // Editing begins once the panel shows, on a later turn.
    const auto enterEditing = [this, alive, helperID] {
        clock().schedule(0ms, [this, alive, helperID] {
            if (alive.lock() && panels.helpersPanelController)
                panels.helpersPanelController->enterEditMode(helperID);
        });
    };
    if (wasVisible) {
        panel->show(false, enterEditing);
        return;
    }
    // The selection is read while the user's application is still in front, before the panel
    // takes the keyboard.
    [](AppDelegate *self, std::weak_ptr<char> alive, std::function<void()> enterEditing) -> QCoro::Task<void> {
        AutoPasteService::InvocationSelection selection;
        if (self->m_autoPaste)
            selection = co_await self->m_autoPaste->captureSelectedTextAtInvocation(
                AutoPasteService::SelectedTextProbeTrigger::helpersPanelOpen);
        if (!alive.lock())
            co_return;
        self->m_helperRuns->freezeSelection(selection.text, selection.ownWindow);
        DebugLogger::log(QStringLiteral("helpers panel open-for-edit: frozen selection captured before show chars=%1")
                             .arg(selection.text.size()));
        self->panels.suppressHelpersPanelExternalActivationHideUntil = self->clock().now().addMSecs(1000);
        if (self->panels.helpersPanelController)
            self->panels.helpersPanelController->show(false, enterEditing);
        self->defaults().setBoolean(QStringLiteral("Quillmot.HelpersPanelVisible"), true);
        self->scheduleDeferredStatusMenuRebuild();
    }(this, m_alive, enterEditing);
}

} // namespace quillmot
