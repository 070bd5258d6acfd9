#pragma once

#include "voice/VoiceInputDeviceService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot::SettingsVoiceRules {

// The inputs the microphone menu offers, read together so that titles and ids stay in step.
struct MicrophoneChoices {
    QList<VoiceInputDevice> devices; // sorted by name; monitors of outputs are not among them
    std::optional<QString> defaultName; // the sound server's default input, when it is one of them
};

// " (<default name>)", or nothing without a default input.
QString defaultMicrophoneSuffix(const MicrophoneChoices &choices);
// The stored device's name while it is connected; otherwise the default's title. A stored id
// whose device is gone stays stored: the menu shows the default until it comes back.
QString microphoneTitle(const std::optional<QString> &storedID, const MicrophoneChoices &choices);
// "System Default" with its suffix, then every device's name.
QStringList microphoneMenuTitles(const MicrophoneChoices &choices);
// The menu row of the stored device, 0 (the default) when none is stored or it is gone.
int microphoneMenuIndex(const std::optional<QString> &storedID, const MicrophoneChoices &choices);

// What the hold-delay stepper shows of a stored delay: clamped to 0…5 s, and as text with one
// decimal. The stored value itself is left alone.
double shownHoldDelay(double stored);
QString holdDelayText(double stored);
// What a value from the stepper stores: 5 at or above 5 (and for a value that is no number), 0 at
// or below 0, else rounded to one decimal, halves away from zero.
double holdDelayToStore(double value);

// The ducked volume both shown and stored: 0.02 at or below 0.02, else at most 0.6, rounded to
// hundredths.
double normalizedDuckedVolume(double value);
// The ducked volume in whole percent, 2…60.
int duckedVolumePercent(double stored);

} // namespace quillmot::SettingsVoiceRules
