#include "windows/Dictionary/DictionaryEditorRules.h"

#include "core/Error.h"
#include "model/TranscriptionDictionaryError.h"
#include "model/TranscriptionDictionarySettings.h"

#include <QFile>
#include <QFileInfo>

namespace quillmot::DictionaryEditorRules {

namespace {

Error importFileTooLarge(qint64 sizeLimit)
{
    return Error(QStringLiteral("The file is larger than %1 MB, more than any dictionary file needs.")
                     .arg(sizeLimit / (1024 * 1024)));
}

} // namespace

QString entryCountLabel(qsizetype count)
{
    return QStringLiteral("%1 of %2 words").arg(count).arg(TranscriptionDictionarySettings::maximumEntryCount);
}

QList<DictionaryEntry> applyingEntry(
    const QList<DictionaryEntry> &entries, const DictionaryEntry &submitted, const std::optional<QUuid> &replacingID)
{
    std::optional<DictionaryEntry> normalized = submitted.normalizedForStorage();
    if (!normalized)
        throw TranscriptionDictionaryError::invalidEntry();
    const QString key = normalized->deduplicationKey();

    qsizetype replaced = -1;
    if (replacingID) {
        for (qsizetype index = 0; index < entries.size() && replaced < 0; ++index) {
            if (entries[index].id == *replacingID)
                replaced = index;
        }
    }

    QList<DictionaryEntry> result = entries;
    if (replaced >= 0) {
        // The edited entry's own key does not count, so a word saved unchanged or in other
        // capitals is accepted.
        for (const DictionaryEntry &other : entries) {
            if (other.id != *replacingID && other.deduplicationKey() == key)
                throw TranscriptionDictionaryError::invalidEntry();
        }
        normalized->id = *replacingID;
        result[replaced] = std::move(*normalized);
        return result;
    }

    // An add, also when the edited entry left the list meanwhile (the list was replaced).
    if (entries.size() >= TranscriptionDictionarySettings::maximumEntryCount)
        throw TranscriptionDictionaryError::entryLimitExceeded(TranscriptionDictionarySettings::maximumEntryCount);
    for (const DictionaryEntry &other : entries) {
        if (other.deduplicationKey() == key)
            throw TranscriptionDictionaryError::invalidEntry();
    }
    result.append(std::move(*normalized));
    return result;
}

QByteArray readImportFile(const QString &path, qint64 sizeLimit)
{
    const QFileInfo info(path);
    // Only a regular file's size says what reading it costs; a device or a pipe is read up to the
    // limit below.
    if (info.isFile() && info.size() > sizeLimit)
        throw importFileTooLarge(sizeLimit);
    if (info.isDir())
        throw Error(QStringLiteral("“%1” is a folder, not a dictionary file.").arg(info.fileName()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The file “%1” could not be read: %2.").arg(info.fileName(), file.errorString()));
    const QByteArray bytes = file.read(sizeLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("The file “%1” could not be read: %2.").arg(info.fileName(), file.errorString()));
    if (bytes.size() > sizeLimit)
        throw importFileTooLarge(sizeLimit);
    return bytes;
}

} // namespace quillmot::DictionaryEditorRules
