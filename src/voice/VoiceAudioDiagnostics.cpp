/*
 * Writes the state of the audio inputs as one log line and looks single devices up by their unique
 * ID. The line sets the toolkit's default, the sound server's default and the selected microphone
 * side by side, followed by every input, so that a mismatch between them shows.
 */
#include "voice/VoiceAudioDiagnostics.h"

#include "core/DebugLogger.h"
#include "voice/MicrophonePermissionService.h"

#include <QStringList>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

// Returns a copy of the first match, so the result stays valid when the list searched was a
// temporary, as in the lookups below.
std::optional<AudioInputDevice> find(const QList<AudioInputDevice> &devices, const QString &uniqueID)
{
    for (const AudioInputDevice &device : devices) {
        if (device.uniqueID == uniqueID)
            return device;
    }
    return std::nullopt;
}

} // namespace

void VoiceAudioDiagnostics::logSnapshot(
    AudioDevices &devices, const QString &context, const std::optional<QString> &selectedMicrophoneID)
{
    DebugLogger::log(snapshotLine(devices, context, selectedMicrophoneID));
}

QString VoiceAudioDiagnostics::snapshotLine(
    AudioDevices &devices, const QString &context, const std::optional<QString> &selectedMicrophoneID)
{
    // Read once, so that the permission, the default, the selection and the device list all
    // describe the same moment.
    const QList<AudioInputDevice> inputs = devices.inputDevices();
    const MicrophoneAuthorizationStatus permission
        = inputs.isEmpty() ? MicrophoneAuthorizationStatus::denied : MicrophoneAuthorizationStatus::authorized;

    QString line = u"Voice audio diagnostics ["_s + context + u"]: "_s;
    line += u"permission="_s + toString(permission) + u", "_s;
    line += u"qtDefault="_s + devices.toolkitDefaultInput().value_or(u"nil/nil"_s) + u", "_s;
    const auto defaultID = devices.defaultInputID();
    const auto defaultInput = defaultID ? find(inputs, *defaultID) : std::nullopt;
    // Shows nil both when there is no default ID and when that ID is not among the inputs.
    line += u"pulseDefault="_s + (defaultInput ? describeDevice(*defaultInput) : u"nil"_s) + u", "_s;
    line += u"selected="_s;
    // An empty ID counts as no selection and gives nil. An ID that matches no input is printed
    // with not-found, which tells an unplugged microphone from one never chosen.
    if (selectedMicrophoneID && !selectedMicrophoneID->isEmpty()) {
        const auto selected = find(inputs, *selectedMicrophoneID);
        line += selected ? describeDevice(*selected) : u"uid="_s + *selectedMicrophoneID + u" not-found"_s;
    } else {
        line += u"nil"_s;
    }
    line += u", "_s;
    QStringList described;
    for (const AudioInputDevice &device : inputs)
        described.append(describeDevice(device));
    line += u"devices=["_s + described.join(u" | "_s) + u']';
    return line;
}

std::optional<AudioInputDevice> VoiceAudioDiagnostics::defaultInputDevice(AudioDevices &devices)
{
    const auto id = devices.defaultInputID();
    return id ? find(devices.inputDevices(), *id) : std::nullopt;
}

std::optional<AudioInputDevice> VoiceAudioDiagnostics::inputDevice(AudioDevices &devices, const QString &uniqueID)
{
    return find(devices.inputDevices(), uniqueID);
}

QString VoiceAudioDiagnostics::describeDevice(const AudioInputDevice &device)
{
    // All values go into a single arg call, which replaces the markers in one pass; with chained
    // calls, a device name containing %3 would itself be filled in. That overload takes strings
    // only, hence the QString::number conversions.
    return u"id=%1 name=%2 uid=%3 transport=%4 inputChannels=%5 nominalRate=%6"_s.arg(QString::number(device.index),
        device.name.isEmpty() ? u"unknown"_s : device.name, device.uniqueID.isEmpty() ? u"unknown"_s : device.uniqueID,
        device.transport.value_or(u"unknown"_s), QString::number(device.inputChannels),
        device.nominalSampleRate ? QString::number(*device.nominalSampleRate) : u"unknown"_s);
}

} // namespace quillmot
