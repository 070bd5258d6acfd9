#pragma once

// What a voice run asks of the rest of the application: the Activity Log it records itself in,
// the status panel, where its text goes, and the few things of the controller a recording needs
// (settings, the microphone, the hold shortcut's state). Each is a narrow interface; the
// controller implements them, headless tests give fakes.

#include "model/DictionaryEntry.h"
#include "model/Helper.h"
#include "model/VoiceSettings.h"
#include "openai/OpenAIPromptResult.h"
#include "storage/OutputSource.h"
#include "storage/RunHistoryEntry.h"
#include "system/VoicePasteTargetSnapshot.h"
#include "workflows/RunHistoryBookkeeping.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class EditableTextView;
class OpenAIClient;
class PresentableWindow;
struct PendingVoiceResumeContext;
struct RecoverableRecording;
struct VoiceAudioServices;

class VoiceRunHistorySink {
public:
    virtual ~VoiceRunHistorySink() = default;
    // A new entry (with its id and time already given).
    virtual void append(const RunHistoryEntry &entry) = 0;
    // Moves the entry along; nothing for an absent id or one no longer in the live list.
    virtual void update(const std::optional<QUuid> &id, const RunHistoryPipelineUpdate &update) = 0;
};

class VoiceRunStatusSink {
public:
    virtual ~VoiceRunStatusSink() = default;
    // "Recording paused" with its Resume button.
    virtual void showResumeOffer(const PendingVoiceResumeContext &context) = 0;
    // "Cancelled": the recording is kept, retryable from the Activity Log.
    virtual void showKeptRecording(
        const std::optional<Helper> &helper, const QUuid &recoveryEntryID, const std::optional<QUuid> &historyEntryID)
        = 0;
};

// The rest of the Activity Log a voice run touches.
class VoiceRunActivityLog {
public:
    virtual ~VoiceRunActivityLog() = default;
    // As `VoiceRunHistorySink::append`, leaving the menu to the next panel refresh.
    virtual void appendQuietly(const RunHistoryEntry &entry) = 0;
    virtual std::optional<RunHistoryEntry> entry(const QUuid &id) const = 0;
    virtual QList<RunHistoryEntry> entries() const = 0;
    // Completes the entry when `existingID` is still live, else appends one; returns it.
    virtual RunHistoryEntry recordCompleted(const std::optional<QUuid> &existingID, const WorkflowHistoryRecord &record)
        = 0;
    virtual RunHistoryEntry recordCancelled(const CancelledRunRecord &record) = 0;
    virtual void remove(const QSet<QUuid> &ids) = 0;
    // Drops the entries of kept recordings that are gone, all but `keepingRecoveryEntryID`'s.
    virtual void cleanupRecordingEntries(const std::optional<QUuid> &keepingRecoveryEntryID) = 0;
    // The entry of a kept recording, made when it has none.
    virtual RunHistoryEntry ensureRecordingEntry(const RecoverableRecording &recording) = 0;
    // The Activity Log window, when open, selects the entry.
    virtual void select(const QUuid &id) = 0;
    // The Activity Log window retries kept recordings itself (else the statuses carry the retry).
    virtual bool retriesRecordings() const = 0;
};

// The button of a voice run's status.
struct VoiceRunStatusAction {
    enum class Kind {
        dismiss,
        openActivityLog,
        openActivityLogEntry,
        retryRecording,
        dismissRecording,
        resumeRecording,
        addAPIKey
    };
    Kind kind = Kind::dismiss;
    QUuid id; // the entry, the kept recording or the offer

    static VoiceRunStatusAction dismiss() { return { Kind::dismiss, {} }; }
    static VoiceRunStatusAction openActivityLog() { return { Kind::openActivityLog, {} }; }
    static VoiceRunStatusAction openActivityLogEntry(const QUuid &entry)
    {
        return { Kind::openActivityLogEntry, entry };
    }
    static VoiceRunStatusAction retryRecording(const QUuid &recording) { return { Kind::retryRecording, recording }; }
    static VoiceRunStatusAction dismissRecording(const QUuid &recording)
    {
        return { Kind::dismissRecording, recording };
    }
    static VoiceRunStatusAction resumeRecording(const QUuid &offer) { return { Kind::resumeRecording, offer }; }
    // Where the API key is entered: the setup wizard, or Settings once the setup was finished.
    static VoiceRunStatusAction addAPIKey() { return { Kind::addAPIKey, {} }; }
};

// A warning a voice run leaves on the status panel (with the warning symbol in the tray).
struct VoiceRunWarning {
    QString title;
    QString detail;
    VoiceRunStatusAction action;
    std::optional<VoiceRunStatusAction> secondaryAction;
    bool autoDismiss = true;
    std::optional<int> autoDismissSeconds; // none: the configured length
    bool compact = false;
    std::function<void()> onAutoDismiss;
    bool beeps = false;
};

// The status panel and the tray icon as a voice run drives them.
class VoiceRunStatusPanel {
public:
    virtual ~VoiceRunStatusPanel() = default;
    // "Recording" with the timer at `elapsedSeconds` and an empty waveform.
    virtual void recording(double elapsedSeconds) = 0;
    virtual void transcribing(const QString &title, const QString &detail, const QString &helperName) = 0;
    virtual void applyingPrompt(const QString &helperName) = 0;
    // The icon works while the recording is stopped and sent.
    virtual void processing() = 0;
    // An error status; the failure gets an Activity Log entry of its own.
    virtual void failed(const QString &title, const QString &detail, const VoiceRunStatusAction &action) = 0;
    virtual void blocked(const QString &detail) = 0;
    // The text went into one of our own windows.
    virtual void inserted(const QString &detail) = 0;
    // The run is done but its text did not reach its target.
    virtual void deliveredWithWarning(const QString &detail) = 0;
    virtual void cancelled(const RunHistoryEntry &entry) = 0;
    virtual void warning(const VoiceRunWarning &warning) = 0;
    // The launch's offer of a kept recording, leading to its entry, with the alert sound.
    virtual void keptRecordingOffer(const QUuid &recoveryEntryID, const QUuid &historyEntryID) = 0;
    // The panel goes and the icon rests.
    virtual void clear(const QString &reason) = 0;
    // A pending dismissal stands down (an offer's countdown among them).
    virtual void cancelCountdown() = 0;
    // The run takes the panel over: pending dismissals stand down.
    virtual void takeOver(const QString &reason) = 0;
    // Changes whenever the user acted on the status or a run took it over.
    virtual quint64 generation() const = 0;
    // Nothing shows: an offer may.
    virtual bool isIdle() const = 0;
    virtual void beep() = 0;
};

// Where a voice run's text goes.
class VoiceRunResultSink {
public:
    virtual ~VoiceRunResultSink() = default;
    // Saves, records and delivers by the helper's output mode, as a helper run's answer.
    virtual QCoro::Task<void> deliverResult(OpenAIPromptResult result, Helper helper, OutputSource source,
        QString inputText, QString prompt, std::optional<double> audioDurationSeconds,
        std::optional<QUuid> historyEntryID)
        = 0;
    // The transcript by the helper's output mode; `writeRecords` runs once the text went out and
    // returns the output file.
    virtual QCoro::Task<void> deliverText(
        QString text, Helper helper, std::function<std::optional<QString>()> writeRecords)
        = 0;
    // The output file; none when it could not be written.
    virtual std::optional<QString> saveOutput(
        const QString &text, OutputSource source, const Helper &helper, const std::optional<double> &duration)
        = 0;
    virtual bool copy(const QString &text) = 0;
    // Into the Generate Prompt description, the window brought up; false when it was closed.
    virtual bool insertIntoGeneratePrompt(const QString &text) = 0;
};

// What else of the controller a voice run reads or tells.
class VoiceRunHost {
public:
    virtual ~VoiceRunHost() = default;
    virtual VoiceSettings voiceSettings() const = 0;
    virtual QList<DictionaryEntry> dictionary() const = 0;
    virtual QList<Helper> helpers() const = 0;
    virtual std::shared_ptr<OpenAIClient> client() const = 0;
    virtual const VoiceAudioServices &audio() = 0;
    // The application in front, for the paste; none without the desktop's window list.
    virtual std::optional<VoicePasteTargetSnapshot> captureExternalTarget() = 0;
    // The open Generate Prompt window, and the text view of ours that has the keyboard.
    virtual PresentableWindow *generatePromptWindow() const = 0;
    virtual std::shared_ptr<EditableTextView> focusedTextView() const = 0;
    // Keeps the Generate Prompt window up while it takes the dictation.
    virtual void pinGeneratePrompt() = 0;
    // Another recording (the Ask panel's dictation) runs.
    virtual bool otherRecordingActive() const = 0;
    // ---- The hold shortcut ----
    // A hold shortcut's key went up before its recording could start.
    virtual bool holdReleased() const = 0;
    // The run ends before it began: no release is waited for.
    virtual void abandonHold(bool heldTrigger) = 0;
    // The recording stops: the helper's hold state goes.
    virtual void clearHold(const Helper &helper) = 0;
    // A resumed recording stops on the next press, not on a release left from the toggle.
    virtual void forgetToggleRelease() = 0;
    // ---- After a change ----
    virtual void refreshPanels(bool rebuildMenu) = 0;
    // The run's task ended: what waited for it goes on.
    virtual void runEnded() = 0;
    // The meter of whichever recording runs starts polling.
    virtual void startLevelUpdates() = 0;
};

} // namespace quillmot
