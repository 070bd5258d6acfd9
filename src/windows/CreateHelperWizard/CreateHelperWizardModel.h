#pragma once

#include "CreateHelperWizardTypes.h"

#include "model/PromptCatalog.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace quillmot {

// The create-helper wizard's state and steps (being built).
class CreateHelperWizardModel : public QObject {
    Q_OBJECT

public:
    using Step = CreateHelperWizardStep;
    using DraftState = CreateHelperWizardDraftState;
    using Callbacks = CreateHelperWizardCallbacks;
    using Environment = CreateHelperWizardEnvironment;

    CreateHelperWizardModel(QList<PromptTemplate> templates, Callbacks callbacks, std::function<void()> onClose,
        std::optional<DraftState> initialDraft, Environment environment, QObject *parent = nullptr);
};

} // namespace quillmot
