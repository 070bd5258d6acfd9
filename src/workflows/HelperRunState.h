#pragma once

// The one workflow task and what a helper run keeps while it is in flight.

#include "core/CancellableTask.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmot {

class AutoPasteService;

struct HelperRunState {
    // Reads the selection and pastes; absent without the desktop's keyboard and clipboard.
    std::unique_ptr<AutoPasteService> autoPaste;
    TaskSlot processingTask;
    std::optional<QString> helpersPanelFrozenSelection;
    bool helpersPanelFrozenSelectionCaptured = false;
    std::optional<QUuid> activeTransformHistoryEntryID;
    bool suppressWorkflowErrorUI = false;
    bool shouldRestoreHelpersPanelAfterWorkflow = false;
};

} // namespace quillmot
