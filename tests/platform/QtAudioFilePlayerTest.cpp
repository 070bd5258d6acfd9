// Opening a recording for playback: its length from the file, and the reason when it cannot be
// played. (Playing itself is heard on the test desktop: platform_e2e.)
#include "platform/QtAudioFilePlayer.h"

#include "support/TempHome.h"
#include "support/platform/FakeAudio.h"

#include <gtest/gtest.h>

namespace quillmot {
namespace {

TEST(QtAudioFilePlayerTest, ARecordingOpensWithItsLength)
{
    test::TempHome home;
    const QString path = home.file(QStringLiteral("take.ogg"));
    test::writeToneFile(path, 0.7);
    QtAudioFilePlayer player;
    EXPECT_EQ(player.open(path), std::nullopt);
    EXPECT_NEAR(player.durationSeconds(), 0.7, 0.01);
    EXPECT_FALSE(player.isPlaying());
}

TEST(QtAudioFilePlayerTest, WhatCannotBePlayedSaysWhyAndLeavesNothingOpen)
{
    test::TempHome home;
    const QString good = home.file(QStringLiteral("good.ogg"));
    test::writeToneFile(good, 0.5);
    const QString empty = home.file(QStringLiteral("empty.ogg"));
    test::writeFile(empty, {});
    const QString text = home.file(QStringLiteral("notes.ogg"));
    test::writeFile(text, "not a recording at all, just words");
    const QString silent = home.file(QStringLiteral("silent.ogg"));
    test::writeToneFile(silent, 0);
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        { home.file(QStringLiteral("gone.ogg")), QStringLiteral("does not exist") },
        { home.path(), QStringLiteral("does not exist") },
        { empty, QStringLiteral("Could not open the audio file") },
        { text, QStringLiteral("not an Ogg/Opus file") },
        // Only the stream's headers: a recording that ended before its first second was written.
        { silent, QStringLiteral("Could not open the audio file") },
    };
    for (const auto &bad : cases) {
        SCOPED_TRACE(bad.path.toStdString());
        QtAudioFilePlayer player;
        ASSERT_EQ(player.open(good), std::nullopt);
        const std::optional<QString> error = player.open(bad.path);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(bad.reason)) << error->toStdString();
        EXPECT_EQ(player.durationSeconds(), 0);
        // The good recording opened before is not what a later play would play.
        const std::optional<QString> played = player.play(1.0);
        ASSERT_TRUE(played);
        EXPECT_EQ(*played, QStringLiteral("No recording is open to play."));
    }
}

} // namespace
} // namespace quillmot
