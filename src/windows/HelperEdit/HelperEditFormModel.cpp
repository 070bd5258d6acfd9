/*
 * Holds the values one edit form shows and passes their changes on to the save machine. An edit to
 * a field copies the current value, changes the copy and hands it to that value's setter, which
 * stops if nothing differs, and otherwise stores it, brings the control models in line, emits
 * valuesChanged and tells the machine last. Helper values that come back from the machine, through
 * restoreHelper or followStoredHelper, are assigned directly, so they are not reported to it as
 * new edits. The Ask shortcut goes from its recorder straight to the owner's callback.
 */
#include "HelperEditFormModel.h"

#include "HelperEditFormRules.h"

#include "core/DebugLogger.h"
#include "model/PromptCatalogLoader.h"

#include <QPointer>

namespace quillmot {

// The clock is held by reference and used again in the destructor, so a clock passed in must
// outlive the form. The control models are made last because they start from the values and call
// into the machine.
HelperEditFormModel::HelperEditFormModel(
    const HelperEditTarget &target, Callbacks callbacks, Environment environment, QObject *parent)
    : QObject(parent)
    , m_kind(target.kind())
    , m_callbacks(std::move(callbacks))
    , m_clock(environment.clock ? *environment.clock : Clock::system())
    , m_promptLibraryDirectory(std::move(environment.promptLibraryDirectory))
    , m_isAccessibilityTrusted(std::move(environment.isAccessibilityTrusted))
    , m_helper(helperEditInitialHelper(target))
{
    // A custom target matches neither branch and leaves both settings at their defaults. An Ask
    // target without a shortcut starts from a default WindowHotkey.
    if (const auto *ask = std::get_if<HelperEditTarget::Ask>(&target.value)) {
        m_askSettings = ask->settings;
        m_askHotkey = ask->hotkey.value_or(WindowHotkey());
    } else if (const auto *capture = std::get_if<HelperEditTarget::Capture>(&target.value)) {
        m_captureSettings = capture->settings;
    }

    HelperEditSaveMachine::Callbacks machine;
    machine.onSaveHelper = m_callbacks.onSaveHelper;
    machine.onValidateHelperShortcut = m_callbacks.onValidateHelperShortcut;
    machine.onSaveAsk = m_callbacks.onSaveAsk;
    machine.onSaveCapture = m_callbacks.onSaveCapture;
    machine.onFlushRefused = m_callbacks.onFlushRefused;
    machine.keepOtherPromptVersion = m_callbacks.keepOtherPromptVersion;
    // The refused value is back to what is stored: nothing to save again.
    machine.restoreHelper = [this](const Helper &saved) {
        if (saved == m_helper)
            return;
        // Assigned without setHelper, which would report the restored value to the machine as
        // another edit.
        m_helper = saved;
        if (m_hotkeyEditor)
            m_hotkeyEditor->setHelper(saved);
        m_style->setSymbolName(saved.symbolName);
        m_style->setAccent(saved.accent);
        emit valuesChanged();
    };
    machine.issuesChanged = [this] { issuesChanged(); };
    m_machine = std::make_unique<HelperEditSaveMachine>(target, false, m_clock, std::move(machine));

    // Made for every kind of target, because setHelper and styleEdited use it without a null
    // check. The machine's restoreHelper does too, so that callback must not run before this line.
    m_style = new HelperStylePickerModel(this);
    m_style->setSymbolName(isAsk() ? m_askSettings.symbolName : m_helper.symbolName);
    m_style->setAccent(isAsk() ? m_askSettings.accent : m_helper.accent);
    // Only `edited` is connected. When the form itself sets the symbol or accent, that signal
    // stays silent, so following a value does not start another edit.
    connect(m_style, &HelperStylePickerModel::edited, this, &HelperEditFormModel::styleEdited);

    if (environment.keyEventMonitor && isCustom()) {
        HelperHotkeyEditorModel::Callbacks editor;
        editor.onChange = [this](const Helper &candidate) {
            // The machine is asked first, and the form takes the candidate only when no problem
            // comes back. Otherwise this handler leaves the helper alone and returns the problem
            // to the editor.
            std::optional<HelperSaveProblem> problem = m_machine->commitHelperHotkeyChange(candidate);
            if (!problem)
                setHelper(candidate);
            return problem;
        };
        // The owner may leave this callback empty, and calling an empty std::function throws,
        // hence the check inside the wrapper.
        editor.onRecorderExit = [this] {
            if (m_callbacks.onRecorderExit)
                m_callbacks.onRecorderExit();
        };
        editor.beep = m_callbacks.beep;
        editor.issueBinding = [this] { return m_machine->hotkeyIssueText(); };
        editor.setIssueBinding = [this](const std::optional<QString> &text) { m_machine->setHotkeyIssueText(text); };
        m_hotkeyEditor
            = new HelperHotkeyEditorModel(*environment.keyEventMonitor, m_clock, m_helper, std::move(editor), this);
        // Needs m_hotkeyEditor to be set already, as it does nothing without an editor.
        refreshHoldKeysAvailable();
    } else if (environment.keyEventMonitor && isAsk()) {
        AskWindowHotkeyRecorderField::Callbacks recorder;
        // The recorder reads and writes m_askHotkey through these two functions. Neither the save
        // machine nor valuesChanged is involved.
        recorder.hotkey = [this] { return m_askHotkey; };
        recorder.setHotkey = [this](const WindowHotkey &hotkey) { m_askHotkey = hotkey; };
        recorder.onChange = m_callbacks.onSaveAskHotkey;
        recorder.onRecorderExit = [this] {
            if (m_callbacks.onRecorderExit)
                m_callbacks.onRecorderExit();
        };
        recorder.beep = m_callbacks.beep;
        m_askRecorder = new AskWindowHotkeyRecorderField(*environment.keyEventMonitor, std::move(recorder), this);
    }

    // Starts without options; they are loaded when the picker is presented.
    m_importPicker = new HelperPromptImportPickerModel(
        {}, HelperPromptImportPickerModel::VisualStyle::Subdued,
        [this](const HelperPromptImportOption &option) { applyImported(option); }, this);
    // The library is the user's file, read as it stands each time the picker opens.
    connect(m_importPicker, &HelperPromptImportPickerModel::presentedChanged, this, [this] {
        // The check keeps the picker's closing from reading the library again.
        if (m_importPicker->isPresented())
            reloadImportOptions();
    });
}

HelperEditFormModel::~HelperEditFormModel()
{
    // The scheduled callbacks capture `this`, so one that fired after the form was gone would use
    // a destroyed object.
    for (const Clock::TimerId timer : std::as_const(m_highlightTimers))
        m_clock.cancel(timer);
}

void HelperEditFormModel::setHelper(const Helper &helper)
{
    if (helper == m_helper)
        return;
    const Helper old = m_helper;
    m_helper = helper;
    // A changed name replaces a blank left in the field, whichever caller brought it. A change to
    // another part of the helper, such as its prompt, leaves the blank showing.
    if (helper.name != old.name)
        m_blankName.reset();
    if (m_hotkeyEditor)
        m_hotkeyEditor->setHelper(helper);
    // In an Ask form the picker shows the Ask settings' symbol and accent, which a helper's must
    // not overwrite.
    if (isCustom()) {
        m_style->setSymbolName(helper.symbolName);
        m_style->setAccent(helper.accent);
    }
    emit valuesChanged();
    // Told last, when the form already holds the new value: if the machine calls restoreHelper
    // during this call, the comparison there sees the value to be undone.
    m_machine->helperChanged(old, helper);
}

void HelperEditFormModel::followStoredHelper(const Helper &stored)
{
    if (!isCustom() || stored.id != m_helper.id)
        return;
    const std::optional<Helper> shown = m_machine->followStoredHelper(stored);
    // The machine works out what to show; no value, or one equal to the current helper, leaves the
    // form untouched. What follows bypasses setHelper because the machine already knows this
    // value.
    if (!shown || *shown == m_helper)
        return;
    // A name left blank in the field stays blank; the helper holds the stored one meanwhile.
    m_helper = *shown;
    if (m_hotkeyEditor)
        m_hotkeyEditor->setHelper(m_helper);
    m_style->setSymbolName(m_helper.symbolName);
    m_style->setAccent(m_helper.accent);
    emit valuesChanged();
}

void HelperEditFormModel::setAskSettings(const AskWindowActionSettings &settings)
{
    if (settings == m_askSettings)
        return;
    m_askSettings = settings;
    if (isAsk()) {
        m_style->setSymbolName(settings.symbolName);
        m_style->setAccent(settings.accent);
    }
    emit valuesChanged();
    // The machine gets only the new settings here, whereas for a helper it gets the old value as
    // well.
    m_machine->askSettingsChanged(settings);
}

void HelperEditFormModel::setCaptureSettings(const CaptureWindowActionSettings &settings)
{
    if (settings == m_captureSettings)
        return;
    m_captureSettings = settings;
    emit valuesChanged();
    m_machine->captureSettingsChanged(settings);
}

QString HelperEditFormModel::name() const
{
    if (isAsk())
        return m_askSettings.name;
    // m_blankName has a value only while the field is blank, so a field holding two spaces shows
    // those and not the name the helper keeps.
    return m_blankName.value_or(m_helper.name);
}

bool HelperEditFormModel::typeLocked() const
{
    return helperTypeIsLocked(m_helper);
}

int HelperEditFormModel::typeIndex() const
{
    // Tested first because a universal helper has a source too, which would otherwise give 0 or 1.
    // The results are positions in chooseType's array, and the two must stay in step.
    if (m_helper.isUniversal)
        return 2;
    return m_helper.source == Helper::Source::voice ? 1 : 0;
}

QString HelperEditFormModel::typeCaption() const
{
    return helperTypeCaption(m_helper);
}

QString HelperEditFormModel::promptTitle() const
{
    return isAsk() ? QStringLiteral("BASELINE PROMPT") : QStringLiteral("PROMPT");
}

QString HelperEditFormModel::prompt() const
{
    return isAsk() ? m_askSettings.baselinePrompt : m_helper.prompt;
}

QString HelperEditFormModel::promptPlaceholder() const
{
    return isAsk() ? askBaselinePromptPlaceholder() : helperPromptPlaceholder(m_helper.source);
}

QString HelperEditFormModel::saveProblemTitle() const
{
    const auto &problem = m_machine->saveProblem();
    return problem ? problem->title() : QString();
}

QString HelperEditFormModel::saveProblemDetail() const
{
    const auto &problem = m_machine->saveProblem();
    return problem ? problem->detail() : QString();
}

QString HelperEditFormModel::promptClashTitle() const
{
    const auto &notice = m_machine->promptClashNotice();
    return notice ? notice->title : QString();
}

QString HelperEditFormModel::promptClashDetail() const
{
    const auto &notice = m_machine->promptClashNotice();
    return notice ? notice->detail : QString();
}

void HelperEditFormModel::editName(const QString &name)
{
    if (isAsk()) {
        AskWindowActionSettings settings = m_askSettings;
        settings.name = name; // as typed: the stored value is trimmed when it is read back
        setAskSettings(settings);
    } else if (isCustom()) {
        // Trimming serves only this test: a name with spaces around it is kept as typed. A blank
        // name stays in m_blankName and never reaches the machine.
        if (name.trimmed().isEmpty()) {
            // An optional without a value equals no string, so the first blank always gets past
            // this. Only the same blank repeated stops here.
            if (m_blankName == name)
                return;
            m_blankName = name;
            emit valuesChanged();
            return;
        }
        // Noted before the reset, because an equal helper would bring no signal from setHelper. If
        // the helper is "Notes" and the field was cleared, typing "Notes" again must be announced
        // here.
        const bool wasBlank = m_blankName.has_value();
        m_blankName.reset();
        Helper helper = m_helper;
        helper.name = name;
        if (helper == m_helper) {
            // The last saved name typed again: nothing to save, but the field is no longer blank.
            if (wasBlank)
                emit valuesChanged();
            return;
        }
        setHelper(helper);
    }
}

void HelperEditFormModel::editPrompt(const QString &prompt)
{
    if (isAsk()) {
        AskWindowActionSettings settings = m_askSettings;
        settings.baselinePrompt = prompt;
        setAskSettings(settings);
    } else if (isCustom()) {
        Helper helper = m_helper;
        helper.prompt = prompt;
        setHelper(helper);
    }
}

void HelperEditFormModel::chooseType(int index)
{
    static constexpr Helper::DisplayType types[]
        = { Helper::DisplayType::transform, Helper::DisplayType::dictate, Helper::DisplayType::universal };
    if (!isCustom() || typeLocked() || index < 0 || index >= int(std::size(types)))
        return;
    Helper helper = m_helper;
    // Done on the copy, so whatever this alters in the helper reaches the machine as one change.
    helper.setDisplayType(types[index]);
    setHelper(helper);
}

void HelperEditFormModel::chooseOutputMode(const QString &modeName)
{
    const std::optional<Helper::OutputMode> mode = fromString<Helper::OutputMode>(modeName);
    // A mode name that matches no output mode gives no value and changes nothing.
    if (!isCustom() || !mode)
        return;
    Helper helper = m_helper;
    helper.outputMode = *mode;
    setHelper(helper);
}

void HelperEditFormModel::chooseCaptureInput(int index)
{
    if (index < 0 || index > 1)
        return;
    CaptureWindowActionSettings settings = m_captureSettings;
    // The reverse of captureInputIndex, which reads keyboard as 1 and anything else as 0; change
    // both together.
    settings.defaultInputMode = index == 1 ? RuntimeInputMode::keyboard : RuntimeInputMode::voice;
    setCaptureSettings(settings);
}

void HelperEditFormModel::setIncludeCursor(bool include)
{
    CaptureWindowActionSettings settings = m_captureSettings;
    settings.includeCursor = include;
    setCaptureSettings(settings);
}

void HelperEditFormModel::generate()
{
    if (isCapture())
        return;
    if (!m_callbacks.onRequestGeneratePrompt) {
        DebugLogger::log(QStringLiteral("helper edit: prompt generation is not available"));
        return;
    }
    // The result may come after the window (and this form) is gone.
    m_callbacks.onRequestGeneratePrompt(
        [form = QPointer<HelperEditFormModel>(this)](const GeneratedPromptResult &result) {
            if (form)
                form->applyGenerated(result);
        });
}

// The current value is copied when the result arrives, not when it was asked for, so edits made
// while waiting are part of what the result is applied to.
void HelperEditFormModel::applyGenerated(const GeneratedPromptResult &result)
{
    if (isAsk()) {
        AskWindowActionSettings settings = m_askSettings;
        applyGeneratedPrompt(settings, result);
        setAskSettings(settings);
    } else if (isCustom()) {
        Helper helper = m_helper;
        applyGeneratedPrompt(helper, result);
        setHelper(helper);
    } else {
        // Returning here also skips the highlight, as a Screenshot form has no prompt.
        return;
    }
    // Reached even when the result equals the current value and the setter returned early, so the
    // highlight shows then too.
    triggerPromptApplyHighlight();
}

void HelperEditFormModel::applyImported(const HelperPromptImportOption &option)
{
    if (isAsk()) {
        AskWindowActionSettings settings = m_askSettings;
        applyImportedPrompt(settings, option);
        setAskSettings(settings);
    } else if (isCustom()) {
        Helper helper = m_helper;
        applyImportedPrompt(helper, option);
        setHelper(helper);
    } else {
        return;
    }
    triggerPromptApplyHighlight();
}

void HelperEditFormModel::deleteHelper()
{
    if (!isCustom())
        return;
    // A host may let the form go as it deletes the helper; then there is nothing left to close.
    const QPointer<HelperEditFormModel> alive(this);
    // The callbacks and the id are copied first because removing the helper may destroy this form,
    // and its members with it. A reference to m_helper.id would dangle while `remove` is still
    // using it.
    const std::function<void()> close = m_callbacks.onClose;
    const std::function<void(const QUuid &)> remove = m_callbacks.onDeleteHelper;
    const QUuid id = m_helper.id;
    if (remove)
        remove(id);
    if (alive && close)
        close();
}

void HelperEditFormModel::backToHelpers()
{
    if (m_callbacks.onBackToHelpers)
        m_callbacks.onBackToHelpers();
}

void HelperEditFormModel::flushPendingSaves(const QString &reason)
{
    m_machine->flushPendingSaves(reason);
}

void HelperEditFormModel::refreshHoldKeysAvailable()
{
    // Without a function to ask, hold shortcuts count as available.
    if (m_hotkeyEditor)
        m_hotkeyEditor->setHoldKeysAvailable(m_isAccessibilityTrusted ? m_isAccessibilityTrusted() : true);
}

void HelperEditFormModel::triggerPromptApplyHighlight()
{
    setPromptApplyHighlight(true);
    // Not restarted by a later trigger: every trigger switches it off at its own time.
    auto timer = std::make_shared<Clock::TimerId>(0);
    *timer = m_clock.schedule(promptHighlightTime, [this, timer] {
        // The id is known only once schedule has returned, so the callback reads it through the
        // shared pointer to find its own entry.
        m_highlightTimers.removeOne(*timer);
        // With triggers at 0 and 300 ms, the first timer ends the highlight at 520 ms. The second,
        // at 820 ms, finds it off and emits nothing.
        setPromptApplyHighlight(false);
    });
    // Kept so the destructor can cancel it. The callback must not run before schedule returns, or
    // this would add an id whose removal has already been tried.
    m_highlightTimers << *timer;
}

void HelperEditFormModel::setPromptApplyHighlight(bool on)
{
    if (on == m_promptApplyHighlight)
        return;
    m_promptApplyHighlight = on;
    emit promptApplyHighlightChanged();
}

// The signal does not say which of the two was chosen, so both are copied. Choosing the current
// icon or swatch again gives an equal value, and the setter stops there without a save.
void HelperEditFormModel::styleEdited()
{
    if (isAsk()) {
        AskWindowActionSettings settings = m_askSettings;
        settings.symbolName = m_style->symbolName();
        settings.accent = m_style->accent();
        setAskSettings(settings);
    } else if (isCustom()) {
        Helper helper = m_helper;
        helper.symbolName = m_style->symbolName();
        helper.accent = m_style->accent();
        setHelper(helper);
    }
}

void HelperEditFormModel::reloadImportOptions()
{
    const PromptLibrary library = PromptLibrary::read(PromptCatalogLoader(m_promptLibraryDirectory));
    m_importPicker->setOptions(promptImportOptions(library.catalog));
}

void HelperEditFormModel::issuesChanged()
{
    // The machine's shortcut message is the editor's shared slot; the editor shows a new one.
    if (m_hotkeyEditor && m_hotkeyEditor->issueText() != m_machine->hotkeyIssueText())
        m_hotkeyEditor->showIssue(m_machine->hotkeyIssueText());
    // The machine's one callback does not tell which issue changed, so both signals go out and the
    // views read the values again.
    emit saveProblemChanged();
    emit promptClashNoticeChanged();
}

} // namespace quillmot
