#pragma once

// The fixed texts and the pure steps of the two model requests behind helper authoring: writing
// a prompt from a free description through the prompt library's template, and classifying a
// prompt into a suggested helper identity through a two-line reply.

#include "core/Error.h"
#include "model/HelperCreationAppearance.h"
#include "model/PromptCatalog.h"
#include "model/PromptLanguageMode.h"

#include <QString>

#include <optional>

namespace quillmot {

// The library has no template of the exact title the prompt generation reads.
class PromptTemplateMissingError : public Error {
public:
    PromptTemplateMissingError();

    static QString domain() { return QStringLiteral("Quillmot.GeneratePrompt"); }
    static constexpr int code = 2;
};

namespace PromptGenerationRules {

// Compared exactly: another letter case or trailing text is another template.
QString templateTitle();
// The rule put in front of the template, one per language mode.
QString languageBlock(PromptLanguageMode mode);
// The language block, one blank line, then the template's body as stored.
QString instructions(PromptLanguageMode mode, const QString &templateBody);
// The first template of the catalog, in file order, whose title is `templateTitle()`.
std::optional<PromptTemplate> generateTemplate(const PromptCatalog &catalog);

// What the classification request sends as its instructions.
QString classificationInstruction();
// The word after "intent:" on the first line that starts so (any letter case), trimmed and
// lower-cased; none when there is no such line or nothing follows the colon. The confidence line
// and every other line play no part.
std::optional<QString> intentWord(const QString &reply);
// The identity of the reply's intent when it names one that has an identity; otherwise the
// keyword suggestion of the prompt (which may be none).
std::optional<GeneratedHelperSuggestion> suggestion(const QString &reply, const QString &trimmedPrompt);

} // namespace PromptGenerationRules
} // namespace quillmot
