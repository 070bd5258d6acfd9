/*
 * Checks how settings about to be saved are combined with the text already on disk. A hand-written
 * value stays if the application reads it as the value it would now write; otherwise the
 * application's value wins, and it alone decides which members exist.
 */
#include "model/HandWrittenSettings.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// Text that does not parse gives an empty object and no error, so each row must hold valid JSON.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(HandWrittenSettingsTest, KeepsOnlyWhatStillMeansTheSame)
{
    struct Case {
        const char *name;
        const char *written;
        const char *onDisk;
        const char *expected;
    };
    // On disk, 0.25 is read as 0.3. Writing 0.3 therefore keeps 0.25, while 0.4 is a real change
    // and replaces it. In the same way 45 is clamped to 30 and stays.
    const Case cases[] = {
        { "a rounded value stays as written", R"({"voice": {"holdActivationDelaySeconds": 0.3}})",
            R"({"voice": {"holdActivationDelaySeconds": 0.25}})",
            R"({"voice": {"holdActivationDelaySeconds": 0.25}})" },
        { "a changed value is written", R"({"voice": {"holdActivationDelaySeconds": 0.4}})",
            R"({"voice": {"holdActivationDelaySeconds": 0.25}})", R"({"voice": {"holdActivationDelaySeconds": 0.4}})" },
        { "a clamped value stays as written", R"({"statusAutoDismissSeconds": 30})",
            R"({"statusAutoDismissSeconds": 45, "startOnLogin": false})", R"({"statusAutoDismissSeconds": 45})" },
        { "members only on disk are not brought back", R"({"startOnLogin": true})",
            R"({"startOnLogin": true, "somethingOld": 1, "statusAutoDismissSeconds": 4})",
            R"({"startOnLogin": true})" },
        { "a list the application rewrote is written whole",
            R"({"dictionary": {"entries": [{"id": "{6f1e0c52-3f5e-4b5e-9d0e-2a7c1b9d4e10}", "preferred": "Qt"}]}})",
            R"({"dictionary": {"entries": [{"preferred": "Qt"}]}})",
            R"({"dictionary": {"entries": [{"id": "{6f1e0c52-3f5e-4b5e-9d0e-2a7c1b9d4e10}", "preferred": "Qt"}]}})" },
        { "an unreadable value is replaced", R"({"startOnLogin": true})", R"({"startOnLogin": "yes"})",
            R"({"startOnLogin": true})" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepingHandWrittenValues(json(c.written), json(c.onDisk)), json(c.expected));
    }
}

} // namespace
