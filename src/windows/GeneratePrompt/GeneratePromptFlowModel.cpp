/*
 * Keeps the description, the language mode and the state of one generation request, and signals
 * the view when they change. generate() marks the request as running, passes the description to
 * onGenerate in a task, and clears the mark when the task ends. The task returns no text: a
 * generated prompt comes in separately through replaceDescriptionText(). Typed, dictated and
 * generated text all go through setDescriptionText(), which keeps canGenerate up to date for the
 * view.
 */
#include "GeneratePromptFlowModel.h"

#include "GeneratePromptRules.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"

namespace quillmot {

GeneratePromptFlowModel::GeneratePromptFlowModel(
    Mode mode, PromptLanguageMode initialLanguageMode, Callbacks callbacks, Clock &clock)
    : m_mode(mode)
    , m_callbacks(std::move(callbacks))
    , m_clock(clock)
    , m_languageMode(initialLanguageMode)
{
}

GeneratePromptFlowModel::~GeneratePromptFlowModel()
{
    // The timer's callback captures this, so it must not fire after the model is gone. Zero means
    // no timer is pending.
    if (m_highlightTimer)
        m_clock.cancel(m_highlightTimer);
}

void GeneratePromptFlowModel::setDescriptionText(const QString &text)
{
    if (text == m_descriptionText)
        return;
    // canGenerate depends on the text but is notified by stateChanged, so its answer is compared
    // before and after. Going from "" to "a" emits stateChanged; going from "a" to "ab" does not.
    const bool couldGenerate = canGenerate();
    m_descriptionText = text;
    emit descriptionTextChanged();
    if (couldGenerate != canGenerate())
        emit stateChanged();
}

bool GeneratePromptFlowModel::canGenerate() const
{
    return !m_isGenerating && !generatePromptDescription(m_descriptionText).isEmpty();
}

CreateHelperDraft GeneratePromptFlowModel::createDraft() const
{
    // The window offers no way to change the helper's identity: every request carries the
    // authoring default, its name trimmed.
    CreateHelperDraft draft;
    draft.name = draft.name.trimmed();
    return draft;
}

void GeneratePromptFlowModel::generate()
{
    if (m_isGenerating)
        return;
    const QString description = generatePromptDescription(m_descriptionText);
    if (description.isEmpty())
        return;
    const CreateHelperDraft draft = createDraft();
    // Set before the task starts, so a second call returns at the check above. It also clears an
    // earlier standalone result.
    setGenerating(true, false);

    const auto onGenerate = m_callbacks.onGenerate;
    // Becomes null when the model is destroyed, so both lambdas test it before use.
    QPointer<GeneratePromptFlowModel> model(this);
    CancellableTask::start(
        [model, onGenerate, description, draft](CancellationToken) -> QCoro::Task<void> {
            // A window closed before the request left sends nothing.
            if (!model)
                co_return;
            // The throw ends in the completion handler below, which logs it and ends the
            // generating state.
            if (!onGenerate)
                throw Error(QStringLiteral("Prompt generation is not available."));
            co_await onGenerate(description, model->languageMode(), draft);
        },
        [model](std::exception_ptr error) {
            if (error)
                DebugLogger::log(QStringLiteral("generate prompt: the request failed: %1").arg(describeError(error)));
            // The window and its flow may be gone: an applied prompt closes it.
            if (!model)
                return;
            model->setGenerating(false, !error && model->isStandalone());
        });
}

bool GeneratePromptFlowModel::generateOnShortcut(int key, int modifiers)
{
    if (!isGeneratePromptShortcut(key, Qt::KeyboardModifiers(modifiers)))
        return false;
    // The key counts as taken even when generate() declines because a request is running or the
    // description is blank.
    generate();
    return true;
}

void GeneratePromptFlowModel::setTranslateToEnglish(bool translate)
{
    setLanguageMode(promptLanguageModeFromTranslateFlag(translate));
}

void GeneratePromptFlowModel::copyDescription()
{
    if (!m_callbacks.onCopy) {
        DebugLogger::log(QStringLiteral("generate prompt: copying is not available"));
        return;
    }
    m_callbacks.onCopy(m_descriptionText);
}

void GeneratePromptFlowModel::attachInputTextView(QQuickItem *editor)
{
    m_inputTextView = editor;
}

void GeneratePromptFlowModel::setLanguageMode(PromptLanguageMode mode)
{
    if (mode == m_languageMode)
        return;
    m_languageMode = mode;
    emit languageModeChanged();
    if (m_callbacks.onLanguageModeChanged)
        m_callbacks.onLanguageModeChanged(mode);
}

void GeneratePromptFlowModel::appendDictatedText(const QString &text)
{
    // No value means there is nothing to append, and the description stays as it is.
    const std::optional<QString> appended = descriptionWithDictation(m_descriptionText, text);
    if (appended)
        setDescriptionText(*appended);
}

void GeneratePromptFlowModel::replaceDescriptionText(const QString &text)
{
    setDescriptionText(text);
    setOutputApplyHighlight(true);
    // A second prompt within the flash keeps it for its own full time.
    if (m_highlightTimer)
        m_clock.cancel(m_highlightTimer);
    // With prompts at 0 and 300 ms, the first timer is cancelled and the highlight ends at 820 ms.
    m_highlightTimer = m_clock.schedule(outputHighlightTime, [this] {
        // Forgets the fired timer, so neither the next prompt nor the destructor cancels a spent
        // id.
        m_highlightTimer = 0;
        setOutputApplyHighlight(false);
    });
}

bool GeneratePromptFlowModel::focusInputTextView()
{
    if (!m_inputTextView || !m_inputTextView->window())
        return false;
    m_inputTextView->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

void GeneratePromptFlowModel::setGenerating(bool generating, bool standaloneResult)
{
    if (generating == m_isGenerating && standaloneResult == m_hasStandaloneGeneratedResult)
        return;
    m_isGenerating = generating;
    // Both flags are set before the single signal, so the view never sees one without the other.
    m_hasStandaloneGeneratedResult = standaloneResult && isStandalone();
    emit stateChanged();
}

void GeneratePromptFlowModel::setOutputApplyHighlight(bool highlight)
{
    if (highlight == m_outputApplyHighlight)
        return;
    m_outputApplyHighlight = highlight;
    emit outputApplyHighlightChanged();
}

} // namespace quillmot
