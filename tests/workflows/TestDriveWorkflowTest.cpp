// The setup wizard's test drive without a controller: a fake recorder, a real recovery folder,
// the fake OpenAI server for the transcription and the prompt, and a status port that records
// what it is told. The test drive has no Activity Log port at all.
#include "workflows/TestDrive/TestDriveWorkflow.h"
#include "workflows/TestDrive/TestDriveError.h"
#include "workflows/TestDrive/TestDriveRules.h"

#include "core/CancellableTask.h"
#include "openai/OpenAIClient.h"
#include "support/FakeOpenAIServer.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "voice/VoiceRecordingError.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// Turns each call into one line of text in call order, so a test can compare a whole run, or just
// its end, with a list of strings.
class TestDriveStatusLog final : public TestDriveStatusSink {
public:
    QStringList lines;

    void recordingStarted() override { lines << QStringLiteral("recording"); }
    void recordingEnded() override { lines << QStringLiteral("recording ended"); }
    // The phase and the detail text are dropped; the tests tell the steps apart by title and see
    // from the name which helper was chosen.
    void progress(Phase, const QString &title, const QString &, const QString &helperName) override
    {
        lines << title + QStringLiteral(" / ") + helperName;
    }
    void succeeded(const QString &title, const QString &) override { lines << QStringLiteral("success: ") + title; }
    void warned(const QString &title, const QString &) override { lines << QStringLiteral("warning: ") + title; }
    // Failures keep their detail, unlike successes and warnings, because the reason shown to the
    // user can differ from the error thrown to the caller.
    void failed(const QString &title, const QString &detail) override
    {
        lines << QStringLiteral("error: ") + title + QStringLiteral(" / ") + detail;
    }
    void cleared() override { lines << QStringLiteral("cleared"); }
};

// A started coroutine's outcome, once it is there.
template <typename T> struct TestDriveOutcome {
    bool done = false;
    // Stays at its default (false, or an empty string) when the coroutine throws; the message is
    // then in failure.
    T value {};
    QString failure;
};

// The defaults describe a helper the test drive accepts: voice source, hold mode, and no prompt,
// so that a transcription is the only request.
Helper testDriveHelper(const QString &name, const QString &prompt = {},
    Helper::HotkeyMode mode = Helper::HotkeyMode::hold, Helper::Source source = Helper::Source::voice)
{
    return Helper({ .name = name,
        .source = source,
        .prompt = prompt,
        .key = QStringLiteral("right_control"),
        .hotkeyMode = mode });
}

class TestDriveWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // With no input device a start is refused, so every test begins with one.
        devices->addInput(QStringLiteral("alsa_input.usb-mic"), QStringLiteral("USB Microphone"));
        OpenAIClientOptions options;
        options.baseURL = server.url();
        client = std::make_shared<OpenAIClient>(
            QStringLiteral("sk-test"), QStringLiteral("gpt-test"), QStringLiteral("whisper-test"), nullptr, options);
        config.helpers = { testDriveHelper(QStringLiteral("Voice Clear and Concise")) };
        // The fake transcripts contain "quill mot"; the result has "Quillmot" only if the
        // dictionary was applied.
        config.dictionary.entries
            = { DictionaryEntry(QUuid::createUuid(), QStringLiteral("Quillmot"), QStringLiteral("quill mot")) };

        TestDriveWorkflow::Environment environment;
        environment.status = &status;
        environment.recoveryStore = &store;
        environment.audio = VoiceAudioServices { devices, FakeAudioRecorder::factory(recorder), &clock };
        // The explicit return type matters: without it the lambda would return a copy and the
        // reference handed on would dangle. Config, client and otherRunActive are reached through
        // callbacks, so a test can change the fixture's members after this setup and the workflow
        // sees the change.
        environment.config = [this]() -> const AppConfig & { return config; };
        environment.client = [this] { return client; };
        environment.otherRunActive = [this] { return otherRunActive; };
        testDrive.setEnvironment(environment);
    }

    // A failed ASSERT here leaves only this function, not the test that called it, so callers
    // carry on without a recording.
    void start()
    {
        // The workflow's start yields no value, so the wrapper returns true to tell a normal end
        // from a throw.
        const TestDriveOutcome<bool> outcome = run<bool>([this]() -> QCoro::Task<bool> {
            co_await testDrive.start();
            co_return true;
        });
        ASSERT_TRUE(outcome.value) << outcome.failure.toStdString();
    }

    // Starts `body` and waits for its end (the fake server answers on this thread).
    template <typename T> TestDriveOutcome<T> run(std::function<QCoro::Task<T>()> body)
    {
        // Shared with the coroutine, which may still be running if the wait below times out; a
        // local would then be written after its end.
        auto outcome = std::make_shared<TestDriveOutcome<T>>();
        CancellableTask::start([body, outcome](CancellationToken) -> QCoro::Task<void> {
            try {
                outcome->value = co_await body();
            } catch (const std::exception &error) {
                // Exceptions become text here, so tests compare the message the wizard would
                // receive.
                outcome->failure = QString::fromUtf8(error.what());
            }
            outcome->done = true;
        });
        // ASSERT cannot be used in a function that returns a value. After a timeout the outcome is
        // returned unfinished, with an empty failure.
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
        return *outcome;
    }

    // An empty value with an empty failure means there was nothing to transcribe; silence and
    // errors arrive as a failure.
    TestDriveOutcome<QString> stop()
    {
        return run<QString>([this] { return testDrive.stopAndTranscribe(); });
    }

    // A press held `held`, then released; the recording's entry is remembered.
    TestDriveOutcome<QString> dictate(std::chrono::milliseconds held = 2000ms)
    {
        start();
        // The ID has to be read before the stop, while the recording is still current. The check
        // covers a start that failed, where lastEntry keeps its former value.
        if (testDrive.recording())
            lastEntry = testDrive.recording()->recoveryEntryID;
        // The hold lasts only in virtual time, so even a long press costs the test no waiting.
        clock.advance(held);
        return stop();
    }

    // Looks for the entry's manifest, not its audio file.
    bool keptOnDisk(const QUuid &id) const { return QFile::exists(store.manifestPath(id)); }
    QStringList recoveryFiles() const { return QDir(folder.path()).entryList(QDir::Files); }

    QTemporaryDir folder;
    VirtualClock clock;
    // Built from folder and clock, so both must be declared above it.
    VoiceRecoveryStore store { folder.path(), clock };
    std::shared_ptr<FakeAudioDevices> devices = std::make_shared<FakeAudioDevices>();
    std::shared_ptr<FakeRecorderScript> recorder = std::make_shared<FakeRecorderScript>();
    FakeOpenAIServer server;
    std::shared_ptr<const OpenAIClient> client;
    AppConfig config;
    bool otherRunActive = false;
    TestDriveStatusLog status;
    // Declared after the store, the devices, the client and the status log, so it is destroyed
    // before them; its environment holds pointers and callbacks into this fixture.
    TestDriveWorkflow testDrive;
    QUuid lastEntry;
};

TEST_F(TestDriveWorkflowTest, ASpokenPhraseComesBackCorrectedByTheDictionaryAndLeavesNothingBehind)
{
    // The reply has blanks around it and a newline at its end; the expected value below shows that
    // they are trimmed as well as the dictionary applied.
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"),
        FakeReply::transcription(QStringLiteral("  I dictate with quill mot every day. \n")));
    start();
    EXPECT_TRUE(testDrive.isActive());
    // While it records, the test drive reports its own entry as in flight.
    EXPECT_EQ(testDrive.inFlightRecordingIDs(), QSet<QUuid> { testDrive.recording()->recoveryEntryID });
    clock.advance(2s);

    const TestDriveOutcome<QString> outcome = stop();
    EXPECT_EQ(outcome.failure, QString());
    EXPECT_EQ(outcome.value, QStringLiteral("I dictate with Quillmot every day."));
    EXPECT_EQ(server.requestCount(), 1); // no prompt: no model request
    EXPECT_EQ(status.lines,
        (QStringList { QStringLiteral("recording"), QStringLiteral("recording ended"),
            QStringLiteral("Transcribing voice / Voice Clear and Concise"),
            QStringLiteral("success: Test Drive complete") }));
    // The recorder is stopped exactly once, and after a success neither audio nor manifest stays
    // in the recovery folder.
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(recoveryFiles(), QStringList());
    EXPECT_FALSE(testDrive.isInProgress());
    EXPECT_FALSE(testDrive.isActive());
    EXPECT_TRUE(testDrive.inFlightHistoryEntryIDs().isEmpty());
}

TEST_F(TestDriveWorkflowTest, TheHelpersPromptWorksOnTheCorrectedTranscript)
{
    // The second helper must win although it comes later and is written in lower case: its name is
    // one of the preferred ones and "Dictate" is not.
    config.helpers = { testDriveHelper(QStringLiteral("Dictate"), QStringLiteral("Say it in French.")),
        testDriveHelper(QStringLiteral("voice brief"), QStringLiteral("Make it short.")) };
    server.enqueue(
        QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("hello from quill mot")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("  Hi from Quillmot.\n")));

    const TestDriveOutcome<QString> outcome = dictate();
    EXPECT_EQ(outcome.value, QStringLiteral("Hi from Quillmot."));
    ASSERT_EQ(server.requestCount(), 2);
    // Request 0 is the transcription, request 1 the prompt. Finding "Quillmot" in its body shows
    // that the dictionary runs before the prompt, not on the answer.
    const QByteArray sent = server.requests().at(1).body;
    EXPECT_TRUE(sent.contains("hello from Quillmot")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("Make it short.")) << sent.toStdString();
    // The first two lines, recording and recording ended, are skipped.
    EXPECT_EQ(status.lines.mid(2),
        (QStringList { QStringLiteral("Transcribing voice / voice brief"),
            QStringLiteral("Applying prompt / voice brief"), QStringLiteral("success: Test Drive complete") }));
    EXPECT_EQ(recoveryFiles(), QStringList());
}

TEST_F(TestDriveWorkflowTest, NothingUsableSaidEndsInAWarningWithTheWizardsReason)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds held;
        QString prompt;
        // Left empty when the case queues no reply: a press that is too short needs no
        // transcription.
        std::optional<QString> transcript;
        std::optional<QString> answer;
        QString warning;
        QString error;
    };
    const QString unclear = QStringLiteral("warning: No clear speech detected");
    const QString silence = TestDriveError::messageFor(TestDriveError::Kind::likelySilence);
    // The silence rule is applied twice, to the transcript and to the prompt's answer. In the last
    // case "Hello there" passes the first check and the answer "Hi" is caught by the second, with
    // the same warning and error.
    const QList<Case> cases {
        { "held 0.8 s", 800ms, {}, {}, {}, QStringLiteral("warning: Recording was too short"),
            TestDriveError::messageFor(TestDriveError::Kind::recordingTooShort) },
        { "a filler", 2s, {}, QStringLiteral("Ja."), {}, unclear, silence },
        { "two characters", 2s, {}, QStringLiteral("OK"), {}, unclear, silence },
        { "a prompt answering two characters", 2s, QStringLiteral("Tidy."), QStringLiteral("Hello there"),
            QStringLiteral("Hi"), unclear, silence },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config.helpers = { testDriveHelper(QStringLiteral("Voice Brief"), c.prompt) };
        if (c.transcript)
            server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(*c.transcript));
        if (c.answer)
            server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(*c.answer));
        status.lines.clear();

        const TestDriveOutcome<QString> outcome = dictate(c.held);
        EXPECT_EQ(outcome.failure, c.error);
        EXPECT_EQ(status.lines.last(), c.warning);
        // Nothing usable was said, so there is nothing to retry and the entry is deleted. A real
        // failure keeps it, as the next test shows.
        EXPECT_FALSE(keptOnDisk(lastEntry));
        EXPECT_FALSE(testDrive.isInProgress());
    }
    // A reply left over would mean that a case ended before making the request it was meant to
    // reach.
    EXPECT_EQ(server.pendingReplyCount(), 0);
}

TEST_F(TestDriveWorkflowTest, EveryFailureEndsTheStatusWithItsReasonAndFreesTheNextTestDrive)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString error; // empty: the client's own words
        QString statusDetail; // empty: the error's
    };
    const QString prompt = QStringLiteral("Tidy.");
    // The start inside dictate must succeed in each case, so a missing key or a missing hold
    // helper comes to light only at the stop, after the recording. For the missing key the status
    // shows a different text from the error thrown.
    const QList<Case> cases {
        { "the recording cannot be finished", [&] { recorder->secondsCaptured = 0; },
            QStringLiteral("The recorded audio file is missing."), {} },
        { "no key", [&] { client.reset(); }, QStringLiteral("OpenAI API key is missing"),
            QStringLiteral("OpenAI client is not configured") },
        { "no voice helper in hold mode",
            [&] {
                // The name is a preferred one, but press mode rules the helper out and no other is
                // left to fall back on.
                config.helpers
                    = { testDriveHelper(QStringLiteral("Voice Clear and Concise"), {}, Helper::HotkeyMode::press) };
            },
            TestDriveError::messageFor(TestDriveError::Kind::helperMissing), {} },
        { "the transcription is refused",
            [&] { server.enqueue(FakeReply::apiError(500, QStringLiteral("The server had an error"))); }, {}, {} },
        { "the transcript is blank", [&] { server.enqueue(FakeReply::transcription(QStringLiteral("   "))); },
            QStringLiteral("OpenAI returned empty output"), {} },
        { "the prompt request fails",
            [&] {
                config.helpers = { testDriveHelper(QStringLiteral("Voice Brief"), prompt) };
                // The transcription succeeds first, so the failure queued after it falls on the
                // prompt request.
                server.enqueue(FakeReply::transcription(QStringLiteral("Hello there")));
                server.enqueue(FakeReply::httpError(503));
            },
            {}, {} },
        { "the prompt answers with a picture",
            [&] {
                config.helpers = { testDriveHelper(QStringLiteral("Voice Brief"), prompt) };
                server.enqueue(FakeReply::transcription(QStringLiteral("Hello there")));
                server.enqueue(FakeReply::responsesImage(QByteArray("png bytes")));
            },
            QStringLiteral("OpenAI returned an image where text was expected"), {} },
        { "the prompt answers only blanks",
            [&] {
                config.helpers = { testDriveHelper(QStringLiteral("Voice Brief"), prompt) };
                server.enqueue(FakeReply::transcription(QStringLiteral("Hello there")));
                server.enqueue(FakeReply::responsesText(QStringLiteral(" \n ")));
            },
            QStringLiteral("OpenAI returned empty output"), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The arrange step changes the fixture that the cases share, so client and helpers are
        // saved here and put back at the end of the loop.
        const std::shared_ptr<const OpenAIClient> keptClient = client;
        const QList<Helper> keptHelpers = config.helpers;
        c.arrange();
        status.lines.clear();

        const TestDriveOutcome<QString> outcome = dictate();
        // Checked first because two cases expect the client's own words; without this an empty
        // failure would slip through them.
        ASSERT_FALSE(outcome.failure.isEmpty());
        if (!c.error.isEmpty())
            EXPECT_EQ(outcome.failure, c.error);
        // The last status is the failure itself, never a "Transcribing" or "Applying" left running.
        EXPECT_EQ(status.lines.last(),
            QStringLiteral("error: Voice workflow failed / ")
                + (c.statusDetail.isEmpty() ? outcome.failure : c.statusDetail));
        // Kept for a retry until the next test drive starts.
        EXPECT_TRUE(keptOnDisk(lastEntry));
        // The entry stays on disk but is no longer in flight, so the workflow itself is free
        // again.
        EXPECT_FALSE(testDrive.isInProgress());
        EXPECT_TRUE(testDrive.inFlightRecordingIDs().isEmpty());

        recorder->secondsCaptured = 2;
        client = keptClient;
        config.helpers = keptHelpers;
        // The next test drive starts, and clears what the failed one kept.
        start();
        // lastEntry still names the failed recording, because start does not update it; only
        // dictate does.
        EXPECT_FALSE(keptOnDisk(lastEntry));
        // Without this the recording just started would make the next case's start fail as busy.
        testDrive.discard();
    }
}

TEST_F(TestDriveWorkflowTest, AStartIsRefusedWhileAnythingRecordsOrProcesses)
{
    otherRunActive = true;
    const QString busy = TestDriveError::messageFor(TestDriveError::Kind::recordingBusy);
    EXPECT_EQ(run<bool>([this]() -> QCoro::Task<bool> {
        co_await testDrive.start();
        co_return true;
    }).failure,
        busy);
    // The refusal comes before the recorder is opened, so the microphone is not touched while
    // another run is active.
    EXPECT_TRUE(recorder->openedPaths.isEmpty());

    otherRunActive = false;
    start();
    EXPECT_EQ(run<bool>([this]() -> QCoro::Task<bool> {
        co_await testDrive.start();
        co_return true;
    }).failure,
        busy);
    // Still the one path of the first start: the refused second start neither opened another
    // recording nor replaced the running one.
    EXPECT_EQ(recorder->openedPaths.size(), 1);

    // Without any input the wizard hears why.
    testDrive.discard();
    // The recording was discarded first, so the next refusal can only come from the missing input,
    // not from being busy.
    devices->inputs.clear();
    EXPECT_EQ(run<bool>([this]() -> QCoro::Task<bool> {
        co_await testDrive.start();
        co_return true;
    }).failure,
        VoiceRecordingError::messageFor(VoiceRecordingError::Kind::microphonePermissionRequired));
    // A stop with nothing recording returns nothing and shows nothing.
    status.lines.clear();
    // An empty value without a status line: a stray key release must not show a message in the
    // wizard.
    EXPECT_EQ(stop().value, QString());
    EXPECT_TRUE(status.lines.isEmpty());
}

TEST_F(TestDriveWorkflowTest, ARecordingGivenUpIsDiscardedAndTheMicrophoneReleased)
{
    start();
    // Read now, since the recording is gone once it has been discarded.
    const QUuid abandoned = testDrive.recording()->recoveryEntryID;
    clock.advance(3s);
    testDrive.discard();
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_FALSE(keptOnDisk(abandoned));
    EXPECT_EQ(recoveryFiles(), QStringList());
    // Ended, then cleared: giving up is neither a success nor a warning, and no transcription is
    // announced.
    EXPECT_EQ(status.lines.mid(1), (QStringList { QStringLiteral("recording ended"), QStringLiteral("cleared") }));
    EXPECT_FALSE(testDrive.isActive());

    // Not refused as busy: the next test drive records and transcribes.
    server.enqueue(FakeReply::transcription(QStringLiteral("Hello again")));
    EXPECT_EQ(dictate().value, QStringLiteral("Hello again"));
}

// The wizard comes back (a lost key, for one) while a recording of a real run waits for its
// retry: neither a finished nor an abandoned test drive takes it away.
TEST_F(TestDriveWorkflowTest, ARecordingKeptForItsRetryOutlivesTheTestDrive)
{
    // Built by hand as a real run would leave it: an audio file and a manifest, recorded for ten
    // seconds and ended thirty seconds ago, waiting for its retry.
    VoiceRecoveryEntry kept;
    kept.id = QUuid::createUuid();
    kept.audioFileURL = QUrl::fromLocalFile(store.audioFilePath(kept.id));
    // Times come from the virtual clock, which the store also uses; the system's time would not
    // match it.
    kept.createdAt = clock.now().addSecs(-40);
    kept.setRecordingEndedAt(clock.now().addSecs(-30));
    kept.status = VoiceRecoveryStatus::pendingRetry;
    QFile audio(kept.audioFilePath());
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(4096, 'a'));
    audio.close();
    store.saveEntry(kept);
    const QStringList keptFiles = recoveryFiles();
    // One audio file and one manifest. Were either missing, the comparison at the end would prove
    // less.
    ASSERT_EQ(keptFiles.size(), 2);

    server.enqueue(FakeReply::transcription(QStringLiteral("Testing one two")));
    // First a test drive that finishes, then one that is abandoned: both ways of cleaning up get a
    // chance to remove the foreign entry.
    EXPECT_EQ(dictate().value, QStringLiteral("Testing one two"));
    start();
    testDrive.discard();

    EXPECT_EQ(recoveryFiles(), keptFiles);
    // Equal file names would not reveal a rewritten manifest, so the entry's content is compared
    // too.
    EXPECT_EQ(store.loadEntry(kept.id), kept);
}

TEST_F(TestDriveWorkflowTest, AKeyReleasedWhileTheStartWaitsForTheMicrophoneOpensNothing)
{
    TestDriveWorkflow::Environment environment;
    environment.status = &status;
    environment.recoveryStore = &store;
    environment.audio = VoiceAudioServices { devices, FakeAudioRecorder::factory(recorder), &clock };
    environment.config = [this]() -> const AppConfig & { return config; };
    environment.client = [this] { return client; };
    // The platform asks the user, who answers half a second later.
    environment.microphoneAccess = [this]() -> QCoro::Task<bool> {
        // Waits on the virtual clock, so the start stays suspended until the test moves time on,
        // and the release can be placed inside the wait.
        co_await sleepFor(500ms, {}, clock);
        co_return true;
    };
    testDrive.setEnvironment(environment);

    // Released during the prompt, or the step left during it: the same ending either way.
    for (const bool byRelease : { true, false }) {
        SCOPED_TRACE(byRelease ? "released" : "left");
        // The fixture's run helper would wait for the coroutine to end, but this one has to stay
        // suspended while the key is released, so it is started by hand.
        auto started = std::make_shared<TestDriveOutcome<bool>>();
        CancellableTask::start([this, started](CancellationToken) -> QCoro::Task<void> {
            try {
                co_await testDrive.start();
            } catch (const std::exception &error) {
                started->failure = QString::fromUtf8(error.what());
            }
            started->done = true;
        });
        // Already true here: the coroutine runs up to its first wait before control comes back.
        EXPECT_TRUE(testDrive.isStarting());
        if (byRelease)
            EXPECT_EQ(stop().value, QString());
        else
            testDrive.discard();
        // 600 ms goes past the 500 ms answer. Access is granted, yet the start must notice that it
        // was given up in the meantime.
        clock.advance(600ms);
        ASSERT_TRUE(started->done);
        // Giving up early is a normal end of the start, not an error the wizard would have to
        // show.
        EXPECT_EQ(started->failure, QString());
        EXPECT_TRUE(recorder->openedPaths.isEmpty());
        EXPECT_FALSE(testDrive.isStarting());
        // Recording was never announced, so no ending or clearing is announced either.
        EXPECT_TRUE(status.lines.isEmpty());
    }

    // The next press records as usual.
    auto started = std::make_shared<bool>(false);
    CancellableTask::start([this, started](CancellationToken) -> QCoro::Task<void> {
        co_await testDrive.start();
        *started = true;
    });
    // The abandoned starts leave no mark behind: with the key still held when access is granted,
    // this start goes on to record.
    clock.advance(600ms);
    EXPECT_TRUE(*started);
    EXPECT_TRUE(testDrive.isActive());
    testDrive.discard();
}

// ---- Which helper, which key, what counts as silence ----

TEST(TestDriveRulesTest, TheHelperIsThePreferredVoiceHoldHelper)
{
    using Mode = Helper::HotkeyMode;
    const Helper other = testDriveHelper(QStringLiteral("Dictate"));
    const Helper brief = testDriveHelper(QStringLiteral("voice brief"));
    const Helper concise = testDriveHelper(QStringLiteral("Voice Clear and Concise"));
    const Helper concisePress = testDriveHelper(QStringLiteral("Voice Clear and Concise"), {}, Mode::press);
    const Helper textHold
        = testDriveHelper(QStringLiteral("Voice Brief"), {}, Mode::hold, Helper::Source::selectedText);
    struct Case {
        QList<Helper> helpers;
        std::optional<qsizetype> index;
    };
    // The rules in order: a preferred name beats an earlier place in the list, and "Voice Clear
    // and Concise" beats "Voice Brief" whatever their order. Press mode or a text source excludes
    // even a preferred name, and then another voice helper in hold mode is taken. If there is
    // none, the result is empty.
    const QList<Case> cases {
        { { other, brief }, 1 },
        { { brief, concise }, 1 },
        { { concisePress, other }, 1 },
        { { textHold, other }, 1 },
        { { concisePress, textHold }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TestDriveRules::helperIndex(c.helpers), c.index);

    AppConfig config;
    config.helpers = { concisePress, other };
    // The helper changed is the one the index rule picks, here number 1, since the first is in
    // press mode. Both its hold key and its key are set, and the other helper stays as it was.
    const std::optional<AppConfig> changed = TestDriveRules::configWithHoldKey(config, QStringLiteral("right_shift"));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->helpers[0], concisePress);
    EXPECT_EQ(changed->helpers[1].holdKey, QStringLiteral("right_shift"));
    EXPECT_EQ(changed->helpers[1].key, QStringLiteral("right_shift"));
    config.helpers = { concisePress };
    // With no voice helper in hold mode there is nothing to give the key to, so no config comes
    // back.
    EXPECT_FALSE(TestDriveRules::configWithHoldKey(config, QStringLiteral("right_shift")));
}

TEST(TestDriveRulesTest, FillersAndTwoCharactersCountAsSilence)
{
    // A filler must be the whole text, apart from case, outer blanks and closing punctuation:
    // "Ja." counts, "ja ja" does not. Two characters or fewer also count, with blanks left out, so
    // "O K" is silence and "Hey" is not. Characters are counted as a reader sees them: the two
    // thumbs with a skin tone take eight UTF-16 units but are two characters.
    const QList<std::pair<QString, bool>> cases {
        { QStringLiteral("Ja."), true },
        { QStringLiteral(" ja "), true },
        { QStringLiteral("そうですね。"), true },
        { QStringLiteral("ja ja"), false },
        { QStringLiteral("OK"), true },
        { QStringLiteral("O K"), true },
        { QStringLiteral("Hey"), false },
        { QStringLiteral("👍🏽👍🏽"), true },
        { QStringLiteral("   "), true },
    };
    for (const auto &[text, silence] : cases)
        EXPECT_EQ(TestDriveRules::isLikelySilence(text), silence) << text.toStdString();
}

} // namespace
