// The helpers panel's wiring and the helper commands it sends: save an edited helper, delete
// one, and reorder them by dragging.
#include "app/AppDelegate.h"

#include "app/AdaptiveColor.h"
#include "core/DebugLogger.h"
#include "model/ConfigFileOperations.h"
#include "model/ConfigValidation.h"
#include "panels/HelpersPanelController.h"
#include "panels/HelpersPanelTypes.h"

#include <algorithm>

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
            openAskPanel(instruction, std::nullopt);
    };
    callbacks.onOpenCapture = guarded([this] { startCaptureWorkflow(std::nullopt); });
    callbacks.onEditAsk = guarded([this] { openHelperEditWindow(QStringLiteral("ask"), true); });
    callbacks.onEditCapture = guarded([this] { openHelperEditWindow(QStringLiteral("capture"), true); });
    callbacks.onCreateHelper = guarded([this] {
        hideHelpersPanel(true, false);
        openCreateHelperWindow();
    });
    callbacks.onSaveHelper = [this, alive](const Helper &helper) -> std::optional<ShortcutRecordingIssue> {
        if (!alive.lock())
            return ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected);
        return saveEditedHelper(helper);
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

std::optional<ShortcutRecordingIssue> AppDelegate::saveEditedHelper(const Helper &edited)
{
    AppConfig updated = shell.config;
    const auto found = std::find_if(
        updated.helpers.begin(), updated.helpers.end(), [&](const Helper &helper) { return helper.id == edited.id; });
    if (found == updated.helpers.end())
        return std::nullopt;
    // The files keep names and prompts trimmed, as every helper read from them is.
    Helper saved = edited;
    saved.name = saved.name.trimmed();
    saved.prompt = saved.prompt.trimmed();
    *found = saved;
    const std::optional<QString> label = saved.hotkeyDisplay();
    try {
        updated.validate(saved.id);
    } catch (const HelperValidationError &error) {
        return ShortcutRecordingIssue::fromError(error, label);
    }
    try {
        saveConfiguration(updated, saved.id);
    } catch (const std::exception &error) {
        DebugLogger::log(
            QStringLiteral("helper edit save failed helperID=%1 error=%2 type=%3")
                .arg(idText(saved.id), QString::fromUtf8(error.what()), configfiles::errorTypeName(error)));
        return ShortcutRecordingIssue::fromError(error, label)
            .value_or(ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected));
    }
    return std::nullopt;
}

void AppDelegate::deleteHelperFromPanel(const QUuid &id)
{
    AppConfig updated = shell.config;
    const auto removed = std::remove_if(
        updated.helpers.begin(), updated.helpers.end(), [&](const Helper &helper) { return helper.id == id; });
    if (removed == updated.helpers.end()) {
        DebugLogger::log(QStringLiteral("helper delete skipped: no helper helperID=") + idText(id));
        return;
    }
    updated.helpers.erase(removed, updated.helpers.end());
    try {
        saveConfiguration(updated);
        DebugLogger::log(QStringLiteral("helper deleted from panel helperID=") + idText(id));
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("helper delete failed"));
        setErrorStatus(QStringLiteral("Could not delete helper"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::dismiss(), false);
    }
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
        ordered[i].order = i;
    AppConfig updated = shell.config;
    updated.helpers = ordered;
    try {
        saveConfiguration(updated);
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("helper reorder failed"));
        setErrorStatus(QStringLiteral("Could not reorder helpers"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::dismiss(), false);
    }
}

void AppDelegate::openCustomHelperEditorInHelpersPanel(const QUuid &helperID)
{
    ensurePanels();
    panels.helpersPanelController->update(shell.helpers, isWorkflowActive(), shell.config.windowActions.ask,
        windowHotkeyDisplay(WindowHotkeyTarget::ask), !shell.config.askHelperMigrationCompleted, savedTimeMenuTitle());
    const std::weak_ptr<char> alive = m_alive;
    panels.helpersPanelController->show(false, [this, alive, helperID] {
        clock().schedule(std::chrono::milliseconds(0), [this, alive, helperID] {
            if (alive.lock() && panels.helpersPanelController)
                panels.helpersPanelController->enterEditMode(helperID);
        });
    });
}

void AppDelegate::openHelperEditWindow(const QString &target, bool returnToHelpersPanel)
{
    // The helper edit window comes with the authoring windows.
    DebugLogger::log(QStringLiteral("helper edit window seam: target=%1 returnToHelpersPanel=%2")
                         .arg(target, returnToHelpersPanel ? QStringLiteral("true") : QStringLiteral("false")));
}

void AppDelegate::openCreateHelperWindow()
{
    DebugLogger::log(QStringLiteral("create helper window seam"));
}

} // namespace quillmot
