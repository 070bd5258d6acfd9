#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace quillmot {

// A recording that can be retried.
struct RecoveredAudioItem {
    QUuid entryID;
    QString audioFilePath;
};

// Recoverable recordings, one audio file and one manifest each, in "voicerecoiver" of the
// configuration folder.
class VoiceRecoveryStore {
public:
    // No root: "<Documents>/<data directory name>/voicerecoiver".
    explicit VoiceRecoveryStore(QString rootDirectory = {});
    virtual ~VoiceRecoveryStore() = default;

    QString rootDirectory() const { return m_rootDirectory; }
    // Deletes the files of every entry that expired at or before `now`; throws on file errors.
    virtual void cleanupExpiredEntries(const QDateTime &now);
    // Active recordings whose launch presentation has not happened yet.
    virtual QList<RecoveredAudioItem> unpresentedActiveItems(const QDateTime &now);
    // Deletes every recording of the folder, whatever its state; throws on file errors.
    virtual void deleteAllEntryFiles();

private:
    QString m_rootDirectory;
};

// A live recording with its recovery entry.
class VoiceRecordingSession {
public:
    virtual ~VoiceRecordingSession() = default;
    QUuid recoveryEntryID;
    // Finalises the recording and keeps it for a retry after the next launch.
    virtual void preserveForRecovery() { }
};

// The prompt to apply to a transcript, with its mode and optional source.
struct VoicePromptContext {
    QString prompt;
};

// Lowers the output volume while recording.
class OutputVolumeDucker {
public:
    virtual ~OutputVolumeDucker() = default;
    // Ends a duck in force (restores the volume unless the user changed it); nothing otherwise.
    virtual void end() { }
};

} // namespace quillmot
