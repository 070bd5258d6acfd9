// The saves that wait for a settings file another program is writing: made again once it reads,
// oldest first, each onto the configuration as the one before left it.
#include "model/SavesWaitingForRead.h"

#include "model/SettingsFileChangedError.h"

#include <gtest/gtest.h>

using namespace quillmot;

// Three windows' saves wait: a setting, a word, the same setting changed again. The first read
// finds the file still half written: nothing is saved and all three wait, in order. The next finds
// it finished with another program's change; the second save then fails on the disk. The others
// are made onto the file as read, the later change of the setting last, and each is told how it
// went; what failed waits no more.
TEST(SavesWaitingForReadTest, TheyAreMadeOntoTheFileAsReadInTheOrderTheyWereMadeAndARefusalWaitsAgain)
{
    AppConfig read;
    read.statusAutoDismissSeconds = 3;
    SavesWaitingForRead waiting;
    QStringList told;
    const auto save = [&](const QString &what, const std::function<void(AppConfig &)> &change) {
        AppConfig edited = read;
        change(edited);
        waiting.add({ read, edited, std::nullopt, what,
                        [&told, what](const std::optional<QString> &failure) {
                            told << what + QStringLiteral(": ") + failure.value_or(QStringLiteral("saved"));
                        } },
            QStringLiteral("not read yet"));
    };
    save(QStringLiteral("a setting"), [](AppConfig &config) { config.statusAutoDismissSeconds = 5; });
    save(QStringLiteral("a word"), [](AppConfig &config) {
        config.dictionary.entries.append(DictionaryEntry(QUuid::createUuid(), QStringLiteral("Kiwi")));
    });
    save(QStringLiteral("the setting again"), [](AppConfig &config) { config.statusAutoDismissSeconds = 6; });
    EXPECT_EQ(waiting.why().toStdString(), "not read yet");

    AppConfig onDisk = read;
    QList<AppConfig> written;
    const auto halfWritten = [&](const AppConfig &, const std::optional<QUuid> &) {
        throw SettingsFileChangedError(QStringLiteral("/s.json"), QStringLiteral("unterminated object"));
    };
    waiting.saveAgain([&] { return onDisk; }, halfWritten);
    EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(waiting.isEmpty());
    EXPECT_TRUE(waiting.why().contains(QStringLiteral("unterminated object"))) << waiting.why().toStdString();

    onDisk.voice.holdActivationDelaySeconds = 0.9; // the other program's change
    const auto toTheDisk = [&](const AppConfig &config, const std::optional<QUuid> &) {
        if (config.dictionary.entries.size() > read.dictionary.entries.size()
            && onDisk.dictionary.entries.size() == read.dictionary.entries.size())
            throw Error(QStringLiteral("The disk is full."));
        onDisk = config;
        written << config;
    };
    waiting.saveAgain([&] { return onDisk; }, toTheDisk);
    EXPECT_EQ(told.join(QStringLiteral("; ")).toStdString(),
        "a setting: saved; a word: The disk is full.; the setting again: saved");
    EXPECT_TRUE(waiting.isEmpty());
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(onDisk.statusAutoDismissSeconds, 6);
    EXPECT_DOUBLE_EQ(onDisk.voice.holdActivationDelaySeconds, 0.9);
    EXPECT_EQ(onDisk.dictionary, read.dictionary);

    save(QStringLiteral("a last setting"), [](AppConfig &config) { config.statusAutoDismissSeconds = 7; });
    waiting.giveUp(QStringLiteral("Quillmot quit."));
    EXPECT_EQ(told.last().toStdString(), "a last setting: Quillmot quit.");
    EXPECT_TRUE(waiting.isEmpty());
}
