#pragma once

// One family of runs (helper runs, voice runs, and later Ask, Screenshot, the test drive) as the
// workflow coordinator sees it. The coordinator asks every family the same questions, so a new
// family answers them here instead of adding a branch to each place that asks.

#include <QSet>
#include <QString>
#include <QUuid>

namespace quillmot {

class Workflow {
public:
    virtual ~Workflow() = default;

    // For the debug log.
    virtual QString workflowName() const = 0;
    // A task, a recording or a countdown of this family is in flight.
    virtual bool isActive() const = 0;
    // The user's cancel: the family ends what it runs and records its own cancelled run.
    virtual void cancel() = 0;
    // The Activity Log entries and the kept recordings its runs hold right now; the bookkeeping
    // leaves them alone.
    virtual QSet<QUuid> inFlightHistoryEntryIDs() const = 0;
    virtual QSet<QUuid> inFlightRecordingIDs() const = 0;
    // The application quits: what the family holds is marked interrupted in the Activity Log.
    virtual void markInterruptedAtQuit() = 0;
};

} // namespace quillmot
