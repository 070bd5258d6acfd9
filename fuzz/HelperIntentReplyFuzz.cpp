// What the model may answer to the helper-intent question: any text. The answer names a known
// identity or falls back to the prompt's keywords; it never fails.

#include "FuzzSupport.h"
#include "workflows/PromptGenerationRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QString reply = QString::fromUtf8(fuzz::bytes(data, size));
    const std::optional<QString> word = PromptGenerationRules::intentWord(reply);
    if (word) {
        fuzz::check(*word == word->trimmed() && *word == word->toLower(), "the intent word is trimmed and lower-case");
        fuzz::check(!word->isEmpty(), "an intent line without a word gives none");
    }
    const QString prompt = QStringLiteral("Summarize the text.");
    const std::optional<GeneratedHelperSuggestion> suggestion = PromptGenerationRules::suggestion(reply, prompt);
    if (!word || !fromString<GeneratedHelperSuggestion::Intent>(*word))
        fuzz::check(suggestion == HelperCreationAppearance::suggestFromPromptText(prompt),
            "an unknown intent gives the keyword suggestion");
    return 0;
}
