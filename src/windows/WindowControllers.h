#pragma once

// The application's ordinary windows, gathered for the controller that holds them.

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
#include "windows/UsageStatisticsWindow/UsageStatisticsWindowController.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
