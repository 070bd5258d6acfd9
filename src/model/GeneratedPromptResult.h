#pragma once

#include "model/CreateHelperDraft.h"
#include "model/HelperCreationAppearance.h"

#include <QString>

#include <optional>

namespace quillmot {

// What prompt generation hands back to the form that asked for it: the written prompt, when the
// model recognised what the helper is for, a name, symbol and accent for it, and the identity and
// delivery chosen for the helper before it exists.
struct GeneratedPromptResult {
    QString prompt;
    std::optional<GeneratedHelperSuggestion> suggestion;
    CreateHelperDraft draft;

    friend bool operator==(const GeneratedPromptResult &, const GeneratedPromptResult &) = default;
};

} // namespace quillmot
