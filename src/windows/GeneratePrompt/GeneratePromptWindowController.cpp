#include "GeneratePromptWindowController.h"

#include "core/DebugLogger.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

void qml_register_types_Quillmot_Windows();

namespace quillmot {

GeneratePromptWindowController::GeneratePromptWindowController() = default;

GeneratePromptWindowController::GeneratePromptWindowController(Mode mode, PromptLanguageMode initialLanguageMode,
    GenerateCallback onGenerate, std::function<void(const QString &)> onCopy,
    std::function<void(PromptLanguageMode)> onLanguageModeChanged, std::function<void()> onClose, MakeWindow makeWindow,
    Clock &clock)
    : m_mode(mode)
    , m_clock(&clock)
    , m_onClose(std::move(onClose))
{
    m_model = std::make_unique<GeneratePromptFlowModel>(mode, initialLanguageMode,
        GeneratePromptFlowModel::Callbacks {
            .onGenerate = std::move(onGenerate),
            .onCopy = std::move(onCopy),
            .onLanguageModeChanged = std::move(onLanguageModeChanged),
        },
        clock);
    Q_UNUSED(makeWindow)
}

GeneratePromptWindowController::~GeneratePromptWindowController() = default;

PresentableWindow *GeneratePromptWindowController::window() const
{
    return m_presence.get();
}

void GeneratePromptWindowController::showWindow()
{
}

void GeneratePromptWindowController::closeWindow()
{
}

void GeneratePromptWindowController::controlReturn()
{
}

void GeneratePromptWindowController::appendDictatedText(const QString &text)
{
    Q_UNUSED(text)
}

bool GeneratePromptWindowController::focusDescriptionInput()
{
    return false;
}

std::unique_ptr<AppWindow> GeneratePromptWindowController::makeQuickWindow(GeneratePromptFlowModel &model)
{
    Q_UNUSED(model)
    return nullptr;
}

} // namespace quillmot
