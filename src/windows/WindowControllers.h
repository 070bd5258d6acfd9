#pragma once

#include "core/DebugLogger.h"
#include "model/AppConfig.h"
#include "model/DictionaryEntry.h"
#include "storage/RunHistoryEntry.h"
#include "windows/ActivityLog/ActivityLogWindowController.h"
#include "windows/AppWindowController.h"
#include "windows/CreateHelperWizard/CreateHelperWizardWindowController.h"
#include "windows/Dictionary/DictionaryWindowController.h"
#include "windows/GeneratePrompt/GeneratePromptWindowController.h"
#include "windows/HelperEdit/HelperEditWindowController.h"
#include "windows/Onboarding/OnboardingWindowController.h"
#include "windows/PromptSandbox/PromptSandboxWindowController.h"
#include "windows/RunPromptOption.h"
#include "windows/Settings/SettingsWindowController.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// The application's ordinary windows as the controller holds them. Each keeps the data it was
// last given, so a window built later starts from it.

class UsageStatisticsWindowController : public AppWindowController {
public:
    virtual void update(const QList<RunHistoryEntry> &entries, const QList<Helper> &helpers)
    {
        m_entries = entries;
        m_helpers = helpers;
    }

private:
    QList<RunHistoryEntry> m_entries;
    QList<Helper> m_helpers;
};

} // namespace quillmot
