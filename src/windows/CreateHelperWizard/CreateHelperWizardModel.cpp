#include "CreateHelperWizardModel.h"

namespace quillmot {

CreateHelperWizardModel::CreateHelperWizardModel(QList<PromptTemplate> templates, Callbacks callbacks,
    std::function<void()> onClose, std::optional<DraftState> initialDraft, Environment environment, QObject *parent)
    : QObject(parent)
{
    Q_UNUSED(templates)
    Q_UNUSED(callbacks)
    Q_UNUSED(onClose)
    Q_UNUSED(initialDraft)
    Q_UNUSED(environment)
}

} // namespace quillmot
