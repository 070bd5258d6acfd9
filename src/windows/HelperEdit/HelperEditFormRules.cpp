#include "HelperEditFormRules.h"

namespace quillmot {

// Placeholder implementations; the rules come with the save machine.
QString helperChangeReason(const Helper &, const Helper &)
{
    return QStringLiteral("helper");
}
QString helperPromptPlaceholder(Helper::Source)
{
    return QString();
}
QString askBaselinePromptPlaceholder()
{
    return QString();
}
bool helperTypeIsLocked(const Helper &)
{
    return false;
}
QString helperTypeCaption(const Helper &)
{
    return QString();
}
Helper helperEditInitialHelper(const HelperEditTarget &target)
{
    if (const auto *custom = std::get_if<HelperEditTarget::Custom>(&target.value))
        return custom->helper;
    return Helper();
}
void applyGeneratedPrompt(Helper &helper, const GeneratedPromptResult &result)
{
    helper.prompt = result.prompt;
}
void applyImportedPrompt(Helper &helper, const HelperPromptImportOption &option)
{
    helper.prompt = option.prompt;
}
void applyGeneratedPrompt(AskWindowActionSettings &settings, const GeneratedPromptResult &result)
{
    settings.baselinePrompt = result.prompt;
}
void applyImportedPrompt(AskWindowActionSettings &settings, const HelperPromptImportOption &option)
{
    settings.baselinePrompt = option.prompt;
}

} // namespace quillmot
