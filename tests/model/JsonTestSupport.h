#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quillmot::test {

// A JSON object written in a test, parsed; compare documents by value, never by their bytes.
inline QJsonObject jsonObject(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

} // namespace quillmot::test
