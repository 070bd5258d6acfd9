#pragma once

#include "model/HelperCreationAppearance.h"

#include <QString>

#include <optional>

namespace quillmot {

// What prompt generation hands back to the form that asked for it: the written prompt and,
// when the model recognised what the helper is for, a name, symbol and accent for it.
struct GeneratedPromptResult {
    QString prompt;
    std::optional<GeneratedHelperSuggestion> suggestion;

    friend bool operator==(const GeneratedPromptResult &, const GeneratedPromptResult &) = default;
};

} // namespace quillmot
