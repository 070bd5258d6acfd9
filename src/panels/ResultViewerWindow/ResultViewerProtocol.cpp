/*
 * Turns messages into lines of JSON and back: takeLines cuts the received bytes into lines, decode
 * checks one line, and encode builds a line to send.
 */
#include "panels/ResultViewerWindow/ResultViewerProtocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quillmot::ResultViewerProtocol {

QByteArray encode(const QString &type, QJsonObject fields)
{
    // Replaces a "type" the caller may have left in the fields, so the argument wins.
    fields.insert(QStringLiteral("type"), type);
    // The compact form escapes line breaks inside strings, so a message is always one line.
    return QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
}

std::variant<Message, QString> decode(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON (") + error.errorString() + QStringLiteral(" at offset ")
            + QString::number(error.offset) + QLatin1Char(')');
    if (!document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QStringLiteral("type"));
    // A type that is a number or an empty string is refused here, so a Message has a usable type.
    if (!type.isString() || type.toString().isEmpty())
        return QStringLiteral("no message type");
    return Message { type.toString(), object };
}

QList<QByteArray> takeLines(QByteArray &buffer)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    // From "a\nb\nc" this takes "a" and "b" and leaves "c" in the buffer, where the next read
    // completes it. An empty line comes back as an empty array.
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n', start)) {
        lines.append(buffer.mid(start, end - start));
        start = end + 1;
    }
    buffer.remove(0, start);
    return lines;
}

} // namespace quillmot::ResultViewerProtocol
