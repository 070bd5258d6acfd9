#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillmot {

enum class StatusPanelPhase {
    idle,
    reading,
    applying,
    recording,
    transcribing,
    postProcessing,
    warning,
    success,
    error
};

QString toString(StatusPanelPhase phase);
bool isInProgress(StatusPanelPhase phase);
bool isTerminal(StatusPanelPhase phase);
// The complement of in-progress: idle, warning, success, error.
bool isIdleOrTerminal(StatusPanelPhase phase);

enum class StatusPanelSuccessGlyph { checkmark, mascot };

// What a final status says, set by the status presenter; rules read it, never the title. `none`
// for an in-progress status and for one built by hand.
enum class StatusKind {
    none,
    success,
    pasted, // the answer went into the field
    result, // the answer waits in a file the status opens
    warning,
    completedWithWarning, // the run is done, but its delivery fell short
    blocked,
    cancelled,
    error,
};
QString toString(StatusPanelSuccessGlyph glyph);

// The action behind the status panel's button. Four kinds carry an id (of a history entry or a
// recorded voice recovery); equal when the kind and the id are equal.
struct StatusPanelTerminalAction {
    enum class Kind {
        openActivityLogEntry,
        retryVoiceRecovery,
        dismissVoiceRecovery,
        resumeVoiceRecording,
        dismiss,
        openResult,
        openAccessibilitySettings,
        openScreenRecordingSettings,
        openActivityLog,
        openAPIKeySetup,
    };

    Kind kind = Kind::dismiss;
    QUuid id; // only for the four kinds that carry one

    static StatusPanelTerminalAction dismiss() { return { Kind::dismiss, {} }; }
    static StatusPanelTerminalAction openActivityLog() { return { Kind::openActivityLog, {} }; }
    static StatusPanelTerminalAction openActivityLogEntry(QUuid entry) { return { Kind::openActivityLogEntry, entry }; }
    static StatusPanelTerminalAction retryVoiceRecovery(QUuid entry) { return { Kind::retryVoiceRecovery, entry }; }
    static StatusPanelTerminalAction dismissVoiceRecovery(QUuid entry) { return { Kind::dismissVoiceRecovery, entry }; }
    static StatusPanelTerminalAction resumeVoiceRecording(QUuid entry) { return { Kind::resumeVoiceRecording, entry }; }
    static StatusPanelTerminalAction openResult() { return { Kind::openResult, {} }; }
    static StatusPanelTerminalAction openAccessibilitySettings() { return { Kind::openAccessibilitySettings, {} }; }
    static StatusPanelTerminalAction openScreenRecordingSettings() { return { Kind::openScreenRecordingSettings, {} }; }
    // The setup wizard at its key, or Settings' key field once the setup was finished.
    static StatusPanelTerminalAction openAPIKeySetup() { return { Kind::openAPIKeySetup, {} }; }

    bool carriesID() const;
    // The button's title ("Open Log", "Retry", "Dismiss", "View" …). On this desktop the
    // accessibility button turns the desktop's accessibility support on, hence "Turn On"; screen
    // recording needs no permission, so that button only dismisses.
    QString buttonTitle() const;
    // The case name, with the id in parentheses for the kinds that carry one (for log lines).
    QString logText() const;

    friend bool operator==(const StatusPanelTerminalAction &a, const StatusPanelTerminalAction &b)
    {
        return a.kind == b.kind && (!a.carriesID() || a.id == b.id);
    }
};

// Everything the status panel shows, replaced whole on every update.
struct StatusPanelState {
    StatusPanelPhase phase = StatusPanelPhase::idle;
    QString title;
    QString detail;
    std::optional<QString> helperName;
    std::optional<qint64> countdownSeconds;
    std::optional<qint64> countdownTotalSeconds;
    std::optional<double> countdownProgress;
    double recordingLevel = 0;
    std::optional<QString> recordingHintLeading;
    std::optional<QString> recordingHintHotkey;
    std::optional<QString> recordingHintTrailing;
    StatusPanelTerminalAction terminalAction = StatusPanelTerminalAction::dismiss();
    std::optional<StatusPanelTerminalAction> secondaryTerminalAction;
    bool usesCompactTerminalLayout = false;
    StatusPanelSuccessGlyph successGlyph = StatusPanelSuccessGlyph::checkmark;
    std::optional<QUrl> resultFileURL;
    StatusKind kind = StatusKind::none;

    static StatusPanelState idle() { return {}; }
    friend bool operator==(const StatusPanelState &, const StatusPanelState &) = default;
};

} // namespace quillmot
