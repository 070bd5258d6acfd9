/*
 * Builds the texts for two model requests and interprets the reply to one of them; it sends
 * nothing and keeps no state of its own. For prompt writing, a template is found by its title and
 * its body is joined to a language rule. For classification, the fixed instruction asks for an
 * INTENT line, which is picked out of the reply and mapped to a helper identity, with the prompt's
 * own text as the fallback.
 */
#include "workflows/PromptGenerationRules.h"

#include <QRegularExpression>

namespace quillmot {

using namespace Qt::StringLiterals;

PromptTemplateMissingError::PromptTemplateMissingError()
    : Error(u"Prompt template '%1' is missing in Prompt Library."_s.arg(PromptGenerationRules::templateTitle()))
{
}

namespace PromptGenerationRules {

QString templateTitle()
{
    return u"Turn My Thought Into a Prompt"_s;
}

QString languageBlock(PromptLanguageMode mode)
{
    switch (mode) {
    case PromptLanguageMode::translateToEnglish:
        return u"LANGUAGE MODE (STRICT):\nOutput must be entirely in English.\nDo not keep source language text "
               u"unless it is a proper noun, product name, or code token."_s;
    // Leaves the switch for the return below it, so a value outside the enumerators also gets a
    // language rule.
    case PromptLanguageMode::keepInputLanguage:
        break;
    }
    return u"LANGUAGE MODE (STRICT):\nKeep the generated prompt in the same primary language as the user input."_s;
}

QString instructions(PromptLanguageMode mode, const QString &templateBody)
{
    return languageBlock(mode) + u"\n\n"_s + templateBody;
}

std::optional<PromptTemplate> generateTemplate(const PromptCatalog &catalog)
{
    const QString title = templateTitle();
    for (const PromptTemplate &candidate : catalog.allTemplates()) {
        if (candidate.title == title)
            return candidate;
    }
    return std::nullopt;
}

QString classificationInstruction()
{
    return u"Classify the helper intent from the user prompt text. Be language-agnostic.\n\n"
           u"Allowed intents:\n- customer_reply\n- translation\n- summarization\n- grammar\n- rewrite\n- coding\n"
           u"- qa\n- other\n\nAlso assign confidence:\n- high\n- medium\n- low\n\n"
           u"Output exactly two lines:\nINTENT: <one_intent_from_list>\nCONFIDENCE: <high|medium|low>"_s;
}

std::optional<QString> intentWord(const QString &reply)
{
    // Every line break character counts, the Unicode ones included.
    static const QRegularExpression lineBreak(u"[\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"_s);
    for (const QString &piece : reply.split(lineBreak)) {
        const QString line = piece.trimmed();
        if (!line.toLower().startsWith(u"intent:"_s))
            continue;
        // Split once at the first colon; colons right after it are empty pieces and are dropped.
        const qsizetype colon = line.indexOf(u':');
        // For "Intent:: Coding" the colon is at 6, rest moves from 7 to 8, and the result is
        // "coding".
        qsizetype rest = colon + 1;
        while (rest < line.size() && line.at(rest) == u':')
            ++rest;
        // The first intent line decides. With nothing after its colons the search ends here, and
        // later lines are not tried.
        if (rest >= line.size())
            return std::nullopt;
        return line.mid(rest).trimmed().toLower();
    }
    return std::nullopt;
}

std::optional<GeneratedHelperSuggestion> suggestion(const QString &reply, const QString &trimmedPrompt)
{
    if (const std::optional<QString> word = intentWord(reply)) {
        // A missing word, an unknown word and an intent without an identity all fall through to
        // the keyword suggestion.
        if (const auto intent = fromString<GeneratedHelperSuggestion::Intent>(*word)) {
            if (std::optional<GeneratedHelperSuggestion> known = GeneratedHelperSuggestion::suggest(*intent))
                return known;
        }
    }
    return HelperCreationAppearance::suggestFromPromptText(trimmedPrompt);
}

} // namespace PromptGenerationRules
} // namespace quillmot
