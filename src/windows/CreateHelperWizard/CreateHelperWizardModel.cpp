/*
 * Drives a three-step wizard that gathers a helper draft and a prompt, and hands both to a
 * callback for saving. Edits end in `changed` and `persistDraft`, so the page and the kept draft
 * follow together; helper edits pass through `draftEdited` first, which brings the style and
 * shortcut editors in line. Leaving the prompt step starts an improvement run, and `create` later
 * takes that run's text, waits for it, or starts another. Runs and the creation callback capture
 * what they need by value or shared pointer and reach the wizard through a `QPointer`, because the
 * wizard may be destroyed before they finish.
 */
#include "CreateHelperWizardModel.h"

#include "CreateHelperWizardRules.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "windows/HelperAuthoring/HelperPromptImportRules.h"

#include <QPointer>

namespace quillmot {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a state is added. Until it is handled, such a state reads as "upcoming".
QString wizardStepStateName(CreateHelperWizardStepState state)
{
    switch (state) {
    case CreateHelperWizardStepState::completed:
        return QStringLiteral("completed");
    case CreateHelperWizardStepState::current:
        return QStringLiteral("current");
    case CreateHelperWizardStepState::upcoming:
        break;
    }
    return QStringLiteral("upcoming");
}

QString wizardConnectorToneName(CreateHelperWizardConnectorTone tone)
{
    switch (tone) {
    case CreateHelperWizardConnectorTone::done:
        return QStringLiteral("done");
    case CreateHelperWizardConnectorTone::idle:
        return QStringLiteral("idle");
    case CreateHelperWizardConnectorTone::active:
        break;
    }
    return QStringLiteral("active");
}

// The order sets the order of the `stepStates` list, which has to agree with the numbers
// `stepIndex` gives for the same steps.
constexpr CreateHelperWizardStep wizardSteps[] = {
    CreateHelperWizardStep::type,
    CreateHelperWizardStep::prompt,
    CreateHelperWizardStep::setup,
};

// The position is the card number `chooseType` receives, so 1 gives dictate. `selectedCard` gets
// its number from a cast instead, so reordering this table alone would make a click and the shown
// choice disagree.
constexpr Helper::DisplayType wizardCards[] = {
    Helper::DisplayType::transform,
    Helper::DisplayType::dictate,
    Helper::DisplayType::universal,
    Helper::DisplayType::assistant,
};

// Each option carries the whole template as its last field, so a pick can be applied without
// looking the id up again.
QList<HelperPromptImportOption> wizardImportOptions(const QList<PromptTemplate> &templates)
{
    QList<HelperPromptImportOption> options;
    for (const PromptTemplate &promptTemplate : templates)
        options.append({ promptTemplate.id, promptTemplate.title, promptTemplate.body, promptTemplate });
    return options;
}

} // namespace

// The clock is kept by reference, so one passed in through the environment has to outlive the
// wizard.
CreateHelperWizardModel::CreateHelperWizardModel(QList<PromptTemplate> templates, Callbacks callbacks,
    std::function<void()> onClose, std::optional<DraftState> initialDraft, Environment environment, QObject *parent)
    : QObject(parent)
    , m_templates(std::move(templates))
    , m_callbacks(std::move(callbacks))
    , m_onClose(std::move(onClose))
    , m_clock(environment.clock ? *environment.clock : Clock::system())
    , m_isAccessibilityTrusted(std::move(environment.isAccessibilityTrusted))
    , m_draft(createHelperWizardInitialHelper())
{
    // A kept draft is restored before the style and shortcut editors are made below, because both
    // take their first values from `m_draft`.
    if (initialDraft) {
        m_step = initialDraft->step;
        m_prompt = initialDraft->prompt;
        m_draft = initialDraft->draftHelper;
        m_selectedTemplateID = initialDraft->selectedTemplateID;
        m_improveWithAI = initialDraft->improveWithAI;
        m_languageMode = initialDraft->languageMode;
    }

    m_style = new HelperStylePickerModel(this);
    m_style->setSymbolName(m_draft.symbolName);
    m_style->setAccent(m_draft.accent);
    // Symbol and accent are copied together whichever of them was edited, and the rest of the
    // draft stays as it is.
    connect(m_style, &HelperStylePickerModel::edited, this, [this] {
        Helper helper = m_draft;
        helper.symbolName = m_style->symbolName();
        helper.accent = m_style->accent();
        setDraftHelper(helper);
    });

    if (environment.keyEventMonitor) {
        HelperHotkeyEditorModel::Callbacks editor;
        // The editor keeps a shortcut only when the check finds nothing against it.
        editor.onChange = [this](const Helper &candidate) -> std::optional<HelperSaveProblem> {
            // Returning the problem before `setDraftHelper` leaves the draft with its previous
            // shortcut.
            if (const std::optional<ShortcutRecordingIssue> issue = validateShortcut(candidate))
                return HelperSaveProblem::shortcut(*issue);
            setDraftHelper(candidate);
            return std::nullopt;
        };
        editor.onRecorderExit = [this] {
            if (m_callbacks.onRecorderExit)
                m_callbacks.onRecorderExit();
        };
        editor.beep = m_callbacks.beep;
        m_hotkeyEditor
            = new HelperHotkeyEditorModel(*environment.keyEventMonitor, m_clock, m_draft, std::move(editor), this);
        // The permission is asked once, while the wizard is built. With no check supplied, hold
        // keys count as available.
        m_hotkeyEditor->setHoldKeysAvailable(m_isAccessibilityTrusted ? m_isAccessibilityTrusted() : true);
    }

    m_importPicker = new HelperPromptImportPickerModel(
        wizardImportOptions(m_templates), HelperPromptImportPickerModel::VisualStyle::Standard,
        [this](const HelperPromptImportOption &option) {
            if (option.promptTemplate)
                applyTemplate(*option.promptTemplate);
        },
        this);
}

CreateHelperWizardModel::~CreateHelperWizardModel()
{
    // A creation under way holds the run it waits for and finishes without the wizard.
    if (!m_isCreating)
        dropBackgroundImprove();
}

// Gives none also when the id is set but no template in the list has it, as can happen with a
// restored draft whose template has since been removed.
std::optional<PromptTemplate> CreateHelperWizardModel::selectedTemplate() const
{
    if (!m_selectedTemplateID)
        return std::nullopt;
    for (const PromptTemplate &promptTemplate : m_templates) {
        if (promptTemplate.id == *m_selectedTemplateID)
            return promptTemplate;
    }
    return std::nullopt;
}

// The values are positional and must follow the field order of the draft state. A running
// improvement, its text and the last save problem are not part of it, so a restored wizard starts
// without them.
CreateHelperWizardModel::DraftState CreateHelperWizardModel::draftState() const
{
    return { m_step, m_prompt, m_draft, m_selectedTemplateID, m_improveWithAI, m_languageMode };
}

// Without a callback no shortcut is refused.
std::optional<ShortcutRecordingIssue> CreateHelperWizardModel::validateShortcut(const Helper &helper) const
{
    return m_callbacks.onValidateHelperShortcut ? m_callbacks.onValidateHelperShortcut(helper) : std::nullopt;
}

QStringList CreateHelperWizardModel::stepStates() const
{
    QStringList states;
    for (const Step step : wizardSteps)
        states.append(wizardStepStateName(createHelperWizardStepState(step, m_step)));
    return states;
}

QStringList CreateHelperWizardModel::connectorTones() const
{
    return {
        wizardConnectorToneName(createHelperWizardConnectorTone(Step::type, Step::prompt, m_step)),
        wizardConnectorToneName(createHelperWizardConnectorTone(Step::prompt, Step::setup, m_step)),
    };
}

bool CreateHelperWizardModel::canGoBack() const
{
    return createHelperWizardCanGoBack(m_step, m_isCreating);
}

bool CreateHelperWizardModel::canGoNext() const
{
    return createHelperWizardCanGoNext(m_step, m_isCreating, m_draft, m_prompt);
}

int CreateHelperWizardModel::selectedCard() const
{
    return static_cast<int>(createHelperWizardSelectedCard(m_draft));
}

QString CreateHelperWizardModel::promptPlaceholder() const
{
    return createHelperWizardPromptPlaceholder(m_draft.source);
}

bool CreateHelperWizardModel::canUseImproveWithAI() const
{
    return !createHelperWizardTrimmed(m_prompt).isEmpty();
}

QString CreateHelperWizardModel::createProblemTitle() const
{
    return m_createProblem ? m_createProblem->title() : QString();
}

QString CreateHelperWizardModel::createProblemDetail() const
{
    return m_createProblem ? m_createProblem->detail() : QString();
}

// An equal helper ends here, so an editor that reports back the value it was just given causes no
// second round of updates and no needless write of the draft.
void CreateHelperWizardModel::setDraftHelper(const Helper &helper)
{
    if (helper == m_draft)
        return;
    m_draft = helper;
    draftEdited();
}

// Expects `m_draft` to be changed already. The editors are updated before `changed` goes out, so
// whoever reacts to the signal finds them in step with the draft. The shortcut editor is null when
// the wizard was made without a key monitor.
void CreateHelperWizardModel::draftEdited()
{
    m_style->setSymbolName(m_draft.symbolName);
    m_style->setAccent(m_draft.accent);
    if (m_hotkeyEditor)
        m_hotkeyEditor->setHelper(m_draft);
    emit changed();
    persistDraft();
}

// Works on a copy so that `setDraftHelper` can compare it with the current draft; changing
// `m_draft` in place would make the two equal and skip the update.
void CreateHelperWizardModel::selectType(Helper::DisplayType type)
{
    Helper helper = m_draft;
    createHelperWizardSelectType(helper, type, selectedTemplate().has_value());
    setDraftHelper(helper);
}

// Calls `draftEdited` directly instead of going through `setDraftHelper`: the prompt, the template
// id and the switch change here too, and they must be announced and kept even when the helper
// itself comes out the same.
void CreateHelperWizardModel::applyTemplate(const PromptTemplate &promptTemplate)
{
    m_selectedTemplateID = promptTemplate.id;
    m_prompt = promptTemplate.body;
    m_improveWithAI = true;
    createHelperWizardApplyTemplate(m_draft, promptTemplate);
    draftEdited();
}

void CreateHelperWizardModel::persistDraft()
{
    if (m_callbacks.onDraftChanged)
        m_callbacks.onDraftChanged(draftState());
}

void CreateHelperWizardModel::chooseType(int card)
{
    if (card < 0 || card >= static_cast<int>(std::size(wizardCards)))
        return;
    selectType(wizardCards[card]);
}

// Text of spaces alone counts as empty for the switch, though it is kept as typed. The selected
// template stays selected however far the text moves away from its body.
void CreateHelperWizardModel::editPrompt(const QString &prompt)
{
    if (prompt == m_prompt)
        return;
    m_prompt = prompt;
    if (createHelperWizardTrimmed(prompt).isEmpty())
        m_improveWithAI = false;
    emit changed();
    persistDraft();
}

void CreateHelperWizardModel::setImproveWithAI(bool on)
{
    // A blank prompt has nothing to improve: the switch stays off.
    if (on == m_improveWithAI || (on && !canUseImproveWithAI()))
        return;
    m_improveWithAI = on;
    emit changed();
    persistDraft();
}

void CreateHelperWizardModel::editName(const QString &name)
{
    Helper helper = m_draft;
    helper.name = name;
    setDraftHelper(helper);
}

// A name that matches no output mode leaves the draft untouched.
void CreateHelperWizardModel::chooseOutputMode(const QString &modeName)
{
    const std::optional<Helper::OutputMode> mode = fromString<Helper::OutputMode>(modeName);
    if (!mode)
        return;
    Helper helper = m_draft;
    helper.outputMode = *mode;
    setDraftHelper(helper);
}

// Moves without checking; `goBack` and `goNext` ask whether the move is allowed first.
void CreateHelperWizardModel::setStep(Step step)
{
    m_step = step;
    emit changed();
    persistDraft();
}

void CreateHelperWizardModel::goBack()
{
    if (!canGoBack())
        return;
    setStep(m_step == Step::setup ? Step::prompt : Step::type);
}

void CreateHelperWizardModel::goNext()
{
    if (!canGoNext())
        return;
    if (m_step == Step::setup) {
        create();
        return;
    }
    // The improvement starts on the way out of the prompt step, so it can run while the user fills
    // in the setup step.
    if (m_step == Step::prompt)
        startBackgroundPromptImproveIfNeeded();
    setStep(m_step == Step::type ? Step::prompt : Step::setup);
}

// The task holds the run weakly while the run holds the task, so the two do not keep each other
// alive. Whoever wants the result must keep the returned pointer; once it is let go, a late result
// is dropped. The callback is copied so that the task does not need the wizard.
std::shared_ptr<CreateHelperWizardModel::ImproveRun> CreateHelperWizardModel::startImprove(
    const QString &prompt, PromptLanguageMode mode)
{
    auto run = std::make_shared<ImproveRun>();
    std::weak_ptr<ImproveRun> weak = run;
    auto improve = m_callbacks.onImprovePrompt;
    run->task = CancellableTask::start(
        [improve, prompt, mode, weak](CancellationToken token) -> QCoro::Task<void> {
            if (!improve)
                throw Error(QStringLiteral("Prompt improvement is not available."));
            const QString text = co_await improve(prompt, mode, token);
            // An answer that arrives after a cancel is thrown away here, before it can be stored
            // as the run's text.
            token.throwIfCancelled();
            // A blank answer is turned into a failure, so the creation falls back to the typed
            // prompt instead of saving an empty one.
            if (createHelperWizardTrimmed(text).isEmpty())
                throw Error(QStringLiteral("The model returned an empty prompt."));
            if (const std::shared_ptr<ImproveRun> held = weak.lock())
                held->text = text;
        },
        [weak](std::exception_ptr error) {
            const std::shared_ptr<ImproveRun> held = weak.lock();
            if (!held)
                return;
            held->error = error;
            // Set before the callback runs, so a caller who comes later sees that no further call
            // will follow and collects the result directly.
            held->finished = true;
            if (held->onFinished) {
                // The callback is moved out and cleared before the call. It usually holds the run
                // itself, and leaving it in place would keep the run alive for good.
                const std::function<void()> finished = std::move(held->onFinished);
                held->onFinished = nullptr;
                finished();
            }
        });
    return run;
}

// The callback is cleared before the cancel, so a task that ends at once on cancelling reports to
// nobody. A creation waiting on this run would then never finish, which is why the destructor
// skips this while one is under way.
void CreateHelperWizardModel::dropBackgroundImprove()
{
    if (m_backgroundRun) {
        m_backgroundRun->onFinished = nullptr;
        if (m_backgroundRun->task)
            m_backgroundRun->task->cancel();
    }
    m_backgroundRun.reset();
}

void CreateHelperWizardModel::startBackgroundPromptImproveIfNeeded()
{
    const QString trimmed = createHelperWizardTrimmed(m_prompt);
    if (!m_improveWithAI || trimmed.isEmpty()) {
        dropBackgroundImprove();
        m_backgroundImprovedPrompt.reset();
        return;
    }
    // Going back and pressing Next again with the same text keeps the earlier run: "Fix it" and
    // "Fix it " trim to the same prompt. A changed text or language mode starts a new one, and so
    // does having neither a run nor a text left, as after the switch was off for a while. A
    // finished run nobody has collected still counts as held.
    const bool needed = trimmed != m_backgroundImprovePrompt || m_languageMode != m_backgroundImproveLanguageMode
        || (!m_backgroundRun && !m_backgroundImprovedPrompt);
    if (!needed)
        return;
    dropBackgroundImprove();
    m_backgroundImprovePrompt = trimmed;
    m_backgroundImproveLanguageMode = m_languageMode;
    m_backgroundImprovedPrompt.reset();
    m_backgroundRun = startImprove(trimmed, m_languageMode);
}

// `done` may be called before this returns or much later, even after the wizard is gone, so it
// must not rely on either. With the improvement switched off it gets the prompt back unchanged.
void CreateHelperWizardModel::improvedPromptIfReady(
    const QString &prompt, PromptLanguageMode mode, std::function<void(std::optional<QString>)> done)
{
    if (!m_improveWithAI) {
        done(prompt);
        return;
    }
    // What a run ended with: its text, or none with the failure in the debug log.
    auto outcome = [](const ImproveRun &run) -> std::optional<QString> {
        if (run.text)
            return run.text;
        DebugLogger::log(QStringLiteral("create helper wizard: the prompt was not improved, the typed prompt is "
                                        "used: %1")
                             .arg(describeError(run.error)));
        return std::nullopt;
    };
    std::shared_ptr<ImproveRun> run;
    // The stored prompt is trimmed, so the prompt passed in has to be trimmed too or a fitting
    // background run is missed.
    if (prompt == m_backgroundImprovePrompt && mode == m_backgroundImproveLanguageMode) {
        if (m_backgroundImprovedPrompt) {
            done(m_backgroundImprovedPrompt);
            return;
        }
        run = m_backgroundRun;
    }
    const bool background = run != nullptr;
    if (!run)
        run = startImprove(prompt, mode);
    QPointer<CreateHelperWizardModel> self(this);
    auto collect = [self, run, background, outcome, done] {
        const std::optional<QString> text = outcome(*run);
        // The result is kept only if this run is still the wizard's current one. After a refused
        // save, pressing Create Helper again with the same prompt then finds the text at once and
        // asks the model no second time.
        if (background && self && self->m_backgroundRun == run) {
            self->m_backgroundRun.reset();
            self->m_backgroundImprovedPrompt = text;
        }
        done(text);
    };
    if (run->finished)
        collect();
    else
        run->onFinished = collect;
}

void CreateHelperWizardModel::create()
{
    if (!canGoNext())
        return;
    const QString trimmed = createHelperWizardTrimmed(m_prompt);
    // Prompt and draft are fixed at this moment; edits made while the improvement is awaited do
    // not reach the helper being saved.
    const CreateHelperDraft draft = createHelperWizardDraft(m_draft);
    // Has to come before `improvedPromptIfReady`, which may complete the whole creation before it
    // returns. Set afterwards, the flag would stay on with nothing left to clear it.
    m_isCreating = true;
    m_createProblem.reset();
    emit changed();
    QPointer<CreateHelperWizardModel> self(this);
    // Held apart from the wizard: a wizard closed meanwhile still hands the helper on.
    auto onCreate = m_callbacks.onCreate;
    improvedPromptIfReady(trimmed, m_languageMode, [self, onCreate, trimmed, draft](std::optional<QString> improved) {
        GeneratedPromptResult result;
        // No improved text means the improvement failed, and the helper is created with the typed
        // prompt.
        result.prompt = improved.value_or(trimmed);
        result.draft = draft;
        std::optional<HelperSaveProblem> problem;
        if (onCreate)
            problem = onCreate(result);
        else
            problem = HelperSaveProblem::saveFailed(QStringLiteral("Nothing is set up to save the helper."));
        if (problem)
            DebugLogger::log(QStringLiteral("create helper wizard: %1: %2").arg(problem->title(), problem->detail()));
        // Up to here only captured values are used, so the helper is handed on and a problem
        // logged even when the wizard is gone. From here on its members are needed.
        if (!self)
            return;
        if (problem) {
            // Nothing the user typed is lost: the wizard stays on its last step with the draft.
            self->m_createProblem = problem;
            self->m_isCreating = false;
            emit self->changed();
            return;
        }
        // An empty state tells the owner that there is no draft to keep any more, so the next
        // wizard need not start from a helper that is already saved.
        if (self->m_callbacks.onDraftChanged)
            self->m_callbacks.onDraftChanged(std::nullopt);
        if (self->m_onClose)
            self->m_onClose();
        // Closing may have destroyed the wizard, so the pointer is asked again before the flag is
        // cleared.
        if (self) {
            self->m_isCreating = false;
            emit self->changed();
        }
    });
}

} // namespace quillmot
