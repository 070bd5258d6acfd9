#pragma once

#include "HelperEditSaveMachine.h"
#include "HelperEditTarget.h"

#include "core/Clock.h"
#include "model/GeneratedPromptResult.h"
#include "model/HelperSaveProblem.h"
#include "model/ShortcutRecordingIssue.h"
#include "windows/HelperAuthoring/AskWindowHotkeyRecorderField.h"
#include "windows/HelperAuthoring/HelperHotkeyEditorModel.h"
#include "windows/HelperAuthoring/HelperPromptImportPickerModel.h"
#include "windows/HelperAuthoring/HelperStylePickerModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class KeyEventMonitor;

// The "Edit Helper" form: a custom helper, the Ask window's settings with its shortcut, or the
// Screenshot settings, edited in place and saved by its save machine as they change (there is no
// Save button). Every edit goes through one setter per value, which tells the machine the old and
// the new value; the controls' own models follow the values.
class HelperEditFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The helper edit window makes its form.")
    Q_PROPERTY(bool isCustom READ isCustom CONSTANT FINAL)
    Q_PROPERTY(bool isAsk READ isAsk CONSTANT FINAL)
    Q_PROPERTY(bool isCapture READ isCapture CONSTANT FINAL)
    // The identity row (custom and Ask): the name as typed, blank included.
    Q_PROPERTY(QString name READ name NOTIFY valuesChanged FINAL)
    Q_PROPERTY(quillmot::HelperStylePickerModel *style READ style CONSTANT FINAL)
    // The "TYPE" card: locked ("Assistant"), or the picker's segment (Transform, Dictate, Universal).
    Q_PROPERTY(bool typeLocked READ typeLocked NOTIFY valuesChanged FINAL)
    Q_PROPERTY(int typeIndex READ typeIndex NOTIFY valuesChanged FINAL)
    Q_PROPERTY(QString typeCaption READ typeCaption NOTIFY valuesChanged FINAL)
    Q_PROPERTY(QString outputMode READ outputMode NOTIFY valuesChanged FINAL)
    // The custom helper's shortcut editor, or the Ask window's recorder; null for other targets
    // and without a key monitor (a form without a window: the window always has one).
    Q_PROPERTY(quillmot::HelperHotkeyEditorModel *hotkeyEditor READ hotkeyEditor CONSTANT FINAL)
    Q_PROPERTY(quillmot::AskWindowHotkeyRecorderField *askRecorder READ askRecorder CONSTANT FINAL)
    // The prompt section (custom and Ask).
    Q_PROPERTY(QString promptTitle READ promptTitle CONSTANT FINAL)
    Q_PROPERTY(QString prompt READ prompt NOTIFY valuesChanged FINAL)
    Q_PROPERTY(QString promptPlaceholder READ promptPlaceholder NOTIFY valuesChanged FINAL)
    // The height the prompt editor asks for; it gives way (down to a few lines) before the footer
    // is pushed out of a small window.
    Q_PROPERTY(int promptPreferredHeight READ promptPreferredHeight CONSTANT FINAL)
    Q_PROPERTY(bool promptApplyHighlight READ promptApplyHighlight NOTIFY promptApplyHighlightChanged FINAL)
    Q_PROPERTY(quillmot::HelperPromptImportPickerModel *importPicker READ importPicker CONSTANT FINAL)
    // The Screenshot form: 0 voice, 1 keyboard.
    Q_PROPERTY(int captureInputIndex READ captureInputIndex NOTIFY valuesChanged FINAL)
    Q_PROPERTY(bool includeCursor READ includeCursor NOTIFY valuesChanged FINAL)
    // The last refused save, until a save succeeds.
    Q_PROPERTY(bool hasSaveProblem READ hasSaveProblem NOTIFY saveProblemChanged FINAL)
    Q_PROPERTY(QString saveProblemTitle READ saveProblemTitle NOTIFY saveProblemChanged FINAL)
    Q_PROPERTY(QString saveProblemDetail READ saveProblemDetail NOTIFY saveProblemChanged FINAL)
    // The person's prompt lines won over another program's, whose version was kept aside.
    Q_PROPERTY(bool hasPromptClashNotice READ hasPromptClashNotice NOTIFY promptClashNoticeChanged FINAL)
    Q_PROPERTY(QString promptClashTitle READ promptClashTitle NOTIFY promptClashNoticeChanged FINAL)
    Q_PROPERTY(QString promptClashDetail READ promptClashDetail NOTIFY promptClashNoticeChanged FINAL)

public:
    static constexpr std::chrono::milliseconds promptHighlightTime { 520 };

    struct Callbacks {
        // Saves `edited`, changed from `lastSaved` (HelperEditSaveMachine). No problem: saved (or no
        // helper has that id any more).
        std::function<std::optional<HelperSaveProblem>(const Helper &lastSaved, const Helper &edited)> onSaveHelper;
        std::function<std::optional<ShortcutRecordingIssue>(const Helper &)> onValidateHelperShortcut;
        std::function<void(const QUuid &)> onDeleteHelper;
        std::function<void(const AskWindowActionSettings &)> onSaveAsk;
        std::function<std::optional<HelperSaveProblem>(const WindowHotkey &)> onSaveAskHotkey;
        std::function<void(const CaptureWindowActionSettings &)> onSaveCapture;
        std::function<void(std::function<void(const GeneratedPromptResult &)>)> onRequestGeneratePrompt;
        std::function<void()> onBackToHelpers;
        // Closes the form's host.
        std::function<void()> onClose;
        // A shortcut recorder of the form stopped recording.
        std::function<void()> onRecorderExit;
        std::function<void(const HelperSaveProblem &)> onFlushRefused;
        std::function<KeptPromptVersion(const Helper &other)> keepOtherPromptVersion;
        std::function<void()> beep;
    };

    struct Environment {
        Clock *clock = nullptr; // the system clock when unset
        KeyEventMonitor *keyEventMonitor = nullptr;
        std::function<bool()> isAccessibilityTrusted;
        // Where the prompt library is read from; the user's when unset (tests).
        std::optional<QString> promptLibraryDirectory;
    };

    HelperEditFormModel(
        const HelperEditTarget &target, Callbacks callbacks, Environment environment, QObject *parent = nullptr);
    // Forgets a waiting save: the owner flushes first.
    ~HelperEditFormModel() override;

    HelperEditTarget::Kind kind() const { return m_kind; }
    bool isCustom() const { return m_kind == HelperEditTarget::Kind::custom; }
    bool isAsk() const { return m_kind == HelperEditTarget::Kind::ask; }
    bool isCapture() const { return m_kind == HelperEditTarget::Kind::capture; }

    const Helper &helper() const { return m_helper; }
    const AskWindowActionSettings &askSettings() const { return m_askSettings; }
    const WindowHotkey &askHotkey() const { return m_askHotkey; }
    const CaptureWindowActionSettings &captureSettings() const { return m_captureSettings; }
    const HelperEditSaveMachine &saveMachine() const { return *m_machine; }

    // The one way each value changes: a change reaches the save machine and the views.
    void setHelper(const Helper &helper);
    void setAskSettings(const AskWindowActionSettings &settings);
    void setCaptureSettings(const CaptureWindowActionSettings &settings);

    QString name() const;
    HelperStylePickerModel *style() const { return m_style; }
    bool typeLocked() const;
    int typeIndex() const;
    QString typeCaption() const;
    QString outputMode() const { return toString(m_helper.outputMode); }
    HelperHotkeyEditorModel *hotkeyEditor() const { return m_hotkeyEditor; }
    AskWindowHotkeyRecorderField *askRecorder() const { return m_askRecorder; }
    QString promptTitle() const;
    QString prompt() const;
    QString promptPlaceholder() const;
    int promptPreferredHeight() const { return isAsk() ? 360 : 300; }
    bool promptApplyHighlight() const { return m_promptApplyHighlight; }
    HelperPromptImportPickerModel *importPicker() const { return m_importPicker; }
    int captureInputIndex() const { return m_captureSettings.defaultInputMode == RuntimeInputMode::keyboard ? 1 : 0; }
    bool includeCursor() const { return m_captureSettings.includeCursor; }
    bool hasSaveProblem() const { return m_machine->saveProblem().has_value(); }
    QString saveProblemTitle() const;
    QString saveProblemDetail() const;
    bool hasPromptClashNotice() const { return m_machine->promptClashNotice().has_value(); }
    QString promptClashTitle() const;
    QString promptClashDetail() const;

    // A custom helper's name left blank is shown as typed but not taken into the helper: the
    // last saved name stays until a name is typed, so no save ever writes a nameless helper.
    Q_INVOKABLE void editName(const QString &name);
    Q_INVOKABLE void editPrompt(const QString &prompt);
    // A segment of the type picker; nothing while the type is locked.
    Q_INVOKABLE void chooseType(int index);
    Q_INVOKABLE void chooseOutputMode(const QString &modeName);
    Q_INVOKABLE void chooseCaptureInput(int index);
    Q_INVOKABLE void setIncludeCursor(bool include);
    // Asks for a generated prompt; it is applied only while this form still exists.
    Q_INVOKABLE void generate();
    // The footer's Delete, after its confirmation (custom helpers only), then the host closes.
    Q_INVOKABLE void deleteHelper();
    Q_INVOKABLE void backToHelpers();

    // Generate's and Import's results.
    void applyGenerated(const GeneratedPromptResult &result);
    void applyImported(const HelperPromptImportOption &option);
    // The host goes away: what waits is saved now.
    void flushPendingSaves(const QString &reason);
    // The custom helper as it is now stored, changed by a save or a read of its file: the form
    // shows it with the edits not yet saved put on it, and saves only those from now on.
    void followStoredHelper(const Helper &stored);
    // The form is shown (again): whether hold shortcuts can be watched is asked anew.
    void refreshHoldKeysAvailable();

Q_SIGNALS:
    void valuesChanged();
    void promptApplyHighlightChanged();
    void saveProblemChanged();
    void promptClashNoticeChanged();

private:
    void triggerPromptApplyHighlight();
    void setPromptApplyHighlight(bool on);
    void styleEdited();
    void reloadImportOptions();
    void issuesChanged();

    HelperEditTarget::Kind m_kind;
    Callbacks m_callbacks;
    Clock &m_clock;
    std::optional<QString> m_promptLibraryDirectory;
    std::function<bool()> m_isAccessibilityTrusted;
    Helper m_helper;
    AskWindowActionSettings m_askSettings;
    WindowHotkey m_askHotkey;
    CaptureWindowActionSettings m_captureSettings;
    std::unique_ptr<HelperEditSaveMachine> m_machine;
    HelperStylePickerModel *m_style = nullptr;
    HelperHotkeyEditorModel *m_hotkeyEditor = nullptr;
    AskWindowHotkeyRecorderField *m_askRecorder = nullptr;
    HelperPromptImportPickerModel *m_importPicker = nullptr;
    // The custom helper's name field while it is blank (the helper keeps its last name).
    std::optional<QString> m_blankName;
    bool m_promptApplyHighlight = false;
    // Each trigger's own timer switches the highlight off at its time.
    QList<Clock::TimerId> m_highlightTimers;
};

} // namespace quillmot
