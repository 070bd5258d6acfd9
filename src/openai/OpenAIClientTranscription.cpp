/*
 * Turns a recorded audio file into text with one upload to the transcription endpoint. A call
 * checks that the file exists and has an acceptable size, builds a multipart body in memory, sends
 * it, and trims the text that decodeTranscriptionReply finds in the reply. The checks and the file
 * read come before the request, so a bad file fails without network traffic. One boundary string
 * goes into both the Content-Type header and the body, and the two must match for the server to
 * split the parts.
 */
#include "openai/OpenAIClient.h"

#include "core/DebugLogger.h"
#include "openai/OpenAIClientError.h"
#include "openai/OpenAIHttp.h"
#include "openai/OpenAIResponsesCodec.h"
#include "openai/OpenAITranscriptionReply.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUuid>

namespace quillmot {
namespace {

using Config = OpenAIClient::Config;

// Goes by the part of the name after the last dot, in any letter case, so "take.1.WAV" gives
// "audio/wav". The file's content is not looked at.
QString mimeTypeFor(const QFileInfo &file)
{
    const QString extension = file.suffix().toLower();
    if (extension == QLatin1String("m4a") || extension == QLatin1String("mp4"))
        return QStringLiteral("audio/mp4");
    if (extension == QLatin1String("wav"))
        return QStringLiteral("audio/wav");
    if (extension == QLatin1String("mp3"))
        return QStringLiteral("audio/mpeg");
    if (extension == QLatin1String("ogg")) // the recorder's own Ogg/Opus files
        return QStringLiteral("audio/ogg");
    return QStringLiteral("application/octet-stream");
}

Error unreadableFile(const QFileInfo &file, const QString &reason)
{
    return Error(QStringLiteral("Could not read the recorded audio file \"%1\": %2").arg(file.fileName(), reason));
}

// Holds the whole recording in memory, so the caller checks the size limit first.
QByteArray transcriptionBody(const QFileInfo &file, const QString &model, const QByteArray &boundary)
{
    QFile input(file.filePath());
    if (!input.open(QIODevice::ReadOnly))
        throw unreadableFile(file, input.errorString());
    const QByteArray audio = input.readAll();
    // readAll reports no failure of its own; without this check a read that broke off midway would
    // be uploaded as a shortened recording.
    if (input.error() != QFileDevice::NoError)
        throw unreadableFile(file, input.errorString());

    const QByteArray crlf = "\r\n";
    const QByteArray delimiter = "--" + boundary + crlf;
    QByteArray body;
    // The 512 bytes are room for the part headers, to avoid regrowing the buffer; longer names
    // still fit.
    body.reserve(audio.size() + 512);
    body += delimiter;
    body += "Content-Disposition: form-data; name=\"model\"" + crlf + crlf;
    body += model.toUtf8() + crlf;
    body += delimiter;
    body += "Content-Disposition: form-data; name=\"response_format\"" + crlf + crlf;
    body += "json" + crlf;
    body += delimiter;
    // Recordings are named by the system, so the name needs no escaping.
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + file.fileName().toUtf8() + "\"" + crlf;
    body += "Content-Type: " + mimeTypeFor(file).toUtf8() + crlf + crlf;
    body += audio;
    body += crlf;
    // The two extra dashes after the boundary mark the end of the last part.
    body += "--" + boundary + "--" + crlf;
    return body;
}

// The parameters are taken by value because the coroutine outlives the call; references could
// dangle once it suspends.
QCoro::Task<QString> runTranscription(std::shared_ptr<const Config> config, QString filePath, CancellationToken token)
{
    const QFileInfo file(filePath);
    if (!file.exists())
        throw unreadableFile(file, QStringLiteral("the file does not exist"));
    const qint64 size = file.size();
    if (size < 1)
        throw OpenAIClientError::emptyAudioFile();
    // A file of exactly the maximum size is still accepted.
    if (size > OpenAIClient::maximumAudioFileBytes)
        throw OpenAIClientError::audioFileTooLarge(OpenAIClient::maximumAudioFileBytes);

    DebugLogger::log(QStringLiteral("OpenAI transcription started: model=") + config->transcriptionModel
        + QStringLiteral(", file=") + file.fileName() + QStringLiteral(", fileBytes=") + QString::number(size));

    // A fresh UUID for each request makes it practically impossible for the boundary to occur
    // inside the audio.
    const QByteArray boundary = "Boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    QNetworkRequest request
        = openai::makeRequest(openai::endpoint(config->options.baseURL, QStringLiteral("/v1/audio/transcriptions")),
            config->options.transcriptionTimeout);
    request.setRawHeader("Authorization", "Bearer " + config->apiKey.toUtf8());
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    QByteArray body = transcriptionBody(file, config->transcriptionModel, boundary);

    const QByteArray replyBody = co_await openai::sendExpectingSuccess(
        config->network, request, std::move(body), token, QStringLiteral("OpenAI transcription failed"));

    // Trimming comes before the empty check, so a transcript of spaces or line breaks alone counts
    // as empty output.
    const QString transcript = openai::decodeTranscriptionReply(replyBody).trimmed();
    if (transcript.isEmpty()) {
        DebugLogger::log(QStringLiteral("OpenAI transcription failed: empty output"));
        throw OpenAIClientError::emptyOutput();
    }
    DebugLogger::log(QStringLiteral("OpenAI transcription completed: outputChars=")
        + QString::number(openai::characterCount(transcript)));
    co_return transcript;
}

} // namespace

namespace openai {

// An empty "text" string is returned as it is; runTranscription turns it into the empty-output
// error.
QString decodeTranscriptionReply(const QByteArray &body)
{
    const QJsonValue text = decodeJsonObject(body).value(QStringLiteral("text"));
    if (!text.isString())
        throw OpenAIDecodingError(QStringLiteral("it has no \"text\" string"));
    return text.toString();
}

} // namespace openai

QCoro::Task<QString> OpenAIClient::transcribeAudio(QString filePath, CancellationToken token) const
{
    return runTranscription(m_config, std::move(filePath), std::move(token));
}

} // namespace quillmot
