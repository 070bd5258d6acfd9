#pragma once

#include <QString>

namespace quillmot {

// The language rule of prompt generation. Stored only as the settings flag
// `promptGenerationTranslateToEnglish`; the names below are never written to a file.
enum class PromptLanguageMode { keepInputLanguage, translateToEnglish };

inline PromptLanguageMode promptLanguageModeFromTranslateFlag(bool translateToEnglish)
{
    return translateToEnglish ? PromptLanguageMode::translateToEnglish : PromptLanguageMode::keepInputLanguage;
}

inline bool translatesToEnglish(PromptLanguageMode mode)
{
    return mode == PromptLanguageMode::translateToEnglish;
}

inline QString toString(PromptLanguageMode mode)
{
    return mode == PromptLanguageMode::translateToEnglish ? QStringLiteral("translateToEnglish")
                                                          : QStringLiteral("keepInputLanguage");
}

} // namespace quillmot
