#pragma once

// Every final status a run shows, built in one place: its phase, texts, buttons, countdown, the
// tray icon's symbol, the sounds, and its kind tag. The controller shows what it is given (the
// preamble once, then the panel); rules that must know which status stands read the kind.

#include "core/SetAsideFiles.h"
#include "panels/StatusPanelState.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillmot {

struct PresentedStatus {
    StatusKind kind = StatusKind::none;
    StatusPanelPhase phase = StatusPanelPhase::success;
    QString title;
    QString detail;
    bool autoDismiss = true;
    std::optional<int> autoDismissSeconds; // none: the configured length
    StatusPanelTerminalAction action = StatusPanelTerminalAction::dismiss();
    std::optional<StatusPanelTerminalAction> secondaryAction;
    bool usesCompactTerminalLayout = false;
    std::function<void()> onAutoDismiss; // runs only when the countdown dismisses the status
    StatusPanelSuccessGlyph successGlyph = StatusPanelSuccessGlyph::checkmark;
    std::optional<QString> helperName;
    std::optional<QUrl> resultFileURL;

    // The preamble: the tray symbol (empty: left as it is), the success burst, the completion
    // sound, and the alert sound after the status shows.
    QString indicatorSymbol;
    bool playsCompletionEffect = false;
    bool playsCompletionSound = false;
    bool beeps = false;
};

namespace StatusPresenter {

PresentedStatus success(
    const QString &title, const QString &detail, const std::optional<QString> &helperName, bool playsSound);
// The answer was pasted into the field.
PresentedStatus pasted(const QString &helperName);
// The answer is in `fileURL`; the status opens it.
PresentedStatus result(const QString &helperName, const QUrl &fileURL, const std::optional<QString> &title,
    const std::optional<QString> &detail, bool playsSound);
// The result window opened because the field in front could not take the answer.
PresentedStatus resultWindowShown(const QString &helperName, bool didCopy);
PresentedStatus warning(const QString &title, const QString &detail);
// Something other than the app's own file stood at the name of one of its data files and was
// moved aside: which files, and where each went.
PresentedStatus filesSetAside(const QList<SetAsideFile> &files);
// The run is done but its delivery fell short; `detail` says what to do.
PresentedStatus completedWithWarning(const QString &detail, bool autoDismiss);
PresentedStatus error(const QString &title, const QString &detail, const StatusPanelTerminalAction &action);
PresentedStatus blocked(const QString &detail);
// Leads to the cancelled run's Activity Log entry.
PresentedStatus cancelled(const QUuid &entryID);
// The answer could not be put on the clipboard; it waits in the Activity Log.
PresentedStatus copyFailed(const QString &helperName);
// An automatic paste failed; `permissionMissing`: the desktop refused synthetic keys.
PresentedStatus autoPasteFallback(bool permissionMissing, const QString &helperName, bool didCopy);
// The field a voice run started in is gone or changed.
PresentedStatus voiceTargetChanged(
    const QString &helperName, bool didCopy, const std::optional<QUrl> &outputFileURL, const QString &reason);

// A "done" status the next run takes down before it starts: a paste that went through, or a run
// completed with a warning.
bool isStaleTerminalStatus(const StatusPanelState &state);

} // namespace StatusPresenter
} // namespace quillmot
