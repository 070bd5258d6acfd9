#pragma once

#include "panels/StatusPanelState.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// How a status about a kept recording is presented.
struct RecoverableVoiceStatusPresentation {
    QString title;
    QString detail;
    bool autoDismiss = false;
    StatusPanelTerminalAction action = StatusPanelTerminalAction::dismiss();
    std::optional<StatusPanelTerminalAction> secondaryAction;
    friend bool operator==(const RecoverableVoiceStatusPresentation &, const RecoverableVoiceStatusPresentation &)
        = default;
};

namespace RecoverableVoiceStatusPolicy {

// The offer at launch of a recording nobody has been shown yet: it stays until the user acts.
inline RecoverableVoiceStatusPresentation launchPresentation(
    const QUuid &recoveryEntryID, const std::optional<QUuid> &historyEntryID)
{
    return { QStringLiteral("Recording can be retried"), QStringLiteral("Open Activity Log to retry."), false,
        historyEntryID ? StatusPanelTerminalAction::openActivityLogEntry(*historyEntryID)
                       : StatusPanelTerminalAction::openActivityLog(),
        StatusPanelTerminalAction::dismissVoiceRecovery(recoveryEntryID) };
}

} // namespace RecoverableVoiceStatusPolicy

} // namespace quillmot
