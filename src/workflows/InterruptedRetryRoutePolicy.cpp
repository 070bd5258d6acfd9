#include "workflows/InterruptedRetryRoutePolicy.h"

namespace quillmot::InterruptedRetryRoutePolicy {
namespace {

// Whole-string, case-sensitive equality under Unicode canonical equivalence: an "é" typed as one
// code point equals "e" followed by the combining accent.
bool same(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

} // namespace

std::optional<Route> route(const RunHistoryEntry &entry, const QList<InterruptedRetryRouteHelperDescriptor> &helpers,
    const QString &defaultAskName, const QString &defaultAskBaselinePrompt)
{
    const QString source = entry.inputText.trimmed();
    if (source.isEmpty())
        return std::nullopt;
    const ReplayPrompt replay { source, entry.prompt, entry.helperName };

    const QString instruction = entry.userPromptText.value_or(QString()).trimmed();
    if (instruction.isEmpty())
        return replay;
    if (entry.sourceImageFilePath && !entry.sourceImageFilePath->trimmed().isEmpty())
        return replay;

    for (const InterruptedRetryRouteHelperDescriptor &helper : helpers) {
        if (!same(helper.name, entry.helperName))
            continue;
        // A helper whose prompt was edited since no longer matches and the search goes on.
        if (same(askPrompt(instruction, helper.prompt), entry.prompt))
            return AskHelper { helper.id, instruction };
    }
    if (same(entry.helperName, defaultAskName) || same(askPrompt(instruction, defaultAskBaselinePrompt), entry.prompt))
        return AskDefault { instruction };
    return replay;
}

} // namespace quillmot::InterruptedRetryRoutePolicy
