#pragma once

#include "HelperEditTarget.h"

#include "core/Clock.h"
#include "model/HelperPromptOtherVersion.h"
#include "model/HelperSaveProblem.h"
#include "model/ShortcutRecordingIssue.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmot {

// When the helper edit form saves. The form has no Save button: an ordinary edit of the target
// is saved 450 ms after the last change (each change restarts the wait), a custom helper's new
// shortcut is checked and saved at once, and whatever still waits when the form goes away is
// saved then. A change of shortcut mode that leaves the helper without a shortcut waits for the
// form to go away (or for the next save, which carries it): the person may only be listening to
// the other choice, and a choice moved back (which gives the helper its shortcut again) then has
// nothing to write, where a save there and back would have rewritten the user's file. In the helpers panel
// (`usesDeferredPanelSave`) it saves nothing: the panel commits its draft itself, and a shortcut change is only
// checked.
//
// Every step writes its line to the debug log. A save the host refuses is never dropped: a
// refused shortcut puts the last saved helper back and shows why under the shortcut; a file
// changed on disk since it was read keeps the edit waiting until the file has been read again,
// then it is merged onto what the file holds and saved; any other refusal is shown in the form
// and keeps the edit unsaved, so the next change or the close tries again; a refusal while the
// form goes away goes to the host, which reports it.
//
// The helper stored elsewhere meanwhile (another program's edit of its file) is merged with the
// form's edits not yet saved, never written over: field by field, the prompt line by line. Where
// both changed the same lines of the prompt, the person's win, and the other version is kept in a
// file beside the helper's and named in the form.
class HelperEditSaveMachine {
public:
    static constexpr std::chrono::milliseconds saveDelay { 450 };

    struct Callbacks {
        // Saves `edited`; `lastSaved` is the helper as the form last saved or read it, so a save that
        // has to wait keeps only what differs from it. No problem: saved (or the window's own Delete
        // removed the helper). A helper whose file went elsewhere comes back as a problem.
        std::function<std::optional<HelperSaveProblem>(const Helper &lastSaved, const Helper &edited)> onSaveHelper;
        std::function<std::optional<ShortcutRecordingIssue>(const Helper &)> onValidateHelperShortcut;
        std::function<void(const AskWindowActionSettings &)> onSaveAsk;
        std::function<void(const CaptureWindowActionSettings &)> onSaveCapture;
        // A refused shortcut save: the form's helper goes back to this value. A change the form
        // reports while this runs is taken as the stored value and not saved again.
        std::function<void(const Helper &)> restoreHelper;
        // hotkeyIssueText() or saveProblem() changed.
        std::function<void()> issuesChanged;
        // A save refused while the form went away.
        std::function<void(const HelperSaveProblem &)> onFlushRefused;
        // Keeps another program's prompt of the helper (`other`, as stored) where the person's
        // lines won over it.
        std::function<KeptPromptVersion(const Helper &other)> keepOtherPromptVersion;
    };

    // What the form tells beside a save problem: the person's lines won over another program's.
    struct Notice {
        QString title;
        QString detail;
        friend bool operator==(const Notice &, const Notice &) = default;
    };

    HelperEditSaveMachine(
        const HelperEditTarget &target, bool usesDeferredPanelSave, Clock &clock, Callbacks callbacks);
    // Forgets any waiting save without saving it: the owner flushes first when it should.
    ~HelperEditSaveMachine();
    HelperEditSaveMachine(const HelperEditSaveMachine &) = delete;
    HelperEditSaveMachine &operator=(const HelperEditSaveMachine &) = delete;

    // The form's values changed (never called for the first values).
    void helperChanged(const Helper &oldValue, const Helper &newValue);
    void askSettingsChanged(const AskWindowActionSettings &settings);
    void captureSettingsChanged(const CaptureWindowActionSettings &settings);
    // The panel reverted its draft: the form's helper is the draft again, as saved; no save.
    void reverted(const Helper &draft);
    // The form goes away: what waits (or was refused) is saved now.
    void flushPendingSaves(const QString &reason);
    // The hotkey editor's change: checked, then (outside the panel) saved at once with every
    // pending edit, since `candidate` carries them; a bare mode change waits, and a change back
    // to the stored helper writes nothing. A problem refuses the change.
    std::optional<HelperSaveProblem> commitHelperHotkeyChange(const Helper &candidate);

    // The headline of the last shortcut problem, shown by the hotkey editor; the editor writes
    // its own into it too.
    const std::optional<QString> &hotkeyIssueText() const { return m_hotkeyIssueText; }
    void setHotkeyIssueText(const std::optional<QString> &text);
    // The last refusal of an ordinary save, until a save of the target succeeds.
    const std::optional<HelperSaveProblem> &saveProblem() const { return m_saveProblem; }
    // The last merge whose prompt lines clashed, for as long as the form lives.
    const std::optional<Notice> &promptClashNotice() const { return m_promptClashNotice; }
    // A save waits, or the last one was refused.
    bool hasUnsavedChanges() const;
    // The helper as its file gives it back (name and prompt trimmed as the reader trims them), so
    // that the form's own save coming back is no change.
    const Helper &lastSavedHelper() const { return m_lastSavedHelper; }
    // The helper as it is now stored (saved or read): it becomes the one the form's edits are
    // made on, and the form's helper becomes it with the edits not yet saved merged onto it
    // (returned; nothing when the stored helper reads as the one known already). A field whose text
    // reads back as the stored one keeps the text as typed, and a prompt changed elsewhere takes the
    // change onto the text as typed. A waiting save stays and writes that helper; a save refused
    // because the file changed is made again now.
    std::optional<Helper> followStoredHelper(const Helper &stored);

private:
    void cancelPendingSave();
    void skipNextHelperChange(const Helper &helper, const QString &reason);
    void scheduleHelperSave(const Helper &helper, const QString &reason);
    // Hands the helper to the host; a success clears any refusal still outstanding.
    std::optional<HelperSaveProblem> saveHelper(const Helper &helper);
    void restoreLastSavedHelper();
    void changeHotkeyIssueText(const std::optional<QString> &text);
    void changeSaveProblem(const std::optional<HelperSaveProblem> &problem);
    void keepOtherPromptVersion(const Helper &other);

    HelperEditTarget::Kind m_kind;
    bool m_usesDeferredPanelSave;
    Clock &m_clock;
    Callbacks m_callbacks;
    Helper m_helper;
    Helper m_lastSavedHelper;
    AskWindowActionSettings m_askSettings;
    CaptureWindowActionSettings m_captureSettings;
    // The hotkey editor's change the form reports next, and why it is not saved again.
    std::optional<Helper> m_skipNextHelperChange;
    QString m_skipReason;
    std::optional<QString> m_hotkeyIssueText;
    std::optional<HelperSaveProblem> m_saveProblem;
    std::optional<Notice> m_promptClashNotice;
    // The one waiting save of the target (0: none) and whether a refused save still needs one.
    Clock::TimerId m_pendingSave = 0;
    bool m_refusedSaveOutstanding = false;
    // The refusal was a file changed on disk: the save is made again once the file is read.
    bool m_refusedUntilFileRead = false;
    // A mode change without a shortcut is not saved yet.
    bool m_modeChangeWaits = false;
    bool m_restoringHelper = false;
    bool m_savingHelper = false;
};

} // namespace quillmot
