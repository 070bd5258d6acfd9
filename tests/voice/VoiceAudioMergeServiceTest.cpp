// Joining recorded pieces: decoded and re-encoded end to end, the destination replaced in one step.
#include "voice/VoiceAudioMergeService.h"

#include "VoiceTestSupport.h"
#include "platform/OggOpusReader.h"
#include "support/platform/FakeAudio.h"

#include <QFileInfo>

namespace quillmot {
namespace {

using test::readFile;
using test::writeFile;
using test::writeToneFile;

class VoiceAudioMergeServiceTest : public test::VoiceTest {
protected:
    QString path(const char *name) const { return root() + QLatin1Char('/') + QLatin1String(name); }
    QString tone(const char *name, double seconds) const
    {
        QDir().mkpath(root());
        writeToneFile(path(name), seconds);
        return path(name);
    }
    static qint64 frames(const QString &file) { return OggOpusReader::frameCount(file).value_or(-1); }
    QStringList folder() const { return QDir(root()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(VoiceAudioMergeServiceTest, TwoPiecesBecomeOneWithEveryFrameOfBoth)
{
    const QString first = tone("first.ogg", 1.3);
    const QString second = tone("second.ogg", 0.7);
    const qint64 expected = frames(first) + frames(second);
    ASSERT_EQ(expected, qint64(2.0 * OggOpusReader::sampleRate));

    // The second piece is also the destination, as when a resumed recording is joined.
    VoiceAudioMergeService::mergeAudioFiles({ first, second }, second);
    EXPECT_EQ(frames(second), expected);
    EXPECT_EQ(folder(), (QStringList { QStringLiteral("first.ogg"), QStringLiteral("second.ogg") }));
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
