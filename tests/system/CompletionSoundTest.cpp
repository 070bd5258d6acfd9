// The completion sounds: the menu's order, where each file lives, and what the player asks of its
// sound channel.
#include "system/CompletionSound.h"
#include "core/DebugLogger.h"
#include "core/ResourceLocator.h"
#include "support/TempHome.h"
#include "support/platform/FakeSoundPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

TEST(CompletionSoundLibraryTest, TheMenuListsNoSoundTheDefaultThenTheRestByTitle)
{
    // The first two places are fixed and the rest run alphabetically by title, from Air Pop to
    // Warm UI Tone. A new sound belongs at its title's place, which shifts the tags of those after
    // it.
    const QList<std::pair<CompletionSoundID, QString>> expected = {
        { CompletionSoundID::none, "No Sound" },
        { CompletionSoundID::clickZero, "Click Zero" },
        { CompletionSoundID::airPop, "Air Pop" },
        { CompletionSoundID::bubblePop, "Bubble Pop" },
        { CompletionSoundID::deepClick, "Deep Click" },
        { CompletionSoundID::interfaceClick, "Interface Click" },
        { CompletionSoundID::lightTap, "Light Tap" },
        { CompletionSoundID::reverseLift, "Reverse Lift" },
        { CompletionSoundID::shortSnap, "Short Snap" },
        { CompletionSoundID::softAccept, "Soft Accept" },
        { CompletionSoundID::softClick, "Soft Click" },
        { CompletionSoundID::softGlassPing, "Soft Glass Ping" },
        { CompletionSoundID::successChime, "Success Chime" },
        { CompletionSoundID::warmUITone, "Warm UI Tone" },
    };
    const QList<CompletionSoundOption> &options = CompletionSoundLibrary::options();
    // Must stop the test on a mismatch: the loop below indexes options by the length of expected
    // and would run past a shorter list.
    ASSERT_EQ(options.size(), expected.size());
    for (int tag = 0; tag < expected.size(); ++tag) {
        SCOPED_TRACE(expected.at(tag).second.toStdString());
        EXPECT_EQ(options.at(tag).id, expected.at(tag).first);
        EXPECT_EQ(options.at(tag).title, expected.at(tag).second);
        // The tag is the position in the menu, so none is 0, clickZero 1 and airPop 2.
        EXPECT_EQ(menuTag(expected.at(tag).first), tag);
    }
}

TEST(CompletionSoundLibraryTest, EverySoundIsOurOwnShortMonoWaveFileInTheResources)
{
    ASSERT_FALSE(ResourceLocator::resourceRoot().isEmpty());
    EXPECT_FALSE(CompletionSoundLibrary::path(CompletionSoundID::none));
    EXPECT_EQ(*CompletionSoundLibrary::path(CompletionSoundID::softGlassPing),
        ResourceLocator::resourceRoot() + QStringLiteral("/sounds/completion/completion-soft-glass-ping.wav"));
    QStringList files;
    // none has no path, and dereferencing its empty optional would be undefined, so it is skipped.
    for (const CompletionSoundOption &option : CompletionSoundLibrary::options()) {
        if (option.id != CompletionSoundID::none)
            files << *CompletionSoundLibrary::path(option.id);
    }
    files << ResourceLocator::path(QStringLiteral("sounds/alert/beep.wav"));
    for (const QString &path : std::as_const(files)) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // 44 bytes are the RIFF header (12), the fmt chunk (24) and the data chunk's header (8).
        // The fixed offsets below hold because "fmt " is checked to follow "WAVE" directly.
        const QByteArray header = file.read(44);
        ASSERT_EQ(header.size(), 44);
        EXPECT_TRUE(header.startsWith("RIFF") && header.mid(8, 8) == "WAVEfmt ");
        EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 20), 1); // PCM
        EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 22), 1); // mono
        EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 34), 16); // bits per sample
        EXPECT_LT(file.size(), 60 * 1024);
    }
}

// Plays through a fake channel that writes each request to events, with the log kept in a
// temporary home. Members are built in the order written: the channel needs events and the player
// needs the channel's address. They are destroyed in reverse, so the player goes before the
// channel it points to.
class CompletionSoundPlayerTest : public TempHomeTest {
protected:
    CompletionSoundPlayerTest() { DebugLogger::configure(home.path()); }

    QString log() const
    {
        // Flushed first, so that lines still waiting to be written are in the file when it is
        // read.
        DebugLogger::flush();
        return QString::fromUtf8(readFile(home.path() + QStringLiteral("/logs/quillmot.log")));
    }

    std::shared_ptr<QStringList> events = std::make_shared<QStringList>();
    FakeSoundPlayer channel { events, 1 };
    CompletionSoundPlayer player { &channel };
};

TEST_F(CompletionSoundPlayerTest, EachSoundCutsTheOneBeforeAndNoSoundOnlyStops)
{
    player.play(CompletionSoundID::successChime);
    player.play(CompletionSoundID::clickZero);
    player.play(CompletionSoundID::none);
    // The stop comes before each load, even for the first sound, when nothing is playing yet. For
    // none the list ends after the stop, without a load.
    EXPECT_EQ(*events,
        (QStringList { "#1 stop", "#1 load completion-success-chime.wav", "#1 play 0.8", "#1 stop",
            "#1 load completion-click-zero.wav", "#1 play 0.8", "#1 stop" }));
    const QString text = log();
    // The newline inside the text pins the end of the line. Where a duration follows, the text
    // compared stops at "durationMs=", since the time differs from run to run.
    EXPECT_TRUE(text.contains(QStringLiteral("] perf: completion sound begin id=clickZero\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" success=true\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("] perf: completion sound skipped missingURL id=none durationMs=")));
}

TEST_F(CompletionSoundPlayerTest, AMissingFilePlaysNothingAndSaysSoInTheLog)
{
    const QByteArray saved = qgetenv("QUILLMOT_RESOURCE_DIR");
    // The temporary home holds no sounds, so the path leads to a missing file. The log's url below
    // shows that the variable is read when the sound is played, not once at the start.
    qputenv("QUILLMOT_RESOURCE_DIR", home.path().toUtf8());
    player.play(CompletionSoundID::deepClick);
    // qgetenv gives an empty array for a variable that was not set. Writing that back would leave
    // it set but empty, so it is removed in that case and later tests find the environment as it
    // was.
    qputenv("QUILLMOT_RESOURCE_DIR", saved);
    if (saved.isEmpty())
        qunsetenv("QUILLMOT_RESOURCE_DIR");

    // The load is attempted and fails, and no play request follows it.
    EXPECT_EQ(*events, (QStringList { "#1 stop", "#1 load completion-deep-click.wav" }));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("] perf: completion sound loaded durationMs=")));
    EXPECT_TRUE(text.contains(
        QStringLiteral(" url=") + home.path() + QStringLiteral("/sounds/completion/completion-deep-click.wav\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" success=false\n")));
}
