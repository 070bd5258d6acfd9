#include "GeneratePromptFlowModel.h"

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
    if (m_highlightTimer)
        m_clock.cancel(m_highlightTimer);
}

void GeneratePromptFlowModel::setDescriptionText(const QString &text)
{
    if (text == m_descriptionText)
        return;
    const bool couldGenerate = canGenerate();
    m_descriptionText = text;
    emit descriptionTextChanged();
    if (couldGenerate != canGenerate())
        emit stateChanged();
}

bool GeneratePromptFlowModel::canGenerate() const
{
    return false;
}

CreateHelperDraft GeneratePromptFlowModel::createDraft() const
{
    return {};
}

void GeneratePromptFlowModel::generate()
{
}

void GeneratePromptFlowModel::setTranslateToEnglish(bool translate)
{
    setLanguageMode(promptLanguageModeFromTranslateFlag(translate));
}

void GeneratePromptFlowModel::copyDescription()
{
}

void GeneratePromptFlowModel::attachInputTextView(QQuickItem *editor)
{
    m_inputTextView = editor;
}

void GeneratePromptFlowModel::setLanguageMode(PromptLanguageMode mode)
{
    Q_UNUSED(mode)
}

void GeneratePromptFlowModel::appendDictatedText(const QString &text)
{
    Q_UNUSED(text)
}

void GeneratePromptFlowModel::replaceDescriptionText(const QString &text)
{
    Q_UNUSED(text)
}

bool GeneratePromptFlowModel::focusInputTextView()
{
    return false;
}

void GeneratePromptFlowModel::setGenerating(bool generating, bool standaloneResult)
{
    Q_UNUSED(generating)
    Q_UNUSED(standaloneResult)
}

void GeneratePromptFlowModel::setOutputApplyHighlight(bool highlight)
{
    Q_UNUSED(highlight)
}

} // namespace quillmot
