#pragma once

#include "model/Helper.h"
#include "model/WindowHotkeyTarget.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace quillmot {

// Which update feed the build follows; fixed when the controller is created.
enum class BuildChannel { production, development };
// "Build Channel: Production" / "Build Channel: Developer".
QString buildChannelLogText(BuildChannel channel);

// The inputs of an Ask run in flight, so that shutdown can record it even when the run never
// created its history entry.
struct InterruptedWorkflowSnapshot {
    QString helperName;
    QString sourceLabel;
    QString inputText;
    std::optional<QString> userPromptText;
    QString prompt;
    friend bool operator==(const InterruptedWorkflowSnapshot &, const InterruptedWorkflowSnapshot &) = default;
};

// What a registered hot-key id stands for: a helper, or a window action.
struct RegisteredHotKey {
    std::variant<QUuid, WindowHotkeyTarget> target;
    friend bool operator==(const RegisteredHotKey &, const RegisteredHotKey &) = default;
};

// Where dictated text goes, fixed when a recording starts.
enum class VoiceInsertionRoute { externalTarget, generatePromptPopup, quillmotTextField };
// Whether a recording stops on release of the hold key or on a second press.
enum class VoiceRecordingStopMode { release, toggle };

// A paused recording that can be continued.
struct PendingVoiceResumeContext {
    QUuid recoveryEntryID;
    std::optional<Helper> helper;
    double elapsedSeconds = 0;
};

// The action behind the open Ask panel.
struct AskPanelContext {
    std::optional<QUuid> helperID;
    QString name;
    QString symbolName;
    QString baselinePrompt;
    Helper::OutputMode outputMode = Helper::OutputMode::automatic;
    QString submitShortcutText;
};

// Where the settings window opens.
struct SettingsOpenTarget {
    enum class Kind { helper, generatedHelper, helpers, openAI };
    Kind kind = Kind::openAI;
    std::optional<QUuid> helperID;
    static SettingsOpenTarget openAI() { return {}; }
};

} // namespace quillmot
