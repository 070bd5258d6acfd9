// Joining recorded pieces: their packets copied end to end, the destination replaced in one step.
#include "voice/VoiceAudioMergeService.h"

#include "VoiceTestSupport.h"
#include "platform/OggOpusReader.h"
#include "platform/OggOpusWriter.h"
#include "support/platform/FakeAudio.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmot {
namespace {

using test::readFile;
using test::writeFile;
using test::writeToneFile;

class VoiceAudioMergeServiceTest : public test::VoiceTest {
protected:
    QString path(const char *name) const { return root() + QLatin1Char('/') + QLatin1String(name); }
    QString tone(const char *name, double seconds, double frequency = 440) const
    {
        QDir().mkpath(root());
        writeToneFile(path(name), seconds, frequency);
        return path(name);
    }
    static qint64 frames(const QString &file) { return OggOpusReader::frameCount(file).value_or(-1); }
    static std::vector<float> decode(const QString &file)
    {
        OggOpusReader reader(file);
        std::vector<float> samples(size_t(reader.totalFrames()));
        size_t done = 0;
        while (done < samples.size()) {
            const int got = reader.readMono(samples.data() + done, int(std::min<size_t>(samples.size() - done, 5760)));
            if (got == 0)
                break;
            done += size_t(got);
        }
        samples.resize(done);
        return samples;
    }
    // As a crash leaves a recording: the last pages missing, one of them half written.
    static void cutShort(const QString &file)
    {
        QFile audio(file);
        ASSERT_TRUE(audio.resize(audio.size() * 3 / 4));
    }
    QStringList folder() const { return QDir(root()).entryList(QDir::Files | QDir::Hidden); }
};

// Each piece whole, or cut short as a crash leaves it (no last page); the second piece is also
// the destination, as when a resumed recording is joined.
TEST_F(VoiceAudioMergeServiceTest, TwoPiecesBecomeOneWithEveryFrameOfBoth)
{
    struct Case {
        const char *name;
        bool cutFirst;
        bool cutSecond;
    };
    for (const Case &c : { Case { "whole pieces", false, false }, Case { "first cut short", true, false },
             Case { "second cut short", false, true } }) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        const QString first = tone("first.ogg", 3.3, 440);
        const QString second = tone("second.ogg", 2.7, 620);
        if (c.cutFirst)
            cutShort(first);
        if (c.cutSecond)
            cutShort(second);
        const std::vector<float> firstAudio = decode(first);
        const std::vector<float> secondAudio = decode(second);
        const qint64 firstLength = qint64(firstAudio.size());
        ASSERT_GT(firstLength, OggOpusReader::sampleRate / 2);
        ASSERT_GT(qint64(secondAudio.size()), OggOpusReader::sampleRate / 2);

        VoiceAudioMergeService::mergeAudioFiles({ first, second }, second);
        const std::vector<float> joined = decode(second);
        EXPECT_EQ(frames(second), firstLength + qint64(secondAudio.size()));
        ASSERT_EQ(qint64(joined.size()), firstLength + qint64(secondAudio.size()));
        EXPECT_EQ(folder(), (QStringList { QStringLiteral("first.ogg"), QStringLiteral("second.ogg") }));

        // The first piece decodes sample for sample as it did, its first few milliseconds left
        // out to make room for the codec's warm-up at the seam.
        qint64 skipped = 0;
        while (skipped < 2000 && !std::equal(joined.begin(), joined.begin() + 4800, firstAudio.begin() + skipped))
            ++skipped;
        EXPECT_LT(skipped, 1400); // under 30 ms
        EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + (firstLength - skipped), firstAudio.begin() + skipped));

        // The second piece starts where the first one ends; once the decoder has settled (a
        // tenth of a second) it sounds as it did on its own.
        double difference = 0;
        double signal = 0;
        for (size_t i = 4800; i < secondAudio.size(); ++i) {
            difference += std::pow(joined[size_t(firstLength) + i] - secondAudio[i], 2);
            signal += std::pow(secondAudio[i], 2);
        }
        EXPECT_LT(std::sqrt(difference / signal), 0.05);
    }
}

TEST_F(VoiceAudioMergeServiceTest, PiecesInDifferentFormatsAreNotJoined)
{
    const QString first = tone("mono.ogg", 1);
    const QString second = path("stereo.ogg");
    OggOpusWriter writer;
    OggOpusWriter::Settings stereo;
    stereo.channelCount = 2;
    writer.open(second, stereo);
    const std::vector<qint16> silence(2 * 16000);
    writer.write(silence.data(), 16000);
    writer.finish();
    const QString destination = path("joined.ogg");
    writeFile(destination, "keep me");
    try {
        VoiceAudioMergeService::mergeAudioFiles({ first, second }, destination);
        ADD_FAILURE() << "merged";
    } catch (const VoiceAudioMergeError &error) {
        EXPECT_EQ(error.kind(), VoiceAudioMergeError::Kind::exportFailed);
        EXPECT_EQ(error.message(),
            QStringLiteral("Failed to export merged audio: Could not join the audio file %1: its channels or gain "
                           "differ from the first piece's")
                .arg(second));
    }
    EXPECT_EQ(readFile(destination), "keep me");
    EXPECT_FALSE(QFileInfo::exists(VoiceAudioMergeService::temporaryFilePath(destination)));
}

TEST_F(VoiceAudioMergeServiceTest, UnusableSourcesAreDroppedAndNoneLeftIsAnError)
{
    const QString empty = path("empty.ogg");
    writeFile(empty, "");
    const QString text = path("text.ogg");
    writeFile(text, "not audio");
    const QString destination = path("destination.ogg");
    writeFile(destination, "keep me");
    try {
        VoiceAudioMergeService::mergeAudioFiles({ empty, text, path("missing.ogg") }, destination);
        ADD_FAILURE() << "merged";
    } catch (const VoiceAudioMergeError &error) {
        EXPECT_EQ(error.kind(), VoiceAudioMergeError::Kind::noUsableSources);
        EXPECT_EQ(error.message(), QStringLiteral("No usable audio sources were available to merge."));
    }
    EXPECT_EQ(readFile(destination), "keep me");

    // One usable source among them is copied over the destination; the source stays.
    const QString only = tone("only.ogg", 0.5);
    VoiceAudioMergeService::mergeAudioFiles({ empty, only }, destination);
    EXPECT_EQ(readFile(destination), readFile(only));
    EXPECT_FALSE(QFileInfo::exists(VoiceAudioMergeService::temporaryFilePath(destination)));

    // A single usable source that is the destination is left alone.
    const QDateTime before = QFileInfo(only).lastModified();
    VoiceAudioMergeService::mergeAudioFiles({ only, text }, only);
    EXPECT_EQ(QFileInfo(only).lastModified(), before);
}

TEST_F(VoiceAudioMergeServiceTest, AStaleTemporaryFileIsReplacedAndAFailedMoveLeavesNone)
{
    const QString first = tone("a.ogg", 0.4);
    const QString second = tone("b.ogg", 0.4);
    const QString destination = path("joined.ogg");
    EXPECT_EQ(VoiceAudioMergeService::temporaryFilePath(destination), path(".joined.ogg.merge-tmp"));
    writeFile(VoiceAudioMergeService::temporaryFilePath(destination), "left by a crash");
    VoiceAudioMergeService::mergeAudioFiles({ first, second }, destination);
    EXPECT_EQ(frames(destination), frames(first) + frames(second));
    EXPECT_FALSE(QFileInfo::exists(VoiceAudioMergeService::temporaryFilePath(destination)));

    // A destination that cannot be replaced (a folder with something in it): the merge fails,
    // the destination is as it was and no temporary file stays behind.
    const QString blocked = path("blocked.ogg");
    writeFile(blocked + QStringLiteral("/inside"), "x");
    EXPECT_THROW(VoiceAudioMergeService::mergeAudioFiles({ first, second }, blocked), Error);
    EXPECT_TRUE(QFileInfo::exists(blocked + QStringLiteral("/inside")));
    EXPECT_FALSE(QFileInfo::exists(VoiceAudioMergeService::temporaryFilePath(blocked)));
}

TEST(VoiceAudioMergeErrorTest, ExportFailureTexts)
{
    using Kind = VoiceAudioMergeError::Kind;
    EXPECT_EQ(VoiceAudioMergeError(Kind::exportFailed).message(), QStringLiteral("Failed to export merged audio."));
    EXPECT_EQ(VoiceAudioMergeError(Kind::exportFailed, QString()).message(),
        QStringLiteral("Failed to export merged audio."));
    EXPECT_EQ(VoiceAudioMergeError(Kind::exportFailed, QStringLiteral("disk full")).message(),
        QStringLiteral("Failed to export merged audio: disk full"));
}

} // namespace
} // namespace quillmot
