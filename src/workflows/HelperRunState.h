#pragma once

// The one workflow task and what a helper run keeps while it is in flight.

#include "core/CancellableTask.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

struct HelperRunState {
    TaskSlot processingTask;
    std::optional<QString> helpersPanelFrozenSelection;
    bool helpersPanelFrozenSelectionCaptured = false;
    std::optional<QUuid> activeTransformHistoryEntryID;
    bool suppressWorkflowErrorUI = false;
    bool shouldRestoreHelpersPanelAfterWorkflow = false;
};

} // namespace quillmot
