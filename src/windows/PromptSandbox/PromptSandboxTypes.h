#pragma once

#include "model/GeneratedPromptResult.h"
#include "model/HelperCreationAppearance.h"
#include "model/PromptCatalog.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quillmot {

// What the sandbox hands to helper creation when the user saves its prompt as a helper: the
// trimmed prompt, the library template it stands for (its title names the helper), and the name,
// symbol and accent that came with a generated prompt.
struct PromptSandboxSaveAsHelperContext {
    QString prompt;
    std::optional<PromptTemplate> selectedTemplate;
    std::optional<GeneratedHelperSuggestion> generatedSuggestion;

    friend bool operator==(const PromptSandboxSaveAsHelperContext &, const PromptSandboxSaveAsHelperContext &)
        = default;
};

// What the sandbox asks of the application.
struct PromptSandboxCallbacks {
    // One model request on the source text with the prompt, both as typed; returns the answer.
    // Throws an Error whose message the window shows ("The selected input was empty", …).
    std::function<QCoro::Task<QString>(QString sourceText, QString prompt)> onRun;
    // Opens prompt generation; the generated prompt comes back through `apply`.
    std::function<void(std::function<void(const GeneratedPromptResult &)> apply)> onRequestGeneratePrompt;
    // Puts the text on the clipboard as it is.
    std::function<void(const QString &)> onCopy;
    // Creates a helper from the prompt; `done` is called once it is over, whatever the outcome.
    std::function<void(const PromptSandboxSaveAsHelperContext &, std::function<void()> done)> onSaveAsHelper;
    std::function<void()> onOpenActivityLog;
};

} // namespace quillmot
