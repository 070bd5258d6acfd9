#pragma once

#include "core/DebugLogger.h"
#include "model/AppConfig.h"
#include "model/DictionaryEntry.h"
#include "storage/RunHistoryEntry.h"
#include "windows/ActivityLog/ActivityLogWindowController.h"
#include "windows/AppWindowController.h"
#include "windows/CreateHelperWizard/CreateHelperWizardWindowController.h"
#include "windows/Dictionary/DictionaryWindowController.h"
#include "windows/HelperEdit/HelperEditWindowController.h"
#include "windows/Onboarding/OnboardingWindowController.h"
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

class PromptSandboxWindowController : public AppWindowController { };
class GeneratePromptWindowController : public AppWindowController {
public:
    // Adds dictated text to the description: trimmed; blank text changes nothing, an empty
    // description is replaced, a written one gets a line break and the text.
    virtual void appendDictatedText(const QString &text) { Q_UNUSED(text) }
    // Gives the description editor the focus; false when the editor is gone.
    virtual bool focusDescriptionInput() { return false; }
};

} // namespace quillmot
