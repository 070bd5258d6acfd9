#include "openai/StrictBase64.h"

#include <gtest/gtest.h>

using namespace quillmot;

// Only the one canonical spelling of some bytes is accepted.
TEST(StrictBase64Test, AcceptsExactlyTheCanonicalSpelling)
{
    const struct {
        const char *text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        { "", QByteArray() },
        { "QQ==", QByteArray("A") },
        { "QUI=", QByteArray("AB") },
        { "QUJD", QByteArray("ABC") },
        { "+/+/", QByteArray::fromHex("fbffbf") },
        { "QR==", std::nullopt }, // unused bits set: would read as "A"
        { "QUJ=", std::nullopt }, // would read as "AB"
        { "QQ", std::nullopt }, // padding missing
        { "QQ=", std::nullopt },
        { "Q===", std::nullopt },
        { "QQ==QQ==", std::nullopt }, // padding inside
        { "QUJD\nRA==", std::nullopt }, // line break
        { "-_-_", std::nullopt }, // URL alphabet
        { " QUJD", std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeBase64Strictly(QByteArray(c.text)), c.bytes) << c.text;
}
