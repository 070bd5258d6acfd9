#pragma once

// A family of runs that has no class of its own yet (the voice runs), answering the coordinator
// through functions over the fields it keeps today. Each becomes a class implementing Workflow
// when its run moves out of the controller.

#include "workflows/Workflow.h"

#include <functional>

namespace quillmot {

class WorkflowAdapter final : public Workflow {
public:
    struct Functions {
        std::function<bool()> isActive;
        std::function<void()> cancel;
        std::function<QSet<QUuid>()> inFlightHistoryEntryIDs;
        std::function<QSet<QUuid>()> inFlightRecordingIDs;
        std::function<void()> markInterruptedAtQuit;
    };

    WorkflowAdapter(QString name, Functions functions)
        : m_name(std::move(name))
        , m_functions(std::move(functions))
    {
    }

    QString workflowName() const override { return m_name; }
    bool isActive() const override { return m_functions.isActive && m_functions.isActive(); }
    void cancel() override
    {
        if (m_functions.cancel)
            m_functions.cancel();
    }
    QSet<QUuid> inFlightHistoryEntryIDs() const override
    {
        return m_functions.inFlightHistoryEntryIDs ? m_functions.inFlightHistoryEntryIDs() : QSet<QUuid>();
    }
    QSet<QUuid> inFlightRecordingIDs() const override
    {
        return m_functions.inFlightRecordingIDs ? m_functions.inFlightRecordingIDs() : QSet<QUuid>();
    }
    void markInterruptedAtQuit() override
    {
        if (m_functions.markInterruptedAtQuit)
            m_functions.markInterruptedAtQuit();
    }

private:
    QString m_name;
    Functions m_functions;
};

} // namespace quillmot
