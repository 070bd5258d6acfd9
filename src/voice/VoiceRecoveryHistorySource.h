#pragma once

// What the run-history bookkeeping asks of the voice recovery store: which recordings can still
// be retried, and where a recording's audio lies. Behind an interface so that the bookkeeping
// can be tested with recordings made up on demand.

#include "voice/VoiceRecoveryStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// A recording that can still be retried, as its Activity Log entry needs it.
struct RecoverableRecording {
    QUuid id;
    QString audioFilePath; // the best audio to retry from, else the manifest's audio file
    QString manifestAudioFilePath; // the audio file the manifest names
    double durationSeconds = 0; // end of the recording minus its start, never negative
    // The prompt context's helper name and prompt, when the recording has one.
    std::optional<QString> helperName;
    std::optional<QString> prompt;
    friend bool operator==(const RecoverableRecording &, const RecoverableRecording &) = default;
};

class VoiceRecoveryHistorySource {
public:
    virtual ~VoiceRecoveryHistorySource() = default;

    // Where the recording of that recovery id is written.
    virtual QString recordingFilePath(const QUuid &recoveryEntryID) const = 0;
    // False for a recording that expired, was dismissed, is unrecoverable or has no usable audio,
    // and on any read error.
    virtual bool isRetryable(const QUuid &recoveryEntryID, const QDateTime &now) = 0;
    // The recordings that can be retried, most recently ended first. On the way expired ones are
    // deleted and stale ones re-stated, except the recordings of `inFlight`, which belong to runs
    // still going and are neither touched nor listed. Throws when the folder cannot be read.
    virtual QList<RecoverableRecording> activeItems(const QDateTime &now, const QSet<QUuid> &inFlight) = 0;
};

// The recovery store's answers (a store is only its folder: this one is a copy).
class VoiceRecoveryStoreHistorySource final : public VoiceRecoveryHistorySource {
public:
    explicit VoiceRecoveryStoreHistorySource(const VoiceRecoveryStore &store);

    QString recordingFilePath(const QUuid &recoveryEntryID) const override;
    bool isRetryable(const QUuid &recoveryEntryID, const QDateTime &now) override;
    QList<RecoverableRecording> activeItems(const QDateTime &now, const QSet<QUuid> &inFlight) override;

private:
    VoiceRecoveryStore m_store;
};

} // namespace quillmot
