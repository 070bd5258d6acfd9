/*
 * Turns stored voice settings into what the Voice section shows, and stepper values into what is
 * stored. The microphone functions all work from one MicrophoneChoices, with row 0 for the system
 * default and the devices from row 1.
 */
#include "windows/Settings/SettingsVoiceRules.h"

#include "model/VoiceSettings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quillmot::SettingsVoiceRules {
namespace {

constexpr double maximumHoldDelay = 5;

} // namespace

QString defaultMicrophoneSuffix(const MicrophoneChoices &choices)
{
    return choices.defaultName ? QStringLiteral(" (") + *choices.defaultName + QLatin1Char(')') : QString();
}

QString microphoneTitle(const std::optional<QString> &storedID, const MicrophoneChoices &choices)
{
    // Row 0 covers both no stored id and a device that is gone; row n is devices[n - 1].
    const int index = microphoneMenuIndex(storedID, choices);
    if (index > 0)
        return choices.devices[index - 1].name;
    return QStringLiteral("System Default") + defaultMicrophoneSuffix(choices);
}

QStringList microphoneMenuTitles(const MicrophoneChoices &choices)
{
    QStringList titles { QStringLiteral("System Default") + defaultMicrophoneSuffix(choices) };
    for (const VoiceInputDevice &device : choices.devices)
        titles.append(device.name);
    return titles;
}

int microphoneMenuIndex(const std::optional<QString> &storedID, const MicrophoneChoices &choices)
{
    if (!storedID)
        return 0;
    const auto found = std::find_if(choices.devices.cbegin(), choices.devices.cend(),
        [&storedID](const VoiceInputDevice &device) { return device.id == *storedID; });
    // The first device with the id wins; found at position 2, it is row 3, after the default.
    return found == choices.devices.cend() ? 0 : int(found - choices.devices.cbegin()) + 1;
}

double shownHoldDelay(double stored)
{
    return std::clamp(stored, 0.0, maximumHoldDelay);
}

QString holdDelayText(double stored)
{
    // The C locale keeps the decimal sign a point in every language.
    return QLocale::c().toString(shownHoldDelay(stored), 'f', 1);
}

double holdDelayToStore(double value)
{
    // Written as a negation so that NaN, which fails every comparison, also ends here and stores
    // 5.
    if (!(value < maximumHoldDelay))
        return maximumHoldDelay;
    return VoiceSettings::clampedHoldActivationDelay(value);
}

double normalizedDuckedVolume(double value)
{
    return VoiceSettings::clampedDuckedOutputVolume(value);
}

int duckedVolumePercent(double stored)
{
    // Rounded, not cut off: 0.29 * 100 comes out just under 29 in floating point, and a plain cast
    // would show 28.
    return int(std::lround(normalizedDuckedVolume(stored) * 100));
}

} // namespace quillmot::SettingsVoiceRules
