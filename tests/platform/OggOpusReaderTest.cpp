// Decoding a recording in whatever pieces the caller asks for.
#include "platform/OggOpusReader.h"

#include "support/TempHome.h"
#include "support/platform/FakeAudio.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmot {
namespace {

// Decodes the whole file `step` frames at a time into a buffer of exactly that size followed by
// a guard that must stay untouched.
std::vector<float> decodeInSteps(const QString &path, int step)
{
    constexpr float guard = 12345.0f;
    OggOpusReader reader(path);
    std::vector<float> all;
    std::vector<float> buffer(size_t(step) + 64, guard);
    for (;;) {
        const int got = reader.readMono(buffer.data(), step);
        EXPECT_LE(got, step);
        for (size_t i = size_t(step); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], guard) << "written past the buffer at frame " << i;
        if (got <= 0 || ::testing::Test::HasFailure())
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(qint64(all.size()), reader.totalFrames());
    return all;
}

TEST(OggOpusReaderTest, SmallBuffersGetNoMoreThanTheyHoldAndEveryFrameComesOut)
{
    test::TempHome home;
    const QString path = home.file(QStringLiteral("tone.ogg"));
    test::writeToneFile(path, 0.7);
    const std::vector<float> whole = decodeInSteps(path, 5760);
    ASSERT_FALSE(whole.empty());
    for (const int step : { 1, 7, 120, 961 }) {
        SCOPED_TRACE(step);
        EXPECT_EQ(decodeInSteps(path, step), whole);
    }
}

} // namespace
} // namespace quillmot
