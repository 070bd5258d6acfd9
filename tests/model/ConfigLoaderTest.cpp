#include "ConfigTestSupport.h"

#include "core/SetAsideFiles.h"
#include "model/ConfigError.h"
#include "model/ConfigLoader.h"
#include "model/HelperMarkdownParser.h"
#include "model/InvalidSettingsFileError.h"
#include "model/SettingsFileChangedError.h"
#include "support/TestPaths.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

QJsonObject jsonFile(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Helpers compared without their ids, which every read draws afresh.
QList<Helper> withoutIDs(QList<Helper> helpers)
{
    for (Helper &helper : helpers)
        helper.id = QUuid();
    return helpers;
}

// While it lives, file permissions hold for this thread even when the tests run as root: the
// root user's power to read and search any file is dropped from the thread's effective set (and
// given back afterwards). Without root there is nothing to drop.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
    WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

private:
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_saved[2] {};
    bool m_changed = false;
};

class ConfigLoaderTest : public ConfigFolderTest {
protected:
    void TearDown() override
    {
        SetAsideFiles::keepRecordIn(QString());
        ConfigFolderTest::TearDown();
    }

    QString configFolder() const { return home.path() + QStringLiteral("/config"); }
    QString settingsFile() const { return configFolder() + QStringLiteral("/settings.json"); }
    QString helpersFolder() const { return configFolder() + QStringLiteral("/helpers"); }
    QString helperFileIn(const QString &name) const { return helpersFolder() + QLatin1Char('/') + name; }

    // A loader on the temporary configuration folder, with no default helpers to copy.
    ConfigLoader loader { configFolder(), home.path() + QStringLiteral("/no-seeds") };
};

QString sourceSeedsFolder()
{
    return testSourcePath(QStringLiteral("resources/default-data/helpers"));
}

} // namespace

TEST_F(ConfigLoaderTest, FirstRunWritesTheSettingsAndTheDefaultHelpersUnderTheirSlugs)
{
    AppRuntimeMetadata::setProvider(std::make_shared<FixedBuildMode>(QStringLiteral("release")));
    ConfigLoader firstLoader; // the real Documents folder of the temporary home and the shipped defaults
    const LoadedConfig first = firstLoader.loadWithSource();

    const QString folder = home.documents() + QStringLiteral("/Quillmot");
    EXPECT_EQ(first.directoryURL, folder);
    EXPECT_EQ(first.url, folder + QStringLiteral("/settings.json"));
    EXPECT_EQ(first.helpersDirectoryURL, folder + QStringLiteral("/helpers"));
    EXPECT_FALSE(first.configExists);
    EXPECT_EQ(jsonFile(first.url).value(QStringLiteral("askHelperMigrationCompleted")), QJsonValue(true));

    // Every shipped default is there, named by its slug, with the Ask helper of the migration first.
    const QStringList seeds = entries(sourceSeedsFolder());
    ASSERT_GE(seeds.size(), 5);
    QStringList expectedFiles = seeds;
    expectedFiles.append(QStringLiteral("ask-ai.md"));
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(entries(first.helpersDirectoryURL), expectedFiles);
    ASSERT_EQ(first.config.helpers.size(), seeds.size() + 1);
    EXPECT_EQ(first.config.helpers.first().name, QStringLiteral("Ask AI"));
    EXPECT_EQ(first.config.helpers.first().source, Helper::Source::assistant);
    for (const Helper &helper : first.config.helpers) {
        SCOPED_TRACE(helper.name.toStdString());
        EXPECT_EQ(helper.storageFileName, Helper::defaultStorageFileName(helper.name));
        EXPECT_FALSE(helper.prompt.isEmpty() && helper.source != Helper::Source::assistant);
    }
    // The defaults' shortcuts are allowed ones that clash with nothing, the helpers panel included.
    EXPECT_NO_THROW(first.config.validate());

    // A second run reads the same configuration back and writes nothing.
    const QByteArray settingsBytes = readFile(first.url);
    const QDateTime settingsWritten = QFileInfo(first.url).lastModified();
    const LoadedConfig second = ConfigLoader().loadWithSource();
    EXPECT_TRUE(second.configExists);
    EXPECT_EQ(withoutIDs(second.config.helpers), withoutIDs(first.config.helpers));
    AppConfig firstWithoutHelpers = first.config;
    AppConfig secondWithoutHelpers = second.config;
    firstWithoutHelpers.helpers.clear();
    secondWithoutHelpers.helpers.clear();
    EXPECT_EQ(secondWithoutHelpers, firstWithoutHelpers);
    EXPECT_EQ(readFile(second.url), settingsBytes);
    EXPECT_EQ(QFileInfo(second.url).lastModified(), settingsWritten);
}

TEST_F(ConfigLoaderTest, TheFolderNameFollowsTheBuildAndAnOverrideIsCreatedWithItsParents)
{
    AppRuntimeMetadata::setProvider(std::make_shared<FixedBuildMode>(QStringLiteral("dev")));
    EXPECT_EQ(ConfigLoader().resolveConfigDirectory(), home.documents() + QStringLiteral("/QuillmotDev"));
    EXPECT_TRUE(QFileInfo(home.documents() + QStringLiteral("/QuillmotDev")).isDir());

    const QString deep = home.path() + QStringLiteral("/a/b/../c/");
    EXPECT_EQ(ConfigLoader(deep).resolveConfigDirectory(), home.path() + QStringLiteral("/a/c"));
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/a/c")).isDir());
}

// The default helpers keep the names their files came with; the migration's new helper gets its
// own file.
TEST_F(ConfigLoaderTest, FirstRunKeepsTheFileNamesOfTheDefaults)
{
    const QString seeds = home.path() + QStringLiteral("/seeds");
    writeFile(seeds + QStringLiteral("/01 Fix Grammar.md"), "---\nname: Fix Grammar\n---\nFix it.");
    writeFile(seeds + QStringLiteral("/Notes.md"), "---\nname: Notes\n---\nTake notes.");
    ConfigLoader seeded(configFolder(), seeds);

    const LoadedConfig loaded = seeded.loadWithSource();
    EXPECT_EQ(entries(helpersFolder()), QStringList({ "01 Fix Grammar.md", "Notes.md", "ask-ai.md" }));
    EXPECT_EQ(helperNames(loaded.config.helpers), QStringList({ "Ask AI", "Fix Grammar", "Notes" }));
    EXPECT_EQ(loaded.config.helpers.at(1).storageFileName, QStringLiteral("01 Fix Grammar.md"));
    EXPECT_EQ(
        withoutIDs(ConfigLoader(configFolder()).loadWithSource().config.helpers), withoutIDs(loaded.config.helpers));
}

TEST_F(ConfigLoaderTest, UnreadableSettingsAreSetAsideAndReplacedByDefaults)
{
    SetAsideFiles::takeUntold();
    writeFile(settingsFile(), "not json");
    writeFile(helperFileIn(QStringLiteral("mine.md")), "---\nname: Mine\n---\nMy prompt.");
    ConfigLoader seeded(configFolder(), testSourcePath(QStringLiteral("resources/default-data/helpers")));

    const LoadedConfig loaded = seeded.loadWithSource();
    EXPECT_TRUE(loaded.configExists);
    const QString invalidFile = configFolder() + QStringLiteral("/invalid.settings.json");
    EXPECT_EQ(readFile(invalidFile), QByteArray("not json"));
    AppConfig expected;
    expected.askHelperMigrationCompleted = true; // nothing of the old Ask settings is left to carry over
    EXPECT_EQ(AppConfig::fromJsonData(readFile(settingsFile())), expected);
    // The user's helpers stay as they are: no default helper is copied over a configuration that
    // existed, and no Ask helper is made from settings the person never had.
    EXPECT_EQ(helperNames(loaded.config.helpers), QStringList({ "Mine" }));
    EXPECT_EQ(entries(helpersFolder()), QStringList({ "mine.md" }));
    // The person is told where the file went.
    const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].path, settingsFile());
    EXPECT_EQ(told[0].movedTo, invalidFile);
    EXPECT_TRUE(told[0].reason.endsWith(QStringLiteral("so the default settings took its place")))
        << told[0].reason.toStdString();
    // Also by the next launch, should this one end before telling it.
    QStringList leftOut;
    EXPECT_EQ(SetAsideFiles::decodeRecord(SetAsideFiles::encodeRecord(told), { configFolder() }, leftOut), told)
        << leftOut.join(u'\n').toStdString();

    const QString log = debugLog();
    EXPECT_TRUE(log.contains(QStringLiteral("config load failed settingsURL=") + settingsFile()
        + QStringLiteral(" bytes=8 errorType=Error error=The settings document is not valid JSON")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("config load recovered settingsURL=") + settingsFile()
        + QStringLiteral(" invalidSettingsURL=") + invalidFile))
        << log.toStdString();
}

// A settings file that does not read while the app runs may be half written: asked to, the load
// leaves it as it is and changes nothing, so it can be read again a moment later. One that still
// does not read is set aside, and the settings the app runs on take its place (with the helpers
// of their files), not the defaults.
TEST_F(ConfigLoaderTest, AnUnreadableSettingsFileIsLeftForARereadOrReplacedByTheSettingsInEffect)
{
    SetAsideFiles::takeUntold();
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 7})");
    writeFile(helperFileIn(QStringLiteral("mine.md")), "---\nname: Mine\n---\nMy prompt.");
    const AppConfig inEffect = loader.loadWithSource().config;
    ASSERT_EQ(inEffect.statusAutoDismissSeconds, 7);

    for (const QByteArray &unread : { QByteArray(), QByteArray(R"({"askHelperMigrationCompleted": true, "sta)") }) {
        SCOPED_TRACE(unread.isEmpty() ? "empty" : "half written");
        writeFile(settingsFile(), unread);
        EXPECT_THROW(
            loader.loadWithSource({ .leaveInPlace = true, .replacement = inEffect }), InvalidSettingsFileError);
        EXPECT_EQ(readFile(settingsFile()), unread);
        EXPECT_EQ(entries(configFolder()), QStringList({ "helpers", "settings.json" }));
        EXPECT_FALSE(SetAsideFiles::hasUntold());
    }

    AppConfig replacement = inEffect;
    replacement.helpers.clear(); // read from their files again
    const LoadedConfig loaded = loader.loadWithSource({ .replacement = inEffect });
    EXPECT_EQ(readFile(configFolder() + QStringLiteral("/invalid.settings.json")),
        QByteArray(R"({"askHelperMigrationCompleted": true, "sta)"));
    EXPECT_EQ(AppConfig::fromJsonData(readFile(settingsFile())), replacement);
    EXPECT_EQ(loaded.config.statusAutoDismissSeconds, 7);
    EXPECT_EQ(helperNames(loaded.config.helpers), QStringList({ "Mine" }));
    const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].reason.endsWith(QStringLiteral("so the settings last read stay in effect")))
        << told[0].reason.toStdString();
}

// Every set-aside copy is kept: the newest under the plain name, the earlier ones named after the
// time they were last changed. A folder standing where the settings file belongs is set aside
// like broken content, again and again. Each is told where it is now, also by the record a launch
// that ends before its notice leaves to the next.
TEST_F(ConfigLoaderTest, EarlierSetAsideSettingsAreKept)
{
    const QString invalidFile = configFolder() + QStringLiteral("/invalid.settings.json");
    const QDateTime firstChanged(QDate(2026, 12, 12), QTime(7, 15, 3));
    SetAsideFiles::takeUntold();
    const QString record = home.file(QStringLiteral("support/set-aside-files.json"));
    SetAsideFiles::keepRecordIn(record, { configFolder() });

    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    writeFile(settingsFile() + QStringLiteral("/inside.txt"), "kept");
    EXPECT_TRUE(ConfigLoader(configFolder()).loadWithSource().configExists);
    EXPECT_EQ(readFile(invalidFile + QStringLiteral("/inside.txt")), QByteArray("kept"));
    const timeval times[2]
        = { { time_t(firstChanged.toSecsSinceEpoch()), 0 }, { time_t(firstChanged.toSecsSinceEpoch()), 0 } };
    ASSERT_EQ(::utimes(QFile::encodeName(invalidFile).constData(), times), 0);

    ASSERT_TRUE(QFile::remove(settingsFile())); // the defaults written in its place
    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    EXPECT_TRUE(ConfigLoader(configFolder()).loadWithSource().configExists);
    writeFile(settingsFile(), "[1, 2]");
    EXPECT_TRUE(ConfigLoader(configFolder()).loadWithSource().configExists);

    EXPECT_EQ(readFile(invalidFile), QByteArray("[1, 2]"));
    const QString first = configFolder() + QStringLiteral("/invalid.settings.2026-12-12T07-15-03.json");
    EXPECT_EQ(readFile(first + QStringLiteral("/inside.txt")), QByteArray("kept"));
    QStringList setAside = entries(configFolder()).filter(QStringLiteral("invalid.settings."));
    EXPECT_EQ(setAside.size(), 3) << setAside.join(u' ').toStdString();
    EXPECT_TRUE(debugLog().contains(QStringLiteral("config kept earlier invalid settings as ") + first));

    const QString second = configFolder() + u'/' + setAside.at(1);
    ASSERT_NE(second, first);
    ASSERT_NE(second, invalidFile);
    QStringList leftOut;
    const QList<SetAsideFile> recorded = SetAsideFiles::decodeRecord(readFile(record), { configFolder() }, leftOut);
    SetAsideFiles::keepRecordIn(QString());
    const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
    EXPECT_EQ(recorded, told) << leftOut.join(u'\n').toStdString();
    QStringList places;
    for (const SetAsideFile &file : told)
        places.append(file.movedTo.value_or(QStringLiteral("(none)")));
    EXPECT_EQ(places.join(u'\n').toStdString(), QStringList({ first, second, invalidFile }).join(u'\n').toStdString());
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[2].reason.startsWith(QStringLiteral("it did not read as settings (")))
        << told[2].reason.toStdString();
    EXPECT_TRUE(QFileInfo(second).isDir()) << "the second folder set aside is where it is told to be";
}

// A settings file the program may not read is not broken: it is reported and left where it is,
// and nothing replaces it.
TEST_F(ConfigLoaderTest, ASettingsFileThatCannotBeReadIsReportedAndLeftInPlace)
{
    const QByteArray settings = R"({"askHelperMigrationCompleted": true, "startOnLogin": true})";
    writeFile(settingsFile(), settings);
    writeFile(helperFileIn(QStringLiteral("mine.md")), "---\nname: Mine\n---\nMy prompt.");
    ASSERT_TRUE(QFile::setPermissions(settingsFile(), QFileDevice::WriteOwner));

    {
        const WithoutPermissionOverride asOrdinaryUser;
        try {
            loader.loadWithSource();
            ADD_FAILURE() << "loaded";
        } catch (const ConfigError &error) {
            EXPECT_EQ(error.kind(), ConfigError::Kind::settingsUnreadable);
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Could not read '") + settingsFile()))
                << error.message().toStdString();
            EXPECT_TRUE(
                error.message().endsWith(QStringLiteral(": Permission denied. The settings file was left as it is.")))
                << error.message().toStdString();
        }
    }
    ASSERT_TRUE(QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readFile(settingsFile()), settings);
    EXPECT_EQ(entries(configFolder()), QStringList({ "helpers", "settings.json" }));
    EXPECT_EQ(entries(helpersFolder()), QStringList({ "mine.md" }));
}

TEST_F(ConfigLoaderTest, TheHelpersFolderFollowsTheSettings)
{
    struct Case {
        std::optional<QString> setting;
        QString expected;
    };
    const Case cases[] = {
        { std::nullopt, configFolder() + QStringLiteral("/helpers") },
        { QString(), configFolder() + QStringLiteral("/helpers") },
        { QStringLiteral("~/Helpers"), home.path() + QStringLiteral("/Helpers") },
        { QStringLiteral("~"), home.path() },
        { QStringLiteral("Team Helpers"), configFolder() + QStringLiteral("/Team Helpers") },
        { QStringLiteral("../shared/./helpers"), home.path() + QStringLiteral("/shared/helpers") },
        { QStringLiteral("/srv/helpers/"), QStringLiteral("/srv/helpers") },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.setting.value_or(QStringLiteral("(absent)")).toStdString());
        AppConfig config;
        config.helpersDirectoryPath = testCase.setting;
        EXPECT_EQ(ConfigLoader::resolveHelpersDirectoryURL(config, configFolder()), testCase.expected);
    }
}

TEST_F(ConfigLoaderTest, AHelpersPathThatIsAFileFailsTheLoad)
{
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true})");
    writeFile(helpersFolder(), "a file");
    try {
        loader.loadWithSource();
        FAIL() << "loaded";
    } catch (const ConfigError &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Invalid helper markdown file: Helpers path exists but is not a directory: ")
                + helpersFolder());
    }
}

TEST_F(ConfigLoaderTest, AReadableConfigurationWithNothingToMigrateIsNotWritten)
{
    const QByteArray settings = R"({"askHelperMigrationCompleted": true, "somethingUnknown": 1})";
    const QByteArray handWritten = "---\nname:   Tidy  \nunknownKey: x\n---\n\n\nTidy up.\n\n";
    writeFile(settingsFile(), settings);
    writeFile(helperFileIn(QStringLiteral("tidy.md")), handWritten);

    const LoadedConfig loaded = loader.loadWithSource();
    EXPECT_EQ(helperNames(loaded.config.helpers), QStringList({ "Tidy" }));
    EXPECT_EQ(readFile(settingsFile()), settings);
    EXPECT_EQ(readFile(helperFileIn(QStringLiteral("tidy.md"))), handWritten);
}

// A configuration from before the Ask panel became a helper: its name, prompt, look and window
// shortcut become an assistant helper, written once.
TEST_F(ConfigLoaderTest, OldAskSettingsBecomeAnAssistantHelper)
{
    writeFile(settingsFile(), R"({
        "singletons": {
            "ask": {"name": "  Ask Me ", "symbolName": "bubble.left", "accent": "lilac",
                    "baselinePrompt": " Answer briefly. ", "lastInputMode": "keyboard", "lastCompactView": true},
            "capture": {"includeCursor": false, "defaultInputMode": "voice"}
        },
        "windowHotkeys": {"ask": {"key": "a", "modifiers": ["command", "shift"], "enabled": true}}
    })");
    writeFile(helperFileIn(QStringLiteral("fix.md")), "---\nname: Fix\norder: 0\n---\nFix it.");

    const LoadedConfig loaded = loader.loadWithSource();
    ASSERT_EQ(helperNames(loaded.config.helpers), QStringList({ "Ask Me", "Fix" }));
    const Helper &ask = loaded.config.helpers.first();
    EXPECT_EQ(ask.source, Helper::Source::assistant);
    EXPECT_EQ(ask.prompt, QStringLiteral("Answer briefly."));
    EXPECT_EQ(ask.symbolName, QStringLiteral("bubble.left"));
    EXPECT_EQ(ask.accent, Helper::Accent::lilac);
    EXPECT_EQ(ask.outputMode, Helper::OutputMode::popupWindow);
    EXPECT_EQ(ask.askLastInputMode, RuntimeInputMode::keyboard);
    EXPECT_EQ(ask.askLastCompactView, std::nullopt);
    EXPECT_EQ(ask.order, 0);
    EXPECT_EQ(ask.hotkeyDisplay(), QStringLiteral("Super+Shift+A"));
    EXPECT_EQ(loaded.config.windowHotkeys.ask, WindowHotkey());
    EXPECT_TRUE(loaded.config.askHelperMigrationCompleted);

    // Both files are written, so the next load finds the migration done and the shortcut moved.
    const QJsonObject settings = jsonFile(settingsFile());
    EXPECT_EQ(settings.value(QStringLiteral("askHelperMigrationCompleted")), QJsonValue(true));
    EXPECT_FALSE(settings.value(QStringLiteral("windowHotkeys")).toObject().contains(QStringLiteral("ask")));
    const Helper written
        = HelperMarkdownParser::parse(QString::fromUtf8(readFile(helperFileIn(QStringLiteral("ask-me.md")))), "x");
    EXPECT_EQ(written.pressKey, QStringLiteral("a"));
    EXPECT_EQ(written.pressModifiers, QList<HotkeyModifier>({ HotkeyModifier::command, HotkeyModifier::shift }));

    const LoadedConfig again = ConfigLoader(configFolder()).loadWithSource();
    ASSERT_EQ(helperNames(again.config.helpers), QStringList({ "Ask Me", "Fix" }));
    EXPECT_EQ(again.config.helpers.first().hotkeyDisplay(), QStringLiteral("Super+Shift+A"));
    EXPECT_EQ(again.config.windowHotkeys.ask, WindowHotkey());
}

TEST_F(ConfigLoaderTest, AskMigrationAddsNoHelperWhenAnAssistantExists)
{
    writeFile(settingsFile(), R"({"windowHotkeys": {"ask": {"key": "a", "modifiers": ["command"], "enabled": true}}})");
    writeFile(helperFileIn(QStringLiteral("ask.md")), "---\nname: Ask\nsource: ask\n---\n");

    const LoadedConfig loaded = loader.loadWithSource();
    EXPECT_EQ(helperNames(loaded.config.helpers), QStringList({ "Ask" }));
    EXPECT_EQ(loaded.config.windowHotkeys.ask.key, QStringLiteral("a")); // left as it was
    EXPECT_TRUE(jsonFile(settingsFile()).value(QStringLiteral("askHelperMigrationCompleted")).toBool());
    // The file reads as an assistant already; nothing in it needed writing.
    EXPECT_EQ(entries(helpersFolder()), QStringList({ "ask.md" }));
    EXPECT_EQ(readFile(helperFileIn(QStringLiteral("ask.md"))), QByteArray("---\nname: Ask\nsource: ask\n---\n"));
    EXPECT_EQ(loaded.config.helpers.at(0).source, Helper::Source::assistant);
}

// Only helpers of the legacy screenshot kind go, and their files are set aside, never deleted.
// Names play no part: "Capture Ideas" and "Capture meeting notes" are the user's own helpers.
TEST_F(ConfigLoaderTest, OnlyScreenshotHelpersAreRemovedAndTheirFilesAreSetAside)
{
    const QByteArray ideas = "---\nname: Capture Ideas\nsource: voice\n---\nNote ideas.";
    const QByteArray shot = "---\nname: Shot\nsource: screenshot\n---\nLook.";
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "somethingUnknown": 1})");
    writeFile(helperFileIn(QStringLiteral("capture-ideas.md")), ideas);
    writeFile(helperFileIn(QStringLiteral("shot.md")), shot);
    writeFile(helperFileIn(QStringLiteral("broken-capture.md")), "---\nname: Capture\n");

    LoadedConfig loaded = loader.loadWithSource();
    EXPECT_EQ(helperNames(loaded.config.helpers), QStringList({ "Capture Ideas" }));
    EXPECT_EQ(entries(helpersFolder()), QStringList({ "broken-capture.md", "capture-ideas.md", "shot.md.removed" }));
    EXPECT_EQ(readFile(helperFileIn(QStringLiteral("shot.md.removed"))), shot);
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Removed legacy screenshot helper \"Shot\"; its file ")
        + helperFileIn(QStringLiteral("shot.md")) + QStringLiteral(" was set aside as ")
        + helperFileIn(QStringLiteral("shot.md.removed"))));
    // The settings file is rewritten: unknown keys are gone.
    const QJsonObject settings = jsonFile(settingsFile());
    EXPECT_FALSE(settings.contains(QStringLiteral("somethingUnknown")));
    EXPECT_EQ(settings.value(QStringLiteral("askHelperMigrationCompleted")), QJsonValue(true));

    // A helper made in the editor with "capture" in its name survives the next launch.
    loaded.config.helpers.append(Helper({ .name = "Capture meeting notes", .prompt = "Minutes.", .order = 5 }));
    loader.saveConfig(loaded.config, loaded.url);
    const LoadedConfig next = ConfigLoader(configFolder()).loadWithSource();
    EXPECT_EQ(helperNames(next.config.helpers), QStringList({ "Capture Ideas", "Capture meeting notes" }));
    EXPECT_EQ(readFile(helperFileIn(QStringLiteral("capture-ideas.md"))).contains("source: voice"), true);
    EXPECT_TRUE(QFileInfo::exists(helperFileIn(QStringLiteral("capture-meeting-notes.md"))));
    EXPECT_EQ(readFile(helperFileIn(QStringLiteral("shot.md.removed"))), shot);
}

// An Ask window shortcut the helper file could not carry (no key table name for "space") stays
// on the window: the helper is written without it and reads back at every later load.
TEST_F(ConfigLoaderTest, AskMigrationMovesOnlyAShortcutTheHelperFileCanCarry)
{
    writeFile(
        settingsFile(), R"({"windowHotkeys": {"ask": {"key": "space", "modifiers": ["option"], "enabled": true}}})");
    QDir().mkpath(helpersFolder());

    const LoadedConfig first = loader.loadWithSource();
    ASSERT_EQ(helperNames(first.config.helpers), QStringList({ "Ask AI" }));
    EXPECT_FALSE(first.config.helpers.first().hasHotkey());
    EXPECT_EQ(first.config.windowHotkeys.ask, WindowHotkey(QStringLiteral("space"), { HotkeyModifier::option }, true));
    EXPECT_FALSE(readFile(helperFileIn(QStringLiteral("ask-ai.md"))).contains("pressHotkey"));
    EXPECT_TRUE(debugLog().contains(QStringLiteral("Ask migration: the Ask window shortcut was not moved to the helper "
                                                   "\"Ask AI\": Unsupported hotkey key: space")));

    for (int launch = 2; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        const LoadedConfig again = ConfigLoader(configFolder()).loadWithSource();
        EXPECT_EQ(helperNames(again.config.helpers), QStringList({ "Ask AI" }));
        EXPECT_EQ(again.config.windowHotkeys.ask.key, QStringLiteral("space"));
    }
    EXPECT_FALSE(debugLog().contains(QStringLiteral("Skipping invalid helper file")));
}

// A process killed in the middle of a save leaves its temporary copy; the next run's load
// removes such copies from the folders it writes, and nothing else.
TEST_F(ConfigLoaderTest, UnfinishedSavesOfEarlierRunsAreRemoved)
{
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true})");
    writeFile(helperFileIn(QStringLiteral("mine.md")), "---\nname: Mine\n---\nMy prompt.");
    const QStringList stale = { configFolder() + QStringLiteral("/.quillmot-save-Ab12Cd34Ef"),
        helperFileIn(QStringLiteral(".quillmot-save-0123456789")) };
    const QStringList users = { configFolder() + QStringLiteral("/settings.json.backup"),
        helperFileIn(QStringLiteral("mine.md.before")), helperFileIn(QStringLiteral(".quillmot-save-notes")) };
    for (const QString &path : stale + users) {
        writeFile(path, "{}");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }

    const LoadedConfig loaded = loader.loadWithSource();
    EXPECT_EQ(helperNames(loaded.config.helpers), QStringList({ "Mine" }));
    for (const QString &path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : users)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(
        debugLog().contains(QStringLiteral("Removed an unfinished save left by an earlier run: ") + stale.first()));
}

TEST_F(ConfigLoaderTest, SavingWritesTheSettingsAndTheHelpersWhereTheSettingsSay)
{
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true})");
    writeFile(helperFileIn(QStringLiteral("one.md")), "---\nname: One\n---\nFirst.");
    LoadedConfig loaded = loader.loadWithSource();

    // A folder named for the first time keeps what was in it before.
    const QString teamFolder = configFolder() + QStringLiteral("/Team Helpers");
    writeFile(teamFolder + QStringLiteral("/earlier.md"), "---\nname: Earlier\n---\nFrom before.");
    loaded.config.helpersDirectoryPath = QStringLiteral("Team Helpers");
    loaded.config.startOnLogin = true;
    loaded.config.helpers.append(Helper({ .name = "Two", .prompt = "Second.", .order = 1 }));
    loader.saveConfig(loaded.config, loaded.url);

    EXPECT_EQ(entries(teamFolder), QStringList({ "earlier.md", "one.md", "two.md" }));
    EXPECT_EQ(entries(helpersFolder()), QStringList({ "one.md" }));
    const QByteArray settings = readFile(settingsFile());
    EXPECT_EQ(QJsonDocument::fromJson(settings).object().value(QStringLiteral("helpersDirectoryPath")),
        QJsonValue(QStringLiteral("Team Helpers")));
    // Indented, keys in order, as people read and diff it.
    EXPECT_EQ(settings, QJsonDocument(loaded.config.toJson()).toJson(QJsonDocument::Indented));
    EXPECT_LT(settings.indexOf("\"askHelperMigrationCompleted\""), settings.indexOf("\"startOnLogin\""));

    const LoadedConfig reloaded = ConfigLoader(configFolder()).loadWithSource();
    EXPECT_EQ(reloaded.helpersDirectoryURL, teamFolder);
    EXPECT_EQ(helperNames(reloaded.config.helpers), QStringList({ "Earlier", "One", "Two" }));
}

// A settings file that cannot be written fails the save with its name, yet the helpers' new
// files are written; a helper's file is never deleted by a save that failed in part.
TEST_F(ConfigLoaderTest, ASaveThatCannotWriteTheSettingsStillUpdatesHelperFilesButCreatesAndDeletesNone)
{
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true})");
    writeFile(helperFileIn(QStringLiteral("one.md")), "---\nname: One\n---\nFirst.");
    writeFile(helperFileIn(QStringLiteral("gone.md")), "---\nname: Gone\n---\nRemoved.");
    LoadedConfig loaded = loader.loadWithSource();
    ASSERT_EQ(loaded.config.helpers.size(), 2);
    Helper one = *std::find_if(loaded.config.helpers.cbegin(), loaded.config.helpers.cend(),
        [](const Helper &helper) { return helper.name == QStringLiteral("One"); });
    one.prompt = QStringLiteral("First, changed.");
    loaded.config.helpers = { one, Helper({ .name = "Two", .prompt = "Second.", .order = 1 }) };

    const QString blocked = configFolder() + QStringLiteral("/blocked.json");
    ASSERT_TRUE(QDir().mkpath(blocked));
    try {
        loader.saveConfig(loaded.config, blocked);
        ADD_FAILURE() << "the save succeeded";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(blocked)) << error.message().toStdString();
    }
    EXPECT_TRUE(readFile(helperFileIn(QStringLiteral("one.md"))).contains("First, changed."));
    // The user is told the save failed: a helper that appeared on disk anyway would come back at
    // the next launch as if it had been created.
    EXPECT_FALSE(QFileInfo::exists(helperFileIn(QStringLiteral("two.md"))));
    EXPECT_TRUE(QFileInfo::exists(helperFileIn(QStringLiteral("gone.md"))));
}

// A file the user made read-only is kept as it is even though its folder is writable: the save
// names it, and every other file saves.
TEST_F(ConfigLoaderTest, AReadOnlyHelperOrSettingsFileIsNotReplacedAndTheOtherFilesSave)
{
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true})");
    writeFile(helperFileIn(QStringLiteral("one.md")), "---\nname: One\n---\nFirst.");
    writeFile(helperFileIn(QStringLiteral("two.md")), "---\nname: Two\n---\nSecond.");
    LoadedConfig loaded = loader.loadWithSource();
    ASSERT_EQ(loaded.config.helpers.size(), 2);

    struct Case {
        const char *name;
        QString readOnly;
        QString mustSave; // the file whose change must reach the disk anyway
    };
    const Case cases[] = {
        { "helper", helperFileIn(QStringLiteral("one.md")), helperFileIn(QStringLiteral("two.md")) },
        { "settings", settingsFile(), helperFileIn(QStringLiteral("one.md")) },
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QByteArray before = readFile(c.readOnly);
        ASSERT_EQ(::chmod(QFile::encodeName(c.readOnly).constData(), 0444), 0);
        for (Helper &helper : loaded.config.helpers)
            helper.prompt = QStringLiteral("Edited %1 %2.").arg(helper.name).arg(round);
        loaded.config.startOnLogin = round == 1;
        try {
            loader.saveConfig(loaded.config, loaded.url);
            ADD_FAILURE() << "the save succeeded";
        } catch (const Error &error) {
            EXPECT_TRUE(error.message().contains(c.readOnly)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("read-only"))) << error.message().toStdString();
        }
        EXPECT_EQ(readFile(c.readOnly), before);
        EXPECT_EQ(permissionsOf(c.readOnly), mode_t(0444));
        EXPECT_TRUE(readFile(c.mustSave).contains(QStringLiteral("%1.").arg(round).toUtf8()));
        ASSERT_EQ(::chmod(QFile::encodeName(c.readOnly).constData(), 0644), 0);
    }
}

// Another program's settings file is never written over: a save finds it changed since this
// loader last read or wrote it and writes nothing (not even the helpers' changes). Read, that
// version takes the caller's change. A version that does not read as settings is refused too.
TEST_F(ConfigLoaderTest, ASettingsFileChangedSinceItWasReadOrWrittenIsNeverWrittenOver)
{
    writeFile(settingsFile(), R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 4})");
    const QByteArray one = "---\nname: One\n---\nFirst.";
    writeFile(helperFileIn(QStringLiteral("one.md")), one);
    const LoadedConfig loaded = loader.loadWithSource();
    EXPECT_FALSE(loader.readSettingsIfChanged(loaded.url, loaded.config));

    const QByteArray theirs = R"({"askHelperMigrationCompleted": true, "statusAutoDismissSeconds": 9})";
    writeFile(settingsFile(), theirs);
    AppConfig mine = loaded.config;
    mine.startOnLogin = true;
    mine.helpers[0].prompt = QStringLiteral("Changed.");
    EXPECT_THROW(loader.saveConfig(mine, loaded.url), SettingsFileChangedError);
    EXPECT_EQ(readFile(settingsFile()), theirs);
    EXPECT_EQ(readFile(helperFileIn(QStringLiteral("one.md"))), one);

    const std::optional<AppConfig> onDisk = loader.readSettingsIfChanged(loaded.url, loaded.config);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->statusAutoDismissSeconds, 9);
    EXPECT_FALSE(loader.readSettingsIfChanged(loaded.url, loaded.config)) << "read once, it is no change any more";
    mine.statusAutoDismissSeconds = 9;
    loader.saveConfig(mine, loaded.url);
    EXPECT_FALSE(loader.readSettingsIfChanged(loaded.url, loaded.config)) << "nor is what the save wrote";
    EXPECT_EQ(jsonFile(settingsFile()).value(QStringLiteral("statusAutoDismissSeconds")), QJsonValue(9));
    EXPECT_EQ(jsonFile(settingsFile()).value(QStringLiteral("startOnLogin")), QJsonValue(true));

    writeFile(settingsFile(), "{ not json");
    EXPECT_THROW(loader.readSettingsIfChanged(loaded.url, loaded.config), SettingsFileChangedError);
    EXPECT_THROW(loader.saveConfig(mine, loaded.url), SettingsFileChangedError);
    EXPECT_EQ(readFile(settingsFile()), QByteArray("{ not json"));

    // A version that puts the helpers in another folder: the helpers about to be saved are the
    // old folder's. Refused, it does not count as read, so a later save is refused too.
    const QByteArray moved = R"({"askHelperMigrationCompleted": true, "helpersDirectoryPath": "elsewhere"})";
    writeFile(settingsFile(), moved);
    for (const char *look : { "the first look", "a second look" })
        EXPECT_THROW(loader.readSettingsIfChanged(loaded.url, mine), SettingsFileChangedError) << look;
    EXPECT_THROW(loader.saveConfig(mine, loaded.url), SettingsFileChangedError);
    EXPECT_EQ(readFile(settingsFile()).toStdString(), moved.toStdString());
}
