/*
 * Works on the passed values alone and keeps no state, so the window code can apply these text and
 * key tests at any moment.
 */
#include "GeneratePromptRules.h"

namespace quillmot {

QString generatePromptDescription(const QString &description)
{
    return description.trimmed();
}

std::optional<QString> descriptionWithDictation(const QString &description, const QString &dictated)
{
    const QString text = dictated.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (description.trimmed().isEmpty())
        return text;
    // The untrimmed description goes in: "a " with " b " gives "a ", a line break, "b".
    return description + QLatin1Char('\n') + text;
}

bool isGeneratePromptShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers.testFlag(Qt::ControlModifier);
}

} // namespace quillmot
