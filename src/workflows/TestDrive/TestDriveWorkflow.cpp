/*
 * Runs one hold-to-talk press from key down to returned text. start() claims the run, waits for
 * microphone access and opens a recording session; stopAndTranscribe() takes that session, stops
 * it and hands the recovery entry to process(), which transcribes, normalises and, if the helper
 * has a prompt, transforms the text. The optional m_run is the shared state: while it is set,
 * another start is refused, and its flags carry a release that arrives before the start has
 * finished. Each coroutine that waits checks m_alive before it touches members again, since the
 * workflow may be destroyed meanwhile.
 */
#include "workflows/TestDrive/TestDriveWorkflow.h"

#include "core/DebugLogger.h"
#include "model/TranscriptionDictionaryNormalizer.h"
#include "openai/OpenAIClient.h"
#include "openai/OpenAIClientError.h"
#include "voice/MicrophonePermissionService.h"
#include "voice/VoiceRecordingError.h"
#include "voice/VoiceRecordingSession.h"
#include "voice/VoiceRecoveryStore.h"
#include "workflows/TestDrive/TestDriveError.h"
#include "workflows/TestDrive/TestDriveRules.h"

#include <QFile>

#include <utility>
#include <variant>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

const QString testDriveFailedTitle = u"Voice workflow failed"_s;
const QString testDriveCompleteTitle = u"Test Drive complete"_s;
const QString testDriveCompleteDetail = u"Result inserted into onboarding input"_s;
const QString testDriveUnclearSpeechTitle = u"No clear speech detected"_s;
const QString testDriveTryLongerDetail = u"Try again with a slightly longer phrase."_s;

// Ends the press however the stop leaves: the next press finds the test drive idle.
struct TestDriveRunEnd {
    // Runs from a destructor, so it must not throw: during unwinding that would terminate the
    // program.
    std::function<void()> end;
    ~TestDriveRunEnd() { end(); }
};

} // namespace

TestDriveWorkflow::TestDriveWorkflow() = default;

TestDriveWorkflow::TestDriveWorkflow(Environment environment)
    : m_env(std::move(environment))
{
}

TestDriveWorkflow::~TestDriveWorkflow() = default;

const std::shared_ptr<VoiceRecordingSession> &TestDriveWorkflow::recording() const
{
    // The accessor returns a reference, so the case without a run needs an empty pointer that
    // outlives the call.
    static const std::shared_ptr<VoiceRecordingSession> none;
    return m_run ? m_run->recording : none;
}

void TestDriveWorkflow::setRecording(std::shared_ptr<VoiceRecordingSession> recording)
{
    if (!m_run)
        m_run.emplace();
    m_run->recording = std::move(recording);
    // A run that holds neither a session nor an entry would still make start() refuse as busy, so
    // it is dropped here.
    if (!m_run->recording && !m_run->entryID)
        m_run.reset();
}

void TestDriveWorkflow::setEntryID(std::optional<QUuid> id)
{
    if (!m_run)
        m_run.emplace();
    m_run->entryID = id;
    if (!m_run->recording && !m_run->entryID)
        m_run.reset();
}

QSet<QUuid> TestDriveWorkflow::inFlightRecordingIDs() const
{
    // Either the live session or the stopped entry supplies the id. stopAndTranscribe() moves from
    // one to the other without suspending, so other code on the same thread sees no gap in
    // between.
    QSet<QUuid> found;
    if (!m_run)
        return found;
    if (m_run->entryID)
        found.insert(*m_run->entryID);
    if (m_run->recording)
        found.insert(m_run->recording->recoveryEntryID);
    return found;
}

QCoro::Task<bool> TestDriveWorkflow::microphoneAccess() const
{
    // An injected check decides alone and the devices are then not consulted. Without it, an
    // undetermined status asks for permission, and a missing device service counts as refusal.
    if (m_env.microphoneAccess)
        co_return co_await m_env.microphoneAccess();
    if (!m_env.audio.devices)
        co_return false;
    switch (MicrophonePermissionService::authorizationStatus(*m_env.audio.devices)) {
    case MicrophoneAuthorizationStatus::authorized:
        co_return true;
    case MicrophoneAuthorizationStatus::notDetermined:
        co_return MicrophonePermissionService::requestIfNeeded(*m_env.audio.devices);
    case MicrophoneAuthorizationStatus::denied:
    case MicrophoneAuthorizationStatus::restricted:
        break;
    }
    co_return false;
}

QCoro::Task<void> TestDriveWorkflow::start()
{
    // m_run covers the whole press, including the wait for permission and the processing after
    // release, so a second press is refused in all these phases.
    if (m_run || (m_env.otherRunActive && m_env.otherRunActive()))
        throw TestDriveError(TestDriveError::Kind::recordingBusy);
    if (!m_env.recoveryStore || !m_env.audio.makeRecorder || !m_env.audio.devices)
        throw VoiceRecordingError(VoiceRecordingError::Kind::recorderInitializationFailed);
    // The run is claimed before the first suspension; otherwise a second press during the
    // permission wait could start as well, and a release would find no run to mark.
    m_run.emplace().starting = true;

    // The weak pointer lives in the coroutine frame and can be tested after the workflow is gone,
    // when reading any member would be invalid.
    const std::weak_ptr<char> alive = m_alive;
    bool granted = false;
    std::exception_ptr refused;
    try {
        granted = co_await microphoneAccess();
    } catch (...) {
        // The exception is held back so that the lifetime check comes first and the run is reset
        // before the caller sees the error.
        refused = std::current_exception();
    }
    if (alive.expired())
        co_return;
    // Read before the reset below destroys the run that holds the flag. An exception from the
    // access check takes precedence over a release; a release takes precedence over a plain
    // refusal.
    const bool discarded = m_run->discardWhenStarted;
    if (discarded || refused || !granted) {
        m_run.reset();
        if (refused)
            std::rethrow_exception(refused);
        if (discarded) {
            // The key is already up: nothing is opened, so nothing is left recording.
            DebugLogger::log(QStringLiteral("test drive: start dropped, the key was released while it waited"));
            co_return;
        }
        throw VoiceRecordingError(VoiceRecordingError::Kind::microphonePermissionRequired);
    }

    m_run->starting = false;
    // Successful and silent runs have already deleted their files, so the manifest check leaves
    // just the recordings that a failure, an empty result or a discard left on disk.
    for (const QUuid &own : std::as_const(m_ownRecordings)) {
        if (QFile::exists(m_env.recoveryStore->manifestPath(own)))
            deleteEntryFiles(own);
    }
    // The ids are forgotten even if a deletion failed, so each leftover gets one attempt here.
    m_ownRecordings.clear();
    try {
        const std::optional<QString> microphone
            = m_env.config ? m_env.config().voice.selectedMicrophoneID : std::optional<QString>();
        // Kept recordings of real runs stay: the wizard comes back (a lost key, for one) while a
        // recording still waits for its retry, and a test drive must never cost the user that.
        m_run->recording = std::make_shared<VoiceRecordingSession>(
            *m_env.recoveryStore, std::nullopt, microphone, false, true, m_env.audio);
        // Remembered at once, so the next start can remove the files however this press ends.
        m_ownRecordings.insert(m_run->recording->recoveryEntryID);
    } catch (...) {
        // Without this reset a session that could not be opened would leave the run set, and later
        // presses would be refused as busy.
        m_run.reset();
        throw;
    }
    if (m_env.status)
        m_env.status->recordingStarted();
}

void TestDriveWorkflow::discard()
{
    if (!m_run)
        return;
    if (m_run->starting) {
        // The run stays in place because the suspended start() still needs it; that coroutine
        // reads the flag when it resumes and ends the run itself.
        m_run->discardWhenStarted = true;
        return;
    }
    // A recording already stopped is the stop's to finish.
    if (!m_run->recording)
        return;
    // The session is moved out and the run ended first, so the workflow is already idle when the
    // session is discarded and the status sink is called.
    const std::shared_ptr<VoiceRecordingSession> session = std::move(m_run->recording);
    m_run.reset();
    session->discard();
    DebugLogger::log(QStringLiteral("test drive: recording discarded"));
    if (m_env.status) {
        m_env.status->recordingEnded();
        m_env.status->cleared();
    }
}

QCoro::Task<QString> TestDriveWorkflow::stopAndTranscribe()
{
    if (!m_run)
        co_return QString();
    // A quick tap ends here: the caller gets an empty string at once, and start() later drops the
    // run without opening a recording.
    if (m_run->starting) {
        m_run->discardWhenStarted = true;
        co_return QString();
    }
    if (!m_run->recording)
        co_return QString();

    // Taking the session makes a second stop return an empty string and a discard do nothing,
    // while the run itself stays set and keeps new starts out.
    const std::shared_ptr<VoiceRecordingSession> session = std::move(m_run->recording);
    m_run->stopping = true;
    const std::weak_ptr<char> alive = m_alive;
    // This guard lives in the coroutine frame, so it ends the run after process() has returned or
    // thrown. If the workflow died during a wait, m_run is gone too and must not be touched.
    const TestDriveRunEnd runEnd { [this, alive] {
        if (!alive.expired())
            m_run.reset();
    } };
    if (m_env.status)
        m_env.status->recordingEnded();

    VoiceRecoveryEntry entry;
    try {
        entry = session->stopForTranscription();
    } catch (const std::exception &error) {
        showFailure(QString::fromUtf8(error.what()));
        throw;
    }
    // From here the entry id stands for the recording in inFlightRecordingIDs() and isInProgress()
    // while the network calls are pending.
    m_run->entryID = entry.id;
    co_return co_await process(std::move(entry));
}

QCoro::Task<QString> TestDriveWorkflow::process(VoiceRecoveryEntry entry)
{
    // Timestamps are in milliseconds: 850 ms gives 0.85, which is below the 1.0 minimum, so the
    // files are deleted and nothing is sent.
    const double seconds = double(entry.createdAt.msecsTo(entry.recordingEndedAt)) / 1000.0;
    if (seconds < TestDriveRules::minimumSeconds) {
        deleteEntryFiles(entry.id);
        if (m_env.status)
            m_env.status->warned(u"Recording was too short"_s, u"Hold the key a bit longer and speak a full phrase."_s);
        throw TestDriveError(TestDriveError::Kind::recordingTooShort);
    }

    // The shared pointer keeps this client alive across both requests, even if the owner replaces
    // its own in the meantime.
    const std::shared_ptr<const OpenAIClient> client = m_env.client ? m_env.client() : nullptr;
    if (!client) {
        showFailure(u"OpenAI client is not configured"_s);
        throw OpenAIClientError::missingAPIKey();
    }
    // A copy, because config() returns a reference to live settings; helper, prompt and dictionary
    // then stay the same for the whole run even if the user edits them while a request is pending.
    const AppConfig config = m_env.config ? m_env.config() : AppConfig();
    const std::optional<qsizetype> helperIndex = TestDriveRules::helperIndex(config.helpers);
    if (!helperIndex) {
        const TestDriveError missing(TestDriveError::Kind::helperMissing);
        showFailure(missing.message());
        throw missing;
    }
    const Helper helper = config.helpers[*helperIndex];

    if (m_env.status)
        m_env.status->progress(
            TestDriveStatusSink::Phase::transcribing, u"Transcribing voice"_s, u"Transcribing voice"_s, helper.name);
    const QString audioFile = m_env.recoveryStore->bestRecoveryAudioURL(entry).value_or(entry.audioFilePath());
    const std::weak_ptr<char> alive = m_alive;
    QString transcript;
    std::exception_ptr failure;
    try {
        transcript = co_await client->transcribeAudio(audioFile);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the failure is handled, because showFailure() uses members. With the workflow
    // gone, even a failed request ends quietly with an empty string.
    if (alive.expired())
        co_return QString();
    // The entry's files are not deleted on this path; the next start() removes them through
    // m_ownRecordings.
    if (failure) {
        showFailure(describeError(failure));
        std::rethrow_exception(failure);
    }

    const QString normalized
        = TranscriptionDictionaryNormalizer::normalize(transcript.trimmed(), config.dictionary.entries);
    // An empty transcript keeps its files, unlike the likely silence below, which deletes them.
    // This test must come first, since isLikelySilence() is also true for empty text.
    if (normalized.isEmpty()) {
        if (m_env.status)
            m_env.status->warned(u"No speech detected"_s, testDriveTryLongerDetail);
        throw OpenAIClientError::emptyOutput();
    }
    if (TestDriveRules::isLikelySilence(normalized)) {
        deleteEntryFiles(entry.id);
        if (m_env.status)
            m_env.status->warned(testDriveUnclearSpeechTitle, testDriveTryLongerDetail);
        throw TestDriveError(TestDriveError::Kind::likelySilence);
    }
    // Without a prompt there is nothing to transform, so the normalised transcript is the result
    // and the second request is skipped.
    if (helper.prompt.isEmpty()) {
        deleteEntryFiles(entry.id);
        if (m_env.status)
            m_env.status->succeeded(testDriveCompleteTitle, testDriveCompleteDetail);
        co_return normalized;
    }

    if (m_env.status)
        m_env.status->progress(
            TestDriveStatusSink::Phase::applyingPrompt, u"Applying prompt"_s, u"Applying prompt"_s, helper.name);
    std::optional<OpenAIPromptResult> answer;
    try {
        // The helper's prompt is applied to the normalised text, so the dictionary's corrections
        // are already in what the model receives.
        answer = co_await client->transformResult(
            normalized, helper.prompt, std::nullopt, OpenAIClient::SourceTextHandling::plain);
    } catch (...) {
        // failure is still null before this request, as a failed transcription has already been
        // rethrown above.
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return QString();
    if (failure) {
        showFailure(describeError(failure));
        std::rethrow_exception(failure);
    }
    // The answer is a variant; anything but text cannot go into the wizard's input and is reported
    // as unexpected image output.
    const auto *text = std::get_if<OpenAIPromptResult::Text>(&answer->value);
    if (!text) {
        const OpenAIClientError notText = OpenAIClientError::unexpectedImageOutput();
        showFailure(notText.message());
        throw notText;
    }

    const QString result = text->text.trimmed();
    if (result.isEmpty()) {
        if (m_env.status)
            m_env.status->warned(testDriveUnclearSpeechTitle, testDriveTryLongerDetail);
        throw OpenAIClientError::emptyOutput();
    }
    // The model's answer passes the same test as the transcript, so an answer of one or two
    // characters also ends as unclear speech.
    if (TestDriveRules::isLikelySilence(result)) {
        deleteEntryFiles(entry.id);
        if (m_env.status)
            m_env.status->warned(testDriveUnclearSpeechTitle, testDriveTryLongerDetail);
        throw TestDriveError(TestDriveError::Kind::likelySilence);
    }
    deleteEntryFiles(entry.id);
    if (m_env.status)
        m_env.status->succeeded(testDriveCompleteTitle, testDriveCompleteDetail);
    co_return result;
}

void TestDriveWorkflow::deleteEntryFiles(const QUuid &id) const
{
    try {
        // Deleting is best effort: a standard exception is logged and swallowed, so it can neither
        // replace the error that process() is about to throw nor spoil a successful result.
        m_env.recoveryStore->deleteEntryFiles(m_env.recoveryStore->loadEntry(id));
    } catch (const std::exception &error) {
        // The files then expire like any other kept recording.
        DebugLogger::log(error, QStringLiteral("test drive: recording files not removed"));
    }
}

void TestDriveWorkflow::showFailure(const QString &detail) const
{
    DebugLogger::log(QStringLiteral("test drive failed: ") + detail);
    if (m_env.status)
        m_env.status->failed(testDriveFailedTitle, detail);
}

} // namespace quillmot
