#include "voice/VoiceRecordingSession.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "storage/StorageJson.h"
#include "voice/VoiceAudioDiagnostics.h"
#include "voice/VoiceAudioMergeService.h"
#include "voice/VoiceRecordingError.h"
#include "voice/VoiceRecoveryAudioValidator.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

qint64 fileSize(const QString &path)
{
    const QFileInfo file(path);
    return file.exists() ? file.size() : -1;
}

} // namespace

VoiceRecordingSession::VoiceRecordingSession(const VoiceRecoveryStore &recoveryStore,
    std::optional<VoicePromptContext> promptContext, std::optional<QString> selectedMicrophoneID,
    bool discardExistingRecoveryEntries, bool startImmediately, VoiceAudioServices services,
    std::optional<QUuid> resumedFromID)
    : recoveryEntryID(QUuid::createUuid())
    , fileURL(recoveryStore.audioFilePath(recoveryEntryID))
    , startedAt(services.clock->now())
    , m_store(recoveryStore)
    , m_services(std::move(services))
    , m_engine(m_services.makeRecorder, m_services.devices)
{
    m_store.ensureRootDirectoryExists();
    if (discardExistingRecoveryEntries)
        m_store.deleteAllEntryFiles();

    VoiceRecoveryEntry entry;
    entry.id = recoveryEntryID;
    entry.audioFileURL = QUrl::fromLocalFile(fileURL);
    entry.createdAt = startedAt;
    entry.setRecordingEndedAt(startedAt);
    entry.status = VoiceRecoveryStatus::recording;
    entry.promptContext = std::move(promptContext);
    entry.resumedFromID = resumedFromID;
    m_store.saveEntry(entry); // on disk before any audio

    VoiceAudioDiagnostics::logSnapshot(*m_services.devices, u"session-init"_s, selectedMicrophoneID);
    const std::optional<QString> input = inputDeviceForRecording(selectedMicrophoneID);
    if (startImmediately && !m_hasStartedRecording) {
        m_engine.start(fileURL, input);
        VoiceAudioDiagnostics::logSnapshot(*m_services.devices, u"start-recording-after-engine"_s, std::nullopt);
        m_hasStartedRecording = true;
    }
}

VoiceRecordingSession::~VoiceRecordingSession() = default;

std::optional<QString> VoiceRecordingSession::inputDeviceForRecording(
    const std::optional<QString> &selectedMicrophoneID) const
{
    if (!selectedMicrophoneID || selectedMicrophoneID->isEmpty())
        return std::nullopt;
    const auto device = VoiceAudioDiagnostics::inputDevice(*m_services.devices, *selectedMicrophoneID);
    if (!device) {
        DebugLogger::log(u"Voice input override skipped: selected device not found uid="_s + *selectedMicrophoneID);
        return std::nullopt;
    }
    // The recorder opens the chosen input itself; the system's default input stays as it is, so
    // nothing needs switching back however the session ends.
    DebugLogger::log(u"Voice input selected for this recording: "_s + VoiceAudioDiagnostics::describeDevice(*device));
    return device->uniqueID;
}

void VoiceRecordingSession::finalizeRecording()
{
    if (!m_hasStartedRecording)
        return;
    // The recorder and its reason go with the stop.
    if (const AudioRecorder *recorder = m_engine.recorder(); recorder && !m_captureFailure)
        m_captureFailure = recorder->captureFailure();
    m_engine.stop();
    VoiceAudioDiagnostics::logSnapshot(*m_services.devices, u"finalize-after-engine-stop"_s, std::nullopt);

    const QString checkpoint = m_store.checkpointFilePath(recoveryEntryID);
    const bool checkpointUsable = VoiceRecoveryAudioValidator::isUsableAudioFile(checkpoint);
    const bool primaryUsable = VoiceRecoveryAudioValidator::isUsableAudioFile(fileURL);
    DebugLogger::log(u"Voice finalize audio sources: checkpointExists="_s + boolText(QFileInfo::exists(checkpoint))
        + u" checkpointUsable="_s + boolText(checkpointUsable) + u" checkpointBytes="_s
        + QString::number(fileSize(checkpoint)) + u", primaryExists="_s + boolText(QFileInfo::exists(fileURL))
        + u" primaryUsable="_s + boolText(primaryUsable) + u" primaryBytes="_s + QString::number(fileSize(fileURL)));

    QStringList sources;
    if (checkpointUsable)
        sources.append(checkpoint);
    if (primaryUsable)
        sources.append(fileURL);
    if (!sources.isEmpty()) {
        VoiceAudioMergeService::mergeAudioFiles(sources, fileURL);
        if (QFileInfo::exists(fileURL))
            return;
    }
    if (m_captureFailure) {
        // The capture ended before a decodable second reached the disk (a full disk most often):
        // what is there is no recording anyone could retry, so nothing of it stays, and the
        // reason is the capture's own.
        deleteFiles();
        throw VoiceRecordingError::captureLost(*m_captureFailure);
    }
    throw VoiceRecordingError(VoiceRecordingError::Kind::recordedFileMissing);
}

VoiceRecoveryEntry VoiceRecordingSession::stopForTranscription()
{
    finalizeRecording();
    VoiceRecoveryEntry entry = m_store.loadEntry(recoveryEntryID);
    entry.setRecordingEndedAt(m_services.clock->now());
    entry.status = VoiceRecoveryStatus::pendingRetry;
    try {
        m_store.saveEntry(entry);
    } catch (const std::exception &error) {
        // A full disk must not cost the words already on it: the audio goes to transcription,
        // and the manifest on disk still names it for a retry.
        DebugLogger::log(error, u"Voice recording manifest could not be rewritten at the stop"_s);
    }
    return entry;
}

void VoiceRecordingSession::preserveForRecovery() noexcept
{
    try {
        finalizeRecording();
    } catch (const VoiceRecordingError &error) {
        if (error.kind() == VoiceRecordingError::Kind::captureLost) {
            DebugLogger::log(error, u"Voice recording had nothing to preserve"_s);
            return;
        }
        DebugLogger::log(error, u"Voice recording finalize failed while preserving it"_s);
    } catch (const std::exception &error) {
        // The manifest is kept all the same: the next listing sorts out audio that is unusable.
        DebugLogger::log(error, u"Voice recording finalize failed while preserving it"_s);
    }
    try {
        VoiceRecoveryEntry entry = m_store.loadEntry(recoveryEntryID);
        if (m_hasStartedRecording) {
            entry.setRecordingEndedAt(m_services.clock->now());
            entry.status = VoiceRecoveryStatus::pendingRetry;
            m_store.saveEntry(entry);
        } else {
            m_store.deleteEntryFiles(entry);
        }
    } catch (const std::exception &error) {
        DebugLogger::log(error, u"Voice recording could not be preserved"_s);
    }
}

void VoiceRecordingSession::discard() noexcept
{
    m_engine.stop();
    deleteFiles();
}

void VoiceRecordingSession::deleteFiles() noexcept
{
    try {
        VoiceRecoveryEntry entry;
        try {
            entry = m_store.loadEntry(recoveryEntryID);
        } catch (const std::exception &) {
            // An unreadable manifest still names the same files.
            entry.id = recoveryEntryID;
            entry.audioFileURL = QUrl::fromLocalFile(fileURL);
        }
        m_store.deleteEntryFiles(entry);
    } catch (const std::exception &error) {
        DebugLogger::log(error, u"Voice recording could not be discarded"_s);
    }
}

void VoiceRecordingSession::checkpointIfNeeded(double elapsedSeconds)
{
    if (!m_hasStartedRecording || !(elapsedSeconds - m_lastCheckpointElapsedSeconds >= checkpointIntervalSeconds))
        return;
    // A failed save waits for the next mark: on a full disk, trying at every poll would only
    // fill the log.
    m_lastCheckpointElapsedSeconds = elapsedSeconds;
    // The audio is in the file page by page already; this asks for it to reach the disk too, so
    // a power cut keeps about as much as the manifest's end time says.
    m_engine.syncToDisk();
    const QDateTime now = m_services.clock->now();
    VoiceRecoveryEntry entry = m_store.loadEntry(recoveryEntryID);
    entry.setRecordingEndedAt(now);
    entry.lastCheckpointAt = now;
    entry.status = VoiceRecoveryStatus::recording;
    m_store.saveEntry(entry);
    DebugLogger::log(u"Voice recording manifest checkpoint saved: entry="_s + storagejson::uuidString(recoveryEntryID));
}

std::optional<QString> VoiceRecordingSession::takeCaptureFailure()
{
    AudioRecorder *recorder = m_engine.recorder();
    if (m_reportedCaptureFailure || !recorder)
        return std::nullopt;
    std::optional<QString> failure = recorder->captureFailure();
    if (failure) {
        m_reportedCaptureFailure = true;
        m_captureFailure = failure;
        DebugLogger::log(u"Voice recording capture ended early: entry="_s + storagejson::uuidString(recoveryEntryID)
            + u" reason="_s + *failure);
    }
    return failure;
}

bool VoiceRecordingSession::hadCaptureFailure() const
{
    const AudioRecorder *recorder = m_engine.recorder();
    return m_reportedCaptureFailure || m_captureFailure || (recorder && recorder->captureFailure());
}

std::optional<double> VoiceRecordingSession::sampleLevel()
{
    AudioRecorder *recorder = m_engine.recorder();
    if (!recorder || !recorder->isRecording())
        return std::nullopt;
    if (recorder->updateMeters() <= 0)
        return std::nullopt;
    const double level = levelForPower(recorder->averagePower());
    m_engine.recordMeterSample(level);
    return level;
}

double VoiceRecordingSession::levelForPower(double decibels)
{
    return std::clamp((decibels + 50.0) / 50.0, 0.0, 1.0);
}

} // namespace quillmot
