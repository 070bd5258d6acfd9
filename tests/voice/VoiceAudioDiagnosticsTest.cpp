// The input-device snapshot line and the access answer derived from the devices.
#include "voice/VoiceAudioDiagnostics.h"

#include "VoiceTestSupport.h"
#include "support/platform/FakeAudio.h"
#include "voice/MicrophonePermissionService.h"
#include "voice/VoiceInputDeviceService.h"

namespace quillmot {
namespace {

using test::FakeAudioDevices;

TEST(VoiceAudioDiagnosticsTest, TheSnapshotDescribesEveryInput)
{
    FakeAudioDevices devices;
    // The reference reaches the device the fake holds, so the edits below appear in the snapshot.
    // What is not set keeps the fake's defaults, such as the rate of 48000 here and the single
    // channel of the second input.
    auto &mic = devices.addInput(
        QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"), QStringLiteral("Built-in Audio"));
    mic.transport = QStringLiteral("builtIn");
    mic.inputChannels = 2;
    auto &pipe = devices.addInput(QStringLiteral("testmic"), QStringLiteral("Unix FIFO source"));
    pipe.transport = QStringLiteral("virtual");
    // A device without a rate is written as "unknown" and not as 0.
    pipe.nominalSampleRate.reset();
    // Matched against the uid. The snapshot then writes out the whole device, while the toolkit's
    // default is copied as the text it is.
    devices.defaultID = QStringLiteral("testmic");
    devices.toolkitDefault = QStringLiteral("Unix FIFO source/testmic");

    // Expected three times in the line: as the server's default, as the selected device and as the
    // last of the list.
    const QString pipeText = QStringLiteral(
        "id=2 name=Unix FIFO source uid=testmic transport=virtual inputChannels=1 nominalRate=unknown");
    EXPECT_EQ(VoiceAudioDiagnostics::describeDevice(pipe), pipeText);
    EXPECT_EQ(VoiceAudioDiagnostics::snapshotLine(devices, QStringLiteral("ctx"), QStringLiteral("testmic")),
        QStringLiteral("Voice audio diagnostics [ctx]: permission=authorized, qtDefault=Unix FIFO source/testmic, "
                       "pulseDefault=")
            + pipeText + QStringLiteral(", selected=") + pipeText
            + QStringLiteral(", devices=[id=1 name=Built-in Audio uid=alsa_input.pci-0000_00_1f.3.analog-stereo "
                             "transport=builtIn inputChannels=2 nominalRate=48000 | ")
            + pipeText + QStringLiteral("]"));

    // A selected device that is gone keeps its uid in the line, so the log still tells which one
    // was wanted.
    const QString unplugged
        = VoiceAudioDiagnostics::snapshotLine(devices, QStringLiteral("x"), QStringLiteral("usb-gone"));
    EXPECT_TRUE(unplugged.contains(QStringLiteral(", selected=uid=usb-gone not-found, devices=[")));
    // No selection and a null string read the same: "nil", and not a device that was not found.
    for (const std::optional<QString> &none : { std::optional<QString>(), std::optional<QString>(QString()) })
        EXPECT_TRUE(VoiceAudioDiagnostics::snapshotLine(devices, QStringLiteral("x"), none)
                        .contains(QStringLiteral(", selected=nil, ")));

    // Sorted by name for the settings, ignoring case.
    devices.addInput(QStringLiteral("z"), QStringLiteral("another mic"));
    // Added last, "another mic" must come first. Comparing by case would put it at the end, as
    // capitals sort before small letters.
    QStringList names;
    for (const auto &device : VoiceInputDeviceService::availableInputDevices(devices))
        names.append(device.name);
    EXPECT_EQ(names,
        (QStringList {
            QStringLiteral("another mic"), QStringLiteral("Built-in Audio"), QStringLiteral("Unix FIFO source") }));
}

// The status comes from the list of inputs alone: an empty one reads as denied.
TEST(VoiceAudioDiagnosticsTest, NoInputMeansNoAccess)
{
    FakeAudioDevices devices;
    EXPECT_EQ(MicrophonePermissionService::authorizationStatus(devices), MicrophoneAuthorizationStatus::denied);
    EXPECT_FALSE(MicrophonePermissionService::requestIfNeeded(devices));
    // With nothing to describe, each field still has its place: "nil" for the defaults and the
    // selection, empty brackets for the devices.
    EXPECT_EQ(VoiceAudioDiagnostics::snapshotLine(devices, QStringLiteral("start"), std::nullopt),
        QStringLiteral("Voice audio diagnostics [start]: permission=denied, qtDefault=nil/nil, pulseDefault=nil, "
                       "selected=nil, devices=[]"));
    // The same object now answers yes, so the earlier refusal must not be remembered: one input is
    // enough, even with no default set.
    devices.addInput(QStringLiteral("mic"), QStringLiteral("Mic"));
    EXPECT_TRUE(MicrophonePermissionService::requestIfNeeded(devices));
}

} // namespace
} // namespace quillmot
