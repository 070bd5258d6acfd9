/*
 * Builds the status to present for each way a helper run can end, from a pasted answer to a
 * blocked run. make fills in what they have in common, and the public builders then override
 * single fields; a field that no step assigns keeps the default of PresentedStatus. Several
 * builders start from another one, so a change to success, warning or completedWithWarning reaches
 * those built on them. The order of assignments counts, because later ones replace what the inner
 * builder chose.
 */
#include "panels/StatusPresenter.h"

namespace quillmot::StatusPresenter {
namespace {

const QString successSymbol = QStringLiteral("checkmark.circle");
const QString warningSymbol = QStringLiteral("exclamationmark.triangle");

PresentedStatus make(StatusKind kind, StatusPanelPhase phase, const QString &title, const QString &detail)
{
    PresentedStatus status;
    status.kind = kind;
    status.phase = phase;
    status.title = title;
    status.detail = detail;
    // Any phase but success gets the warning triangle, errors included.
    status.indicatorSymbol = phase == StatusPanelPhase::success ? successSymbol : warningSymbol;
    return status;
}

} // namespace

PresentedStatus success(
    const QString &title, const QString &detail, const std::optional<QString> &helperName, bool playsSound)
{
    PresentedStatus status = make(StatusKind::success, StatusPanelPhase::success, title, detail);
    status.helperName = helperName;
    status.playsCompletionEffect = true;
    status.playsCompletionSound = playsSound;
    return status;
}

PresentedStatus pasted(const QString &helperName)
{
    // Going through success brings the completion effect; the sound is turned off and the helper
    // is named in the detail only.
    PresentedStatus status
        = success(QStringLiteral("Pasted result"), helperName + QStringLiteral(" completed"), std::nullopt, false);
    // Replaces the kind that success set. isStaleTerminalStatus recognises a pasted answer by it.
    status.kind = StatusKind::pasted;
    return status;
}

PresentedStatus result(const QString &helperName, const QUrl &fileURL, const std::optional<QString> &title,
    const std::optional<QString> &detail, bool playsSound)
{
    // The fallback texts apply when no value was given; an optional that holds an empty string is
    // used as it is.
    PresentedStatus status = success(title.value_or(helperName + QStringLiteral(" completed")),
        detail.value_or(QStringLiteral("Tap to view result")), helperName, playsSound);
    status.kind = StatusKind::result;
    status.action = StatusPanelTerminalAction::openResult();
    status.resultFileURL = fileURL;
    return status;
}

PresentedStatus resultWindowShown(const QString &helperName, bool didCopy)
{
    // Built with make rather than success, so the completion effect and sound are not switched on
    // here, although kind and phase are those of a success.
    PresentedStatus status
        = make(StatusKind::success, StatusPanelPhase::success, QStringLiteral("Showing result window"),
            QStringLiteral("Could not insert into the focused field, so ") + helperName
                + QStringLiteral(" opened the result window.")
                + (didCopy ? QStringLiteral(" The answer was also copied.") : QString()));
    status.helperName = helperName;
    return status;
}

PresentedStatus warning(const QString &title, const QString &detail)
{
    return make(StatusKind::warning, StatusPanelPhase::warning, title, detail);
}

PresentedStatus filesSetAside(const QList<SetAsideFile> &files)
{
    return warning(SetAsideFiles::title(files), SetAsideFiles::detail(files));
}

PresentedStatus completedWithWarning(const QString &detail, bool autoDismiss)
{
    PresentedStatus status = make(
        StatusKind::completedWithWarning, StatusPanelPhase::warning, QStringLiteral("Completed with warning"), detail);
    // Whether the status takes itself down is up to the caller, but it beeps either way.
    status.autoDismiss = autoDismiss;
    status.beeps = true;
    return status;
}

PresentedStatus error(const QString &title, const QString &detail, const StatusPanelTerminalAction &action)
{
    PresentedStatus status = make(StatusKind::error, StatusPanelPhase::error, title, detail);
    // An error waits for the user instead of taking itself down, and the caller supplies the
    // action to offer.
    status.autoDismiss = false;
    status.action = action;
    status.beeps = true;
    return status;
}

PresentedStatus blocked(const QString &detail)
{
    // Shares its phase with a warning but is held open like an error. The kind is what tells it
    // apart from both.
    PresentedStatus status
        = make(StatusKind::blocked, StatusPanelPhase::warning, QStringLiteral("Helper run blocked"), detail);
    status.autoDismiss = false;
    status.beeps = true;
    return status;
}

PresentedStatus cancelled(const QUuid &entryID)
{
    PresentedStatus status = make(StatusKind::cancelled, StatusPanelPhase::warning, QStringLiteral("Cancelled"),
        QStringLiteral("Open Log to retry."));
    // In a panel state with these two actions, statusPanelButtons gives "Open Log" first and
    // "Dismiss" second, with the countdown running on the second. The compact flag keeps the panel
    // at 50 despite its warning phase.
    status.action = StatusPanelTerminalAction::openActivityLogEntry(entryID);
    status.secondaryAction = StatusPanelTerminalAction::dismiss();
    status.usesCompactTerminalLayout = true;
    return status;
}

PresentedStatus copyFailed(const QString &helperName)
{
    // Like every other delivery that fell short, it takes itself down: the log keeps the answer.
    return completedWithWarning(QStringLiteral("Copy failed. %1 done. Copy from Activity Log.").arg(helperName), true);
}

PresentedStatus autoPasteFallback(bool permissionMissing, const QString &helperName, bool didCopy)
{
    // The two outcomes differ in kind. With the permission in place it is completedWithWarning,
    // which isStaleTerminalStatus matches; without it, a plain warning, which it does not match.
    if (!permissionMissing) {
        return completedWithWarning(QStringLiteral("Auto-paste failed. ") + helperName
                + (didCopy ? QStringLiteral(" done. Copied; paste manually.")
                           : QStringLiteral(" done. Copy from Activity Log.")),
            true);
    }
    // Only a copy that happened may be claimed; otherwise the result waits in the log.
    PresentedStatus status = warning(QStringLiteral("Auto-paste is unavailable in this session"),
        helperName + QStringLiteral(" completed.\n")
            + (didCopy ? QStringLiteral("The result was copied to your clipboard. Paste it manually.")
                       : QStringLiteral("Copy from Activity Log.")));
    // Gives the button the title "Turn On".
    status.action = StatusPanelTerminalAction::openAccessibilitySettings();
    status.beeps = true;
    return status;
}

PresentedStatus voiceTargetChanged(
    const QString &helperName, bool didCopy, const std::optional<QUrl> &outputFileURL, const QString &reason)
{
    // Both endings begin with a space, so the reason should be a finished sentence without one at
    // its end.
    const QString detail = reason
        + (didCopy ? QStringLiteral(" Result copied; paste manually.") : QStringLiteral(" Copy from Activity Log."));
    // After a failed copy the kind and phase remain those of a warning, even though the symbol is
    // replaced below.
    PresentedStatus status = didCopy
        ? make(StatusKind::success, StatusPanelPhase::success, QStringLiteral("Result copied"), detail)
        : completedWithWarning(detail, true);
    // The run itself succeeded: the ready symbol stays even when the copy failed, and no alert.
    status.indicatorSymbol = successSymbol;
    // Needed for the failed copy, since completedWithWarning turned the beep on.
    status.beeps = false;
    // Opening the result is offered only when there is a file, so the action and resultFileURL
    // agree.
    status.action = outputFileURL ? StatusPanelTerminalAction::openResult() : StatusPanelTerminalAction::dismiss();
    status.helperName = helperName;
    status.resultFileURL = outputFileURL;
    return status;
}

bool isStaleTerminalStatus(const StatusPanelState &state)
{
    // Goes by kind, not phase: a plain success, an opened result, an error or a cancelled run does
    // not match. copyFailed does, as does voiceTargetChanged without a copy, because both are
    // built on completedWithWarning.
    return state.kind == StatusKind::pasted || state.kind == StatusKind::completedWithWarning;
}

} // namespace quillmot::StatusPresenter
