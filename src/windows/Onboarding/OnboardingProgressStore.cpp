/*
 * Writes the wizard's position to the user's defaults and reads it back. Saving turns the skipped
 * set into a bracketed list of numbers; loading passes that text through the parser, which falls
 * back to an empty set. Step numbers are converted through a checked lookup, not a cast, because
 * the stored values may have been edited.
 */
#include "windows/Onboarding/OnboardingProgressStore.h"

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>

namespace quillmot {

OnboardingProgressStore::OnboardingProgressStore(UserDefaults &defaults)
    : m_defaults(defaults)
{
}

QString OnboardingProgressStore::skippedStepsText(OnboardingStepSet steps)
{
    QStringList numbers;
    for (const int value : steps.rawValues())
        numbers.append(QString::number(value));
    return u'[' + numbers.join(QStringLiteral(", ")) + u']';
}

OnboardingStepSet OnboardingProgressStore::parseSkippedSteps(const QString &text)
{
    // Malformed text gives a null document, which is not an array, so it leaves by the same exit
    // as a JSON object.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return {};
    OnboardingStepSet steps;
    for (const QJsonValue element : document.array()) {
        // "2.0" is a number but not an integer: one such element voids the whole value.
        const QVariant number = element.toVariant();
        if (number.typeId() != QMetaType::LongLong)
            return {};
        // An integer without a step is passed over and the rest kept: "[2, 9, 3]" yields steps 2
        // and 3, whereas "[2, true]" yields none.
        if (const auto step = onboardingStepFromRawValue(number.toLongLong()))
            steps.insert(*step);
    }
    return steps;
}

void OnboardingProgressStore::save(OnboardingStep currentStep, OnboardingStepSet skippedSteps)
{
    m_defaults.setInteger(QString::fromLatin1(currentStepKey), rawValue(currentStep));
    m_defaults.setString(QString::fromLatin1(skippedStepsKey), skippedStepsText(skippedSteps));
    m_defaults.sync();
}

std::optional<OnboardingStep> OnboardingProgressStore::loadCurrentStep() const
{
    const auto value = m_defaults.integer(QString::fromLatin1(currentStepKey));
    return value ? onboardingStepFromRawValue(*value) : std::nullopt;
}

OnboardingStepSet OnboardingProgressStore::loadSkippedSteps() const
{
    const auto text = m_defaults.text(QString::fromLatin1(skippedStepsKey));
    return text ? parseSkippedSteps(*text) : OnboardingStepSet();
}

} // namespace quillmot
