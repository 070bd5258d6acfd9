/*
 * Converts a recording's manifest to JSON bytes and back. Reading fills a local entry field by
 * field and throws at the first bad one, so a caller gets a whole entry or none. The two
 * directions share the status table and must use the same key strings. VoiceRecoveryStore calls
 * them around its file access and adds the checks that need the folder, such as whether the id
 * matches the file name.
 */
#include "voice/VoiceRecoveryEntry.h"

#include "storage/StorageJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;
using storagejson::ObjectReader;

// Searched in both directions, so a written status reads back as the same case. These strings are
// stored on disk: renaming one makes existing manifests with that status fail to decode.
constexpr std::pair<VoiceRecoveryStatus, QLatin1StringView> statusNames[] = {
    { VoiceRecoveryStatus::recording, "recording"_L1 },
    { VoiceRecoveryStatus::pendingRetry, "pendingRetry"_L1 },
    { VoiceRecoveryStatus::retryInProgress, "retryInProgress"_L1 },
    { VoiceRecoveryStatus::dismissed, "dismissed"_L1 },
    { VoiceRecoveryStatus::unrecoverable, "unrecoverable"_L1 },
};

// Relies on the fail call to throw, because the parsed value is dereferenced right after it.
QDateTime date(const QString &text, QLatin1StringView key)
{
    const auto parsed = storagejson::parseIsoDate(text);
    if (!parsed)
        ObjectReader::fail(key, u"is not an ISO 8601 date: \""_s + text + u'"');
    return *parsed;
}

// A key set to JSON null counts as absent, just like a missing one.
bool present(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// Only a missing date gives none; text that is there but does not parse still fails the whole
// decode.
std::optional<QDateTime> optionalDate(const QJsonObject &object, QLatin1StringView key)
{
    const auto text = ObjectReader(object).optionalString(key);
    if (!text)
        return std::nullopt;
    return date(*text, key);
}

} // namespace

QString toString(VoiceRecoveryStatus status)
{
    for (const auto &[value, name] : statusNames) {
        if (value == status)
            return name;
    }
    // Reached only by a case without a row in the table; decode would then refuse the empty name.
    return {};
}

std::optional<VoiceRecoveryStatus> voiceRecoveryStatusFromString(const QString &text)
{
    // The match is exact and case-sensitive: "Recording" gives none.
    for (const auto &[value, name] : statusNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

QString VoiceRecoveryEntry::audioFilePath() const
{
    return audioFileURL.isLocalFile() ? audioFileURL.toLocalFile() : QString();
}

void VoiceRecoveryEntry::setRecordingEndedAt(const QDateTime &time)
{
    recordingEndedAt = time;
    // An end at 10:00:00 UTC expires at 10:00:00 UTC the next day, 86,400 seconds later.
    expiresAt = time.addSecs(voiceRecoveryLifetimeSeconds);
}

QByteArray VoiceRecoveryEntry::encoded() const
{
    // QJsonObject keeps its keys sorted, at every level.
    QJsonObject object;
    object.insert("id"_L1, storagejson::uuidString(id));
    // Percent-encoded, so a space in the path becomes %20 and the strict parse in decode accepts
    // it.
    object.insert("audioFileURL"_L1, audioFileURL.toString(QUrl::FullyEncoded));
    object.insert("createdAt"_L1, storagejson::isoDateString(createdAt));
    object.insert("recordingEndedAt"_L1, storagejson::isoDateString(recordingEndedAt));
    object.insert("expiresAt"_L1, storagejson::isoDateString(expiresAt));
    object.insert("status"_L1, toString(status));
    if (promptContext)
        object.insert("promptContext"_L1, promptContext->toJson());
    if (lastError)
        object.insert("lastError"_L1, *lastError);
    if (lastAttemptAt)
        object.insert("lastAttemptAt"_L1, storagejson::isoDateString(*lastAttemptAt));
    if (presentedAt)
        object.insert("presentedAt"_L1, storagejson::isoDateString(*presentedAt));
    if (lastCheckpointAt)
        object.insert("lastCheckpointAt"_L1, storagejson::isoDateString(*lastCheckpointAt));
    if (resumedFromID)
        object.insert("resumedFromID"_L1, storagejson::uuidString(*resumedFromID));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

VoiceRecoveryEntry VoiceRecoveryEntry::decode(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw JsonDecodingError(u"not valid JSON at offset %1: "_s.arg(parseError.offset) + parseError.errorString());
    if (!document.isObject())
        throw JsonDecodingError(u"the manifest is not a JSON object"_s);
    const QJsonObject object = document.object();
    const ObjectReader reader(object);

    VoiceRecoveryEntry entry;
    entry.id = reader.requiredUuid("id"_L1);
    const QString url = reader.requiredString("audioFileURL"_L1);
    // Only the URL's form is checked here; readManifest in the store decides whether it names the
    // recording's own audio.
    entry.audioFileURL = QUrl(url, QUrl::StrictMode);
    if (!entry.audioFileURL.isValid() || entry.audioFileURL.isEmpty())
        ObjectReader::fail("audioFileURL"_L1, u"is not a URL: \""_s + url + u'"');
    entry.createdAt = date(reader.requiredString("createdAt"_L1), "createdAt"_L1);
    entry.recordingEndedAt = date(reader.requiredString("recordingEndedAt"_L1), "recordingEndedAt"_L1);
    entry.expiresAt = date(reader.requiredString("expiresAt"_L1), "expiresAt"_L1);
    const QString status = reader.requiredString("status"_L1);
    // An unknown status refuses the manifest instead of leaving the entry at its default,
    // recording.
    const auto decodedStatus = voiceRecoveryStatusFromString(status);
    if (!decodedStatus)
        ObjectReader::fail("status"_L1, u"has the unknown value \""_s + status + u'"');
    entry.status = *decodedStatus;
    if (present(object, "promptContext"_L1))
        entry.promptContext = VoicePromptContext::fromJson(reader.requiredObject("promptContext"_L1));
    entry.lastError = reader.optionalString("lastError"_L1);
    entry.lastAttemptAt = optionalDate(object, "lastAttemptAt"_L1);
    entry.presentedAt = optionalDate(object, "presentedAt"_L1);
    entry.lastCheckpointAt = optionalDate(object, "lastCheckpointAt"_L1);
    if (const auto resumedFrom = reader.optionalString("resumedFromID"_L1)) {
        entry.resumedFromID = storagejson::parseUuid(*resumedFrom);
        // Needs the id read above. An entry that named itself would be joined with itself by
        // joinResumedRecordings, which then deletes the earlier recording's files, here its own.
        if (!entry.resumedFromID || entry.resumedFromID->isNull() || *entry.resumedFromID == entry.id)
            ObjectReader::fail("resumedFromID"_L1, u"is not the id of another recording: \""_s + *resumedFrom + u'"');
    }
    return entry;
}

} // namespace quillmot
