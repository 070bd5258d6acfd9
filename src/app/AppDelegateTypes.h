#pragma once

#include "system/TriggerState.h"
#include "workflows/WorkflowTypes.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// Which update feed the build follows; fixed when the controller is created.
enum class BuildChannel { production, development };
// "Build Channel: Production" / "Build Channel: Developer".
QString buildChannelLogText(BuildChannel channel);

// Where the settings window opens.
struct SettingsOpenTarget {
    enum class Kind { helper, generatedHelper, helpers, openAI, apiKey };
    Kind kind = Kind::openAI;
    std::optional<QUuid> helperID;
    static SettingsOpenTarget openAI() { return {}; }
    // The OpenAI section with the keyboard in its key's row, for a key to be typed at once.
    static SettingsOpenTarget apiKey() { return { Kind::apiKey, std::nullopt }; }
    // For the debug log: "openAI", "apiKey", "helpers", "helper:<ID>" or "helper:none",
    // "helperGenerated:…".
    QString logValue() const;
};

} // namespace quillmot
