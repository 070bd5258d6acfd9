#pragma once

// The controller's live run history, its output store and the usage index derived from it.

#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsIndex.h"

#include <QList>

#include <memory>

namespace quillmot {

class CoalescingWorker;
class LogHistoryWriter;
class OutputStore;

struct RunHistoryState {
    std::unique_ptr<OutputStore> outputStore;
    QList<RunHistoryEntry> entries;
    UsageStatisticsIndex usageIndex;
    // Write the history file and the usage index off the main thread.
    std::unique_ptr<LogHistoryWriter> writer;
    std::unique_ptr<CoalescingWorker> usageIndexWriter;
};

} // namespace quillmot
