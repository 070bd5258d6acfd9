// A recording session over a scripted recorder: the manifest's life, checkpoints, the level and
// the endings.
#include "voice/VoiceRecordingSession.h"

#include "VoiceTestSupport.h"
#include "platform/OggOpusReader.h"
#include "support/platform/FakeAudio.h"
#include "voice/VoiceRecordingError.h"

#include <QFileInfo>

namespace quillmot {
namespace {

using test::FakeAudioDevices;
using test::FakeAudioRecorder;
using test::FakeRecorderScript;
using test::writeToneFile;

class VoiceRecordingSessionTest : public test::VoiceTest {
protected:
    VoiceAudioServices services()
    {
        VoiceAudioServices s;
        s.devices = devices;
        s.makeRecorder = FakeAudioRecorder::factory(script);
        s.clock = &clock;
        return s;
    }

    std::unique_ptr<VoiceRecordingSession> start(
        std::optional<QString> microphone = std::nullopt, bool discardExisting = true, bool startImmediately = true)
    {
        return std::make_unique<VoiceRecordingSession>(
            store(), std::nullopt, std::move(microphone), discardExisting, startImmediately, services());
    }

    VoiceRecoveryEntry manifest(const VoiceRecordingSession &session) const
    {
        return store().loadEntry(session.recoveryEntryID);
    }

    std::shared_ptr<FakeRecorderScript> script = std::make_shared<FakeRecorderScript>();
    std::shared_ptr<FakeAudioDevices> devices = [] {
        auto d = std::make_shared<FakeAudioDevices>();
        d->addInput(QStringLiteral("alsa_input.usb-mic"), QStringLiteral("USB Microphone"));
        d->defaultID = QStringLiteral("alsa_input.usb-mic");
        return d;
    }();
};

TEST_F(VoiceRecordingSessionTest, TheManifestComesFirstAndTheStopHandsOverAPendingEntry)
{
    VoiceRecoveryEntry older = entry(clock.now().addSecs(-60));
    writeToneFile(older.audioFilePath(), 0.5);
    store().saveEntry(older);

    VoicePromptContext prompt { QStringLiteral("Rewrite"), QStringLiteral("Shorter.") };
    VoiceRecordingSession session(store(), prompt, std::nullopt, true, true, services());
    EXPECT_FALSE(QFileInfo::exists(store().manifestPath(older.id))); // every older entry is gone
    const VoiceRecoveryEntry created = manifest(session);
    EXPECT_EQ(created.status, VoiceRecoveryStatus::recording);
    EXPECT_EQ(created.promptContext, prompt);
    EXPECT_EQ(created.createdAt, clock.now());
    EXPECT_EQ(created.expiresAt, clock.now().addSecs(voiceRecoveryLifetimeSeconds));
    EXPECT_EQ(created.audioFilePath(), session.fileURL);
    EXPECT_EQ(script->openedPaths, QStringList { session.fileURL });
    EXPECT_TRUE(session.fileURL.endsWith(QStringLiteral(".ogg")));

    clock.advance(std::chrono::seconds(12));
    const VoiceRecoveryEntry stopped = session.stopForTranscription();
    EXPECT_EQ(stopped.status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_EQ(stopped.recordingEndedAt.toSecsSinceEpoch() - session.startedAt.toSecsSinceEpoch(), 12);
    EXPECT_EQ(manifest(session), stopped);
    EXPECT_EQ(OggOpusReader::frameCount(session.fileURL), qint64(2 * OggOpusReader::sampleRate));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Voice audio diagnostics [session-init]: permission=authorized")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Voice finalize audio sources: checkpointExists=false checkpointUsable=false "
                                     "checkpointBytes=-1, primaryExists=true primaryUsable=true primaryBytes=")));
    EXPECT_TRUE(text.contains(QStringLiteral("Voice recorder stopped: wasRecording=true, meterSamples=0, ")));
}

TEST_F(VoiceRecordingSessionTest, ResumingKeepsTheEarlierEntry)
{
    auto first = start();
    first->stopForTranscription();
    auto second = start(std::nullopt, false);
    EXPECT_TRUE(QFileInfo::exists(store().manifestPath(first->recoveryEntryID)));
    EXPECT_EQ(store().loadAllEntries().size(), 2);
}

TEST_F(VoiceRecordingSessionTest, ACheckpointAtMostEveryFiveSecondsOfRecording)
{
    auto session = start();
    const VoiceRecoveryEntry created = manifest(*session);
    clock.advance(std::chrono::seconds(7));
    session->checkpointIfNeeded(4.9);
    EXPECT_EQ(manifest(*session), created);
    EXPECT_EQ(script->syncs, 0);

    session->checkpointIfNeeded(5.0);
    const VoiceRecoveryEntry checkpoint = manifest(*session);
    EXPECT_EQ(checkpoint.lastCheckpointAt, clock.now());
    EXPECT_EQ(checkpoint.recordingEndedAt, clock.now());
    EXPECT_EQ(checkpoint.expiresAt, clock.now().addSecs(voiceRecoveryLifetimeSeconds));
    EXPECT_EQ(checkpoint.status, VoiceRecoveryStatus::recording);
    EXPECT_EQ(script->syncs, 1); // the audio so far is asked to reach the disk
    EXPECT_TRUE(log().contains(QStringLiteral("Voice recording manifest checkpoint saved: entry=")
        + checkpoint.id.toString(QUuid::WithoutBraces).toUpper()));

    clock.advance(std::chrono::seconds(3));
    session->checkpointIfNeeded(9.9);
    EXPECT_EQ(manifest(*session), checkpoint);
    session->checkpointIfNeeded(10.0);
    EXPECT_EQ(manifest(*session).lastCheckpointAt, clock.now());

    // A failed save is tried again at the next mark, not at every poll.
    QFile::remove(store().manifestPath(session->recoveryEntryID));
    EXPECT_THROW(session->checkpointIfNeeded(15.0), Error);
    EXPECT_NO_THROW(session->checkpointIfNeeded(15.1));
    EXPECT_NO_THROW(session->checkpointIfNeeded(19.9));
    store().saveEntry(checkpoint);
    session->checkpointIfNeeded(20.0);
    EXPECT_EQ(manifest(*session).lastCheckpointAt, clock.now());
}

TEST_F(VoiceRecordingSessionTest, TheLevelFollowsThePowerInDecibels)
{
    auto session = start();
    const struct {
        double power;
        double level;
    } cases[] = { { -25, 0.5 }, { 0, 1 }, { 3, 1 }, { -50, 0 }, { -60, 0 }, { -160, 0 }, { -10, 0.8 } };
    for (const auto &c : cases) {
        script->power = c.power;
        EXPECT_DOUBLE_EQ(session->sampleLevel().value_or(-1), c.level) << c.power;
    }
    EXPECT_EQ(session->engine().meterSampleCount(), 7);
    EXPECT_EQ(session->engine().nonZeroMeterSampleCount(), 4);

    script->framesPerMeterUpdate = 0; // nothing new since the last poll
    EXPECT_FALSE(session->sampleLevel());
    script->framesPerMeterUpdate = 720;
    script->inputFails = true; // the input went away
    EXPECT_FALSE(session->sampleLevel());
    EXPECT_EQ(session->engine().meterSampleCount(), 7);
}

TEST_F(VoiceRecordingSessionTest, AnEmptyRecordingIsMissingAndAUsableCheckpointIsJoinedInFront)
{
    script->secondsCaptured = 0; // the primary file holds its headers only
    auto silent = start();
    try {
        silent->stopForTranscription();
        ADD_FAILURE() << "stopped";
    } catch (const VoiceRecordingError &error) {
        EXPECT_EQ(error.kind(), VoiceRecordingError::Kind::recordedFileMissing);
        EXPECT_EQ(error.message(), QStringLiteral("The recorded audio file is missing."));
    }
    EXPECT_EQ(manifest(*silent).status, VoiceRecoveryStatus::recording);

    script->secondsCaptured = 0.5;
    auto session = start();
    writeToneFile(store().checkpointFilePath(session->recoveryEntryID), 1.5);
    session->stopForTranscription();
    EXPECT_EQ(OggOpusReader::frameCount(session->fileURL), qint64(2 * OggOpusReader::sampleRate));
}

TEST_F(VoiceRecordingSessionTest, ACaptureLostToAFullDiskSaysSoAndLeavesNoUndecodableFile)
{
    // The disk filled before the first page of audio: the file holds its headers only.
    script->captureFailure = QStringLiteral("The disk is full.");
    script->secondsCaptured = 0;
    const auto filesOf = [&](const VoiceRecordingSession &session) {
        QStringList found;
        for (const QString &path : { session.fileURL, store().checkpointFilePath(session.recoveryEntryID),
                 store().manifestPath(session.recoveryEntryID) }) {
            if (QFileInfo::exists(path))
                found << path;
        }
        return found;
    };

    auto stopped = start();
    test::writeFile(store().checkpointFilePath(stopped->recoveryEntryID), QByteArray(4096, 'x'));
    try {
        stopped->stopForTranscription();
        ADD_FAILURE() << "stopped";
    } catch (const VoiceRecordingError &error) {
        EXPECT_EQ(error.kind(), VoiceRecordingError::Kind::captureLost);
        EXPECT_EQ(error.message(), QStringLiteral("The disk is full. Nothing of this recording could be saved."));
    }
    EXPECT_EQ(filesOf(*stopped), QStringList());

    auto cancelled = start(std::nullopt, false);
    cancelled->preserveForRecovery();
    EXPECT_EQ(filesOf(*cancelled), QStringList());

    // Seconds that reached the disk before it filled stay for the transcription and a retry.
    script->secondsCaptured = 1.5;
    auto partly = start(std::nullopt, false);
    const VoiceRecoveryEntry kept = partly->stopForTranscription();
    EXPECT_TRUE(store().isRetryable(kept.id, clock.now()));
    EXPECT_TRUE(partly->hadCaptureFailure());
}

TEST_F(VoiceRecordingSessionTest, PreservingKeepsTheAudioAndDiscardingDeletesIt)
{
    auto kept = start();
    clock.advance(std::chrono::seconds(4));
    kept->preserveForRecovery();
    const VoiceRecoveryEntry preserved = manifest(*kept);
    EXPECT_EQ(preserved.status, VoiceRecoveryStatus::pendingRetry);
    EXPECT_EQ(preserved.recordingEndedAt, clock.now());
    EXPECT_TRUE(store().isRetryable(preserved.id, clock.now()));

    auto dropped = start(std::nullopt, false);
    dropped->discard();
    EXPECT_FALSE(QFileInfo::exists(dropped->fileURL));
    EXPECT_FALSE(QFileInfo::exists(store().manifestPath(dropped->recoveryEntryID)));

    auto never = start(std::nullopt, false, false); // created, never recording
    EXPECT_TRUE(script->openedPaths.size() == 2);
    never->preserveForRecovery();
    EXPECT_FALSE(QFileInfo::exists(store().manifestPath(never->recoveryEntryID)));
    EXPECT_TRUE(QFileInfo::exists(store().manifestPath(kept->recoveryEntryID)));
}

TEST_F(VoiceRecordingSessionTest, AnEngineThatFailsToStartLeavesTheManifestAndNoDeviceChange)
{
    const struct {
        const char *why;
        std::function<void(FakeRecorderScript &)> fault;
        QString message;
    } cases[] = {
        { "the file cannot be made", [](FakeRecorderScript &s) { s.openError = QStringLiteral("disk full"); },
            QStringLiteral("disk full") },
        { "the input cannot be prepared", [](FakeRecorderScript &s) { s.prepares = false; },
            QStringLiteral("Failed to initialize microphone recording.") },
        { "the input does not start", [](FakeRecorderScript &s) { s.records = false; },
            QStringLiteral("Failed to start microphone recording.") },
    };
    for (const auto &c : cases) {
        *script = {};
        c.fault(*script);
        try {
            start();
            ADD_FAILURE() << c.why << ": started";
        } catch (const Error &error) {
            EXPECT_EQ(error.message(), c.message) << c.why;
        }
        const auto entries = store().loadAllEntries();
        ASSERT_EQ(entries.size(), 1) << c.why;
        EXPECT_EQ(entries.first().status, VoiceRecoveryStatus::recording) << c.why;
    }
}

TEST_F(VoiceRecordingSessionTest, TheChosenMicrophoneIsOpenedDirectly)
{
    devices->addInput(QStringLiteral("alsa_input.headset"), QStringLiteral("Headset"));
    start(QStringLiteral("alsa_input.headset"))->discard();
    start(QStringLiteral("bluetooth.gone"))->discard();
    start(QString())->discard();
    EXPECT_EQ(script->inputDeviceIDs,
        (QList<std::optional<QString>> { QStringLiteral("alsa_input.headset"), std::nullopt, std::nullopt }));
    const QString text = log();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Voice input selected for this recording: id=2 name=Headset "
                                     "uid=alsa_input.headset transport=usb inputChannels=1 nominalRate=48000")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Voice input override skipped: selected device not found uid=bluetooth.gone")));
    EXPECT_TRUE(text.contains(QStringLiteral("selected=uid=bluetooth.gone not-found, ")));
}

} // namespace
} // namespace quillmot
