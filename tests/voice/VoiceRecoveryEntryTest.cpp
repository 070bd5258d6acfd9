// The manifest file: what is written, what is read, and what makes a manifest unreadable.
#include "voice/VoiceRecoveryEntry.h"

#include "storage/StorageError.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmot {
namespace {

const QByteArray minimal = R"({
  "id": "0F3C6A2E-96D4-4D43-9E8B-6D2F33A1C7B5",
  "audioFileURL": "file:///home/u/Documents/Quillmot/voicerecoiver/0F3C6A2E-96D4-4D43-9E8B-6D2F33A1C7B5.ogg",
  "createdAt": "2025-03-01T09:30:00Z",
  "recordingEndedAt": "2025-03-01T09:30:12Z",
  "expiresAt": "2025-03-02T09:30:12Z",
  "status": "recording"
})";

// The minimal manifest with one key replaced (or removed, for an undefined value).
QByteArray with(const char *key, const QJsonValue &value)
{
    QJsonObject object = QJsonDocument::fromJson(minimal).object();
    if (value.isUndefined())
        object.remove(QLatin1String(key));
    else
        object.insert(QLatin1String(key), value);
    return QJsonDocument(object).toJson();
}

QJsonObject context(std::initializer_list<std::pair<const char *, QJsonValue>> keys)
{
    QJsonObject object { { QStringLiteral("helperName"), QStringLiteral("Rewrite") },
        { QStringLiteral("prompt"), QStringLiteral("Make it short.") } };
    for (const auto &[key, value] : keys) {
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
    }
    return object;
}

TEST(VoiceRecoveryEntryTest, WritesSortedKeysWholeSecondDatesAndOnlyTheOptionalKeysItHas)
{
    VoiceRecoveryEntry entry = VoiceRecoveryEntry::decode(minimal);
    entry.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 750), Qt::UTC); // the fraction is cut
    const QByteArray json = entry.encoded();

    const QList<QByteArray> order { "audioFileURL", "createdAt", "expiresAt", "id", "recordingEndedAt", "status" };
    qsizetype last = -1;
    for (const QByteArray &key : order) {
        const qsizetype at = json.indexOf('"' + key + '"');
        ASSERT_GT(at, last) << key.constData();
        last = at;
    }
    EXPECT_TRUE(json.contains(R"("createdAt": "2025-03-01T09:30:00Z")"));
    EXPECT_TRUE(json.contains(R"("id": "0F3C6A2E-96D4-4D43-9E8B-6D2F33A1C7B5")"));
    for (const char *absent :
        { "promptContext", "lastError", "lastAttemptAt", "presentedAt", "lastCheckpointAt", "null" })
        EXPECT_FALSE(json.contains(absent)) << absent;
}

TEST(VoiceRecoveryEntryTest, EveryFieldSurvivesARoundTrip)
{
    VoiceRecoveryEntry entry = VoiceRecoveryEntry::decode(minimal);
    entry.audioFileURL = QUrl::fromLocalFile(QStringLiteral("/home/u/My Documents/Quillmot/x.ogg"));
    entry.status = VoiceRecoveryStatus::retryInProgress;
    entry.lastError = QStringLiteral("OpenAI client is not configured");
    entry.lastAttemptAt = entry.createdAt.addSecs(60);
    entry.presentedAt = entry.createdAt.addSecs(61);
    entry.lastCheckpointAt = entry.createdAt.addSecs(5);
    VoicePromptContext prompt { QStringLiteral("Ask"), QStringLiteral("Answer it."),
        VoicePromptMode::voiceInstructionTransformsSource, QStringLiteral("the source") };
    prompt.sourceImageData = QByteArray("\x89PNG\r\n\0x", 8);
    prompt.sourceImageMimeType = QStringLiteral("image/png");
    prompt.sourceImageFileExtension = QStringLiteral("png");
    entry.promptContext = prompt;

    const VoiceRecoveryEntry decoded = VoiceRecoveryEntry::decode(entry.encoded());
    EXPECT_EQ(decoded, entry);
    EXPECT_EQ(decoded.audioFilePath(), QStringLiteral("/home/u/My Documents/Quillmot/x.ogg"));
    ASSERT_TRUE(decoded.promptContext->sourceImage());
    EXPECT_EQ(decoded.promptContext->sourceImage()->data, *prompt.sourceImageData);
}

TEST(VoiceRecoveryEntryTest, LenientWhereTheFormatAllowsIt)
{
    // No mode reads as the prompt transforming the transcript.
    const auto noMode = VoiceRecoveryEntry::decode(with("promptContext", context({ { "mode", QJsonValue() } })));
    ASSERT_TRUE(noMode.promptContext);
    EXPECT_EQ(noMode.promptContext->mode, VoicePromptMode::promptTransformsTranscript);
    EXPECT_FALSE(noMode.promptContext->sourceImage()); // no image parts at all

    // Null optional keys are absent; unknown keys are ignored; an offset date is read.
    QJsonObject object = QJsonDocument::fromJson(minimal).object();
    object.insert(QStringLiteral("lastError"), QJsonValue::Null);
    object.insert(QStringLiteral("promptContext"), QJsonValue::Null);
    object.insert(QStringLiteral("somethingNew"), 42);
    object.insert(QStringLiteral("presentedAt"), QStringLiteral("2025-03-01T10:30:12+01:00"));
    const auto lenient = VoiceRecoveryEntry::decode(QJsonDocument(object).toJson());
    EXPECT_FALSE(lenient.lastError);
    EXPECT_FALSE(lenient.promptContext);
    EXPECT_EQ(lenient.presentedAt, lenient.recordingEndedAt);
}

TEST(VoiceRecoveryEntryTest, ADamagedManifestFailsAsAWholeNamingTheKey)
{
    struct Case {
        const char *why;
        QByteArray json;
        const char *key;
    };
    const Case cases[] = {
        { "no status", with("status", QJsonValue(QJsonValue::Undefined)), "\"status\"" },
        { "an unknown status", with("status", QStringLiteral("paused")), "\"status\"" },
        { "no id", with("id", QJsonValue(QJsonValue::Undefined)), "\"id\"" },
        { "an id that is no UUID", with("id", QStringLiteral("42")), "\"id\"" },
        { "a date with fractional seconds", with("expiresAt", QStringLiteral("2025-03-02T09:30:12.5Z")),
            "\"expiresAt\"" },
        { "a date without a zone", with("createdAt", QStringLiteral("2025-03-01T09:30:00")), "\"createdAt\"" },
        { "an optional key of the wrong type", with("lastError", 404), "\"lastError\"" },
        { "a URL that is not one", with("audioFileURL", QStringLiteral("file:// x y")), "\"audioFileURL\"" },
        { "an unknown prompt mode", with("promptContext", context({ { "mode", QStringLiteral("shout") } })),
            "\"mode\"" },
        { "a prompt without its helper",
            with("promptContext", context({ { "helperName", QJsonValue(QJsonValue::Undefined) } })), "\"helperName\"" },
        { "image bytes that are not Base64",
            with("promptContext", context({ { "sourceImageData", QStringLiteral("no*base64") } })),
            "\"sourceImageData\"" },
        { "not JSON at all", QByteArray("{\"id\": "), "JSON" },
        { "an array", QByteArray("[]"), "object" },
    };
    for (const Case &c : cases) {
        try {
            VoiceRecoveryEntry::decode(c.json);
            ADD_FAILURE() << c.why << ": decoded";
        } catch (const JsonDecodingError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.key))) << c.why << ": " << error.what();
        }
    }
}

} // namespace
} // namespace quillmot
