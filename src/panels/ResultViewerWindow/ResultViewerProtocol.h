#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <variant>

// The result viewers run in a process of their own (the web engine stays out of the tray
// process, and all of its processes end with the last viewer). The two sides exchange one JSON
// object per line over the viewer process's standard input and output.
namespace quillmot::ResultViewerProtocol {

struct Message {
    QString type;
    QJsonObject fields; // every member of the object, "type" included
};

// One line, line break included.
QByteArray encode(const QString &type, QJsonObject fields = {});
// One line without its line break: the message, or why it is not one.
std::variant<Message, QString> decode(const QByteArray &line);
// Removes every complete line from `buffer` and returns them without their line breaks.
QList<QByteArray> takeLines(QByteArray &buffer);

// From the application to the viewer process.
namespace command {
inline const QString open = QStringLiteral("open"); // id, path, theme, storedWidth, requestedAt
inline const QString appearance = QStringLiteral("appearance"); // theme, systemDark
inline const QString close = QStringLiteral("close"); // id
inline const QString evaluate = QStringLiteral("evaluate"); // id, requestId, script (test hooks only)
} // namespace command

// From the viewer process to the application.
namespace event {
inline const QString shown = QStringLiteral("shown"); // id, elapsedMs: the answer's first frame
inline const QString copy = QStringLiteral("copy"); // id, text, confirmation
inline const QString htmlSaved = QStringLiteral("htmlSaved"); // id
inline const QString continueInChat = QStringLiteral("continue"); // id, path, markdown
inline const QString openURL = QStringLiteral("openURL"); // url
inline const QString storeWidth = QStringLiteral("storeWidth"); // width
inline const QString log = QStringLiteral("log"); // message
inline const QString failure = QStringLiteral("failure"); // title, detail
inline const QString closed = QStringLiteral("closed"); // id
inline const QString evaluated = QStringLiteral("evaluated"); // requestId, result
} // namespace event

} // namespace quillmot::ResultViewerProtocol
