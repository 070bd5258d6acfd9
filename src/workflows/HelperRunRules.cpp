/*
 * Turns the inputs and failures of a helper run into plain values such as a probe trigger, a log
 * word or a partial answer. The functions share no state and don't call one another, so they can
 * be used in any order. Where the type of a failure matters, it is rethrown and caught again on
 * the spot.
 */
#include "workflows/HelperRunRules.h"

#include "core/Error.h"
#include "openai/OpenAIClientError.h"

#include <typeinfo>
#include <variant>

namespace quillmot {

AutoPasteService::SelectedTextProbeTrigger probeTrigger(VoiceTrigger trigger)
{
    // Any trigger other than hold is probed as a press.
    return trigger == VoiceTrigger::hold ? AutoPasteService::SelectedTextProbeTrigger::helperHold
                                         : AutoPasteService::SelectedTextProbeTrigger::helperPress;
}

bool isUserCancellationLikeError(const std::exception_ptr &error)
{
    return isCancellation(error);
}

QString errorDescription(const std::exception_ptr &error)
{
    return describeError(error);
}

QString errorTypeName(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first.
    if (!error)
        return QStringLiteral("nil");
    try {
        // Handlers are tried from top to bottom: a type must stand above any base of it, or the
        // base's handler would take it.
        std::rethrow_exception(error);
    } catch (const AutoPasteService::Error &) {
        return QStringLiteral("AutoPasteService.Error");
    } catch (const OpenAIClientError &) {
        return QStringLiteral("OpenAIClientError");
    } catch (const CancellationError &) {
        return QStringLiteral("CancellationError");
    } catch (const Error &) {
        return QStringLiteral("Error");
    } catch (...) {
        // A foreign exception gets the same word as Error, so the log can't tell them apart.
        return QStringLiteral("Error");
    }
}

std::optional<QString> partialOutputOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const OpenAIClientError &clientError) {
        if (clientError.kind() != OpenAIClientError::Kind::incompleteOutput)
            return std::nullopt;
        const std::optional<QString> &partial = clientError.partialText();
        // A partial of only blanks counts as none, but one with content is returned untrimmed.
        if (!partial || partial->trimmed().isEmpty())
            return std::nullopt;
        return partial;
    } catch (...) {
        return std::nullopt;
    }
}

QString resolveInvocationSelection(const QString &captured, bool required)
{
    const QString trimmed = captured.trimmed();
    // A selection of "  " trims to empty: it throws when required, and otherwise comes back as an
    // empty string the caller has to check for.
    if (required && trimmed.isEmpty())
        throw AutoPasteService::Error(AutoPasteService::Error::Kind::copyTimedOut);
    return trimmed;
}

QString outputKindWord(const OpenAIPromptResult &result)
{
    if (std::holds_alternative<OpenAIPromptResult::Text>(result.value))
        return QStringLiteral("text");
    if (std::holds_alternative<OpenAIPromptResult::Image>(result.value))
        return QStringLiteral("image");
    return QStringLiteral("multimodal");
}

QString deliveryPlanWord(const OpenAIPromptResult &result, Helper::OutputMode mode)
{
    switch (mode) {
    case Helper::OutputMode::popupWindow:
        return QStringLiteral("popupOnly");
    case Helper::OutputMode::autoPaste:
        return QStringLiteral("pasteAttempt");
    case Helper::OutputMode::automatic:
        // Only this mode lets the kind of answer decide: text gives smartPasteAttempt, an image or
        // multimodal answer pasteAttempt.
        break;
    }
    return std::holds_alternative<OpenAIPromptResult::Text>(result.value) ? QStringLiteral("smartPasteAttempt")
                                                                          : QStringLiteral("pasteAttempt");
}

std::optional<QString> dictatePrompt(const Helper &helper)
{
    const QString prompt = helper.prompt.trimmed();
    if (prompt.isEmpty())
        return std::nullopt;
    return prompt;
}

} // namespace quillmot
