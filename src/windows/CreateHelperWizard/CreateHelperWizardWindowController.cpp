#include "CreateHelperWizardWindowController.h"

#include "CreateHelperWizardModel.h"

#include "core/DebugLogger.h"
#include "windows/AppWindowPresence.h"

namespace quillmot {

CreateHelperWizardWindowController::CreateHelperWizardWindowController(Setup setup)
    : m_onClose(std::move(setup.onClose))
{
    m_model = std::make_unique<CreateHelperWizardModel>(
        setup.templates.value_or(QList<PromptTemplate>()), std::move(setup.callbacks), [] {},
        std::move(setup.initialDraft), std::move(setup.environment));
}

CreateHelperWizardWindowController::~CreateHelperWizardWindowController() = default;

PresentableWindow *CreateHelperWizardWindowController::window() const
{
    return m_presence.get();
}

void CreateHelperWizardWindowController::showWindow()
{
    DebugLogger::log(QStringLiteral("create helper wizard: not available yet"));
}

void CreateHelperWizardWindowController::closeWindow()
{
}

std::unique_ptr<AppWindow> CreateHelperWizardWindowController::makeQuickWindow(CreateHelperWizardModel &model)
{
    Q_UNUSED(model)
    return nullptr;
}

} // namespace quillmot
