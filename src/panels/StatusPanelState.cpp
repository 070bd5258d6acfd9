/*
 * Names and groups the panel's phases and gives the texts of the action behind a button.
 * isInProgress is the base of the grouping: isIdleOrTerminal is its negation, while isTerminal
 * leaves idle out. An action has two texts: buttonTitle is the label and may be the same for
 * several kinds, whereas logText differs for each kind and is what buttonRowIdentity builds on.
 */
#include "panels/StatusPanelState.h"

namespace quillmot {

QString toString(StatusPanelPhase phase)
{
    // These names become part of buttonRowIdentity, so two phases must not share one.
    switch (phase) {
    case StatusPanelPhase::idle:
        return QStringLiteral("idle");
    case StatusPanelPhase::reading:
        return QStringLiteral("reading");
    case StatusPanelPhase::applying:
        return QStringLiteral("applying");
    case StatusPanelPhase::recording:
        return QStringLiteral("recording");
    case StatusPanelPhase::transcribing:
        return QStringLiteral("transcribing");
    case StatusPanelPhase::postProcessing:
        return QStringLiteral("postProcessing");
    case StatusPanelPhase::warning:
        return QStringLiteral("warning");
    case StatusPanelPhase::success:
        return QStringLiteral("success");
    case StatusPanelPhase::error:
        return QStringLiteral("error");
    }
    return {};
}

QString toString(StatusPanelSuccessGlyph glyph)
{
    return glyph == StatusPanelSuccessGlyph::mascot ? QStringLiteral("mascot") : QStringLiteral("checkmark");
}

bool isInProgress(StatusPanelPhase phase)
{
    // Because of the default, a new phase counts as not in progress until it is listed here.
    // isIdleOrTerminal would then be true for it, and the panel would offer its action instead of
    // Cancel.
    switch (phase) {
    case StatusPanelPhase::reading:
    case StatusPanelPhase::applying:
    case StatusPanelPhase::recording:
    case StatusPanelPhase::transcribing:
    case StatusPanelPhase::postProcessing:
        return true;
    default:
        return false;
    }
}

bool isTerminal(StatusPanelPhase phase)
{
    // Idle is in neither this group nor the in-progress one.
    return phase == StatusPanelPhase::warning || phase == StatusPanelPhase::success || phase == StatusPanelPhase::error;
}

bool isIdleOrTerminal(StatusPanelPhase phase)
{
    return !isInProgress(phase);
}

bool StatusPanelTerminalAction::carriesID() const
{
    // Equality and logText both depend on this list. A new kind with an id has to be added here,
    // or two actions with different ids compare equal and the id is missing from the log text.
    return kind == Kind::openActivityLogEntry || kind == Kind::retryVoiceRecovery || kind == Kind::dismissVoiceRecovery
        || kind == Kind::resumeVoiceRecording;
}

QString StatusPanelTerminalAction::buttonTitle() const
{
    // Titles are not unique: both log kinds read "Open Log" and three kinds read "Dismiss". Code
    // that must tell actions apart should compare kinds or use logText.
    switch (kind) {
    case Kind::openActivityLogEntry:
    case Kind::openActivityLog:
        return QStringLiteral("Open Log");
    case Kind::retryVoiceRecovery:
        return QStringLiteral("Retry");
    case Kind::dismissVoiceRecovery:
    case Kind::dismiss:
        return QStringLiteral("Dismiss");
    case Kind::resumeVoiceRecording:
        return QStringLiteral("Resume");
    case Kind::openResult:
        return QStringLiteral("View");
    case Kind::openAccessibilitySettings:
        return QStringLiteral("Turn On");
    case Kind::openScreenRecordingSettings:
        return QStringLiteral("Dismiss");
    case Kind::openAPIKeySetup:
        return QStringLiteral("Add API Key");
    }
    return {};
}

QString StatusPanelTerminalAction::logText() const
{
    QString name;
    switch (kind) {
    case Kind::openActivityLogEntry:
        name = QStringLiteral("openActivityLogEntry");
        break;
    case Kind::retryVoiceRecovery:
        name = QStringLiteral("retryVoiceRecovery");
        break;
    case Kind::dismissVoiceRecovery:
        name = QStringLiteral("dismissVoiceRecovery");
        break;
    case Kind::resumeVoiceRecording:
        name = QStringLiteral("resumeVoiceRecording");
        break;
    case Kind::dismiss:
        name = QStringLiteral("dismiss");
        break;
    case Kind::openResult:
        name = QStringLiteral("openResult");
        break;
    case Kind::openAccessibilitySettings:
        name = QStringLiteral("openAccessibilitySettings");
        break;
    case Kind::openScreenRecordingSettings:
        name = QStringLiteral("openScreenRecordingSettings");
        break;
    case Kind::openActivityLog:
        name = QStringLiteral("openActivityLog");
        break;
    case Kind::openAPIKeySetup:
        name = QStringLiteral("openAPIKeySetup");
        break;
    }
    // Appends the id in upper case without braces, as in name(ID). A null id is not left out but
    // printed as zeros.
    if (carriesID())
        name += QLatin1Char('(') + id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(')');
    return name;
}

} // namespace quillmot
