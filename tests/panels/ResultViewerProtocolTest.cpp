// The messages between the application and the viewer process.
#include "panels/ResultViewerWindow/ResultViewerProtocol.h"

#include <gtest/gtest.h>

using namespace quillmot;
namespace Protocol = quillmot::ResultViewerProtocol;

// Puts messages through encode, takeLines and decode in the order a stream uses them. Line ends
// are what separates messages, so those inside a text must be escaped by the encoding.
TEST(ResultViewerProtocolTest, OneMessageALineWhateverTheText)
{
    const QString text = QStringLiteral("line one\nline two\r\n\u2028 \"quoted\" </script>");
    QByteArray stream = Protocol::encode(QStringLiteral("copy"), QJsonObject { { QStringLiteral("text"), text } })
        + Protocol::encode(QStringLiteral("closed"), QJsonObject { { QStringLiteral("id"), 3 } });
    stream += "{\"type\":\"par"; // the rest has not arrived yet

    const QList<QByteArray> lines = Protocol::takeLines(stream);
    ASSERT_EQ(lines.size(), 2);
    // takeLines removes the finished lines from the buffer and leaves the unfinished tail, so the
    // next bytes can simply be appended to it.
    EXPECT_EQ(stream, "{\"type\":\"par");
    const auto first = Protocol::decode(lines[0]);
    ASSERT_TRUE(std::holds_alternative<Protocol::Message>(first));
    EXPECT_EQ(std::get<Protocol::Message>(first).type, QStringLiteral("copy"));
    EXPECT_EQ(std::get<Protocol::Message>(first).fields.value(QStringLiteral("text")).toString(), text);
    EXPECT_EQ(std::get<Protocol::Message>(Protocol::decode(lines[1])).fields.value(QStringLiteral("id")).toInt(), 3);
}

TEST(ResultViewerProtocolTest, AnythingElseIsAnErrorValue)
{
    // In turn: no JSON, an array instead of an object, no type, a type that is a number, an empty
    // type, and an object cut off before its closing brace. Each must give a readable error
    // instead of a message.
    for (const QByteArray line : { QByteArray("not json"), QByteArray("[1,2]"), QByteArray("{\"id\":1}"),
             QByteArray("{\"type\":7}"), QByteArray("{\"type\":\"\"}"), QByteArray("{\"type\":\"x\"") }) {
        const auto decoded = Protocol::decode(line);
        ASSERT_TRUE(std::holds_alternative<QString>(decoded)) << line.constData();
        EXPECT_FALSE(std::get<QString>(decoded).isEmpty());
    }
}
