/*
 * Checks a settings section by driving it as a user would and comparing three results: what it
 * displays, what the model's working copy holds, and what reaches the JSON file. Each test builds
 * a model through the fixture, whose callbacks record saves, played sounds and chosen appearances.
 * An edit goes into the working copy first, and the file follows only when the virtual clock is
 * moved past the debounce, so no test really waits. Reading the file through the fixture's helper
 * is what moves that clock, so the point at which a test reads the file matters.
 */
#include "windows/Settings/SettingsSystemModel.h"

#include "core/DebugLogger.h"
#include "model/ConfigLoader.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "system/CompletionSound.h"
#include "windows/Settings/SettingsModel.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillmot;
using namespace quillmot::test;

namespace {

// The section over a real settings model that saves into a temporary home on a virtual clock.
class SettingsSystemModelTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        DebugLogger::configure(home.path());
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // Runs before the fixture's members are destroyed, so pending log output is flushed while the
    // fixture still exists.
    void TearDown() override { DebugLogger::flush(); }

    // Replaces the fixture's model, so a section reference from an earlier call must not be used
    // after the next one. The counters, the recorded lists, the clock and the settings file carry
    // over from model to model within a test.
    SettingsSystemModel &make(const AppConfig &config = AppConfig())
    {
        SettingsModel::Callbacks callbacks;
        // Counts each write and then performs it for real through the loader, so tests can check
        // both how often a save happens and what it contains.
        callbacks.onSave = [this](const AppConfig &document) {
            ++saves;
            loader.saveConfig(document, settingsFile);
        };
        callbacks.system.playCompletionSound = [this](CompletionSoundID id) { played << id; };
        callbacks.system.appearanceChosen = [this](AppAppearancePreference preference) { chosen << preference; };
        SettingsModel::Environment environment;
        environment.clock = &clock;
        model = std::make_unique<SettingsModel>(config, QString(), callbacks, environment);
        return *model->systemSection();
    }
    // The file as written, after the save's debounce.
    QJsonObject saved()
    {
        // Advances by the full debounce, so an edit made just before the call is written before
        // the file is read. With nothing pending, the result is whatever an earlier save left
        // there.
        clock.advance(SettingsModel::saveDebounce);
        return QJsonDocument::fromJson(readFile(settingsFile)).object();
    }
    // A missing key or a non-integer value reads as 0. No case expects 0 to be written, since the
    // lowest value that can be stored is 1, so an absent entry fails the comparison.
    static qint64 retentionIn(const QJsonObject &document)
    {
        return document.value(QStringLiteral("logHistory"))
            .toObject()
            .value(QStringLiteral("retentionDays"))
            .toInteger();
    }

    // Members initialise in declaration order, and both settingsFile and loader build on folder,
    // so it has to come first. The model is declared after clock and loader and is therefore
    // destroyed before them; it holds a pointer to the clock and saves through the loader.
    QString folder = home.path() + QStringLiteral("/config");
    QString settingsFile = folder + QStringLiteral("/settings.json");
    VirtualClock clock;
    ConfigLoader loader { folder };
    std::unique_ptr<SettingsModel> model;
    int saves = 0;
    QList<CompletionSoundID> played;
    QList<AppAppearancePreference> chosen;
};

// Sets the field directly rather than through the section's setter, so values outside the range
// reach the model unclamped.
AppConfig withRetention(qint64 days)
{
    AppConfig config;
    config.logHistory.retentionDays = days;
    return config;
}

AppConfig withHideStatus(double seconds)
{
    AppConfig config;
    config.statusAutoDismissSeconds = seconds;
    return config;
}

} // namespace

// The stepper shows a stored retention as it is, even one written by hand beyond the range;
// whatever the user's step hands over is clamped to 1...365 before it is stored.
TEST_F(SettingsSystemModelTest, RetentionIsShownAsStoredAndStepsAreClampedTo1Through365)
{
    struct Case {
        qint64 stored;
        QString shown;
        bool canDecrease;
        bool canIncrease;
        int direction; // the step the user takes
        qint64 written;
    };
    // The step applies to the raw stored value and the clamp comes afterwards: 400 - 1 = 399
    // becomes 365, not 364, and 0 + 1 gives 1, not 2. The largest qint64 is stepped down only, so
    // the addition cannot overflow.
    const Case cases[] = {
        { 30, QStringLiteral("30 days"), true, true, 1, 31 },
        { 30, QStringLiteral("30 days"), true, true, -1, 29 },
        { 1, QStringLiteral("1 days"), false, true, -1, 1 },
        { 365, QStringLiteral("365 days"), true, false, 1, 365 },
        { 400, QStringLiteral("400 days"), true, false, -1, 365 },
        { 0, QStringLiteral("0 days"), false, true, 1, 1 },
        { -20, QStringLiteral("-20 days"), false, true, 1, 1 },
        { std::numeric_limits<qint64>::max(),
            QString::number(std::numeric_limits<qint64>::max()) + QStringLiteral(" days"), true, false, -1, 365 },
    };
    for (const Case &c : cases) {
        // Both traces are needed to identify a failing row, because 30 appears twice with opposite
        // directions.
        SCOPED_TRACE(c.stored);
        SCOPED_TRACE(c.direction);
        SettingsSystemModel &section = make(withRetention(c.stored));
        EXPECT_EQ(section.retentionText(), c.shown);
        EXPECT_EQ(section.canDecreaseRetention(), c.canDecrease);
        EXPECT_EQ(section.canIncreaseRetention(), c.canIncrease);
        section.stepRetentionDays(c.direction);
        EXPECT_EQ(section.retentionDays(), c.written);
        // The file persists between rows, so a step that ends on the stored value must still be
        // written: for 1 stepped down, the file holds 29 from the previous row until 1 replaces
        // it.
        EXPECT_EQ(retentionIn(saved()), c.written);
    }
    // What a stepper hands to the setter directly.
    SettingsSystemModel &section = make();
    // Only the first pair names its type; that fixes the element type of the list, and the
    // remaining braces convert to it.
    for (const auto &[handed, stored] : { std::pair<qint64, qint64> { 0, 1 }, { 366, 365 }, { 90, 90 }, { -5, 1 } }) {
        section.setRetentionDays(handed);
        EXPECT_EQ(section.retentionDays(), stored) << handed;
    }
}

// A hand-written 400 stays in the file while other controls are used, and goes only when the
// user steps the retention itself.
TEST_F(SettingsSystemModelTest, AHandWrittenRetentionStaysUntilItsOwnStepperIsUsed)
{
    writeFile(settingsFile, R"({"logHistory": {"retentionDays": 400}, "statusAutoDismissSeconds": 2.5})");
    SettingsSystemModel &section = make(loader.loadWithSource().config);
    EXPECT_EQ(section.retentionText(), QStringLiteral("400 days"));
    EXPECT_EQ(section.hideStatusText(), QStringLiteral("3 sec"));

    // Two edits to different settings fall within one debounce, so they are merged into the single
    // save expected below.
    section.setStartOnLogin(true);
    section.chooseAppearance(2);
    QJsonObject document = saved();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(document.value(QStringLiteral("startOnLogin")).toBool());
    EXPECT_EQ(document.value(QStringLiteral("appearancePreference")).toString(), QStringLiteral("dark"));
    EXPECT_EQ(retentionIn(document), 400);
    EXPECT_EQ(document.value(QStringLiteral("statusAutoDismissSeconds")).toDouble(), 2.5);

    // 400 - 1 = 399, which is clamped to 365. The 2.5 seconds must survive this save too, although
    // it is displayed as 3.
    section.stepRetentionDays(-1);
    document = saved();
    EXPECT_EQ(retentionIn(document), 365);
    EXPECT_EQ(document.value(QStringLiteral("statusAutoDismissSeconds")).toDouble(), 2.5);
}

// The duration shows rounded half away from zero and clamped to 1...10; a step starts from what
// is shown and stores whole seconds.
TEST_F(SettingsSystemModelTest, StatusDurationShowsWholeSecondsFrom1To10AndStepsStoreWholeSeconds)
{
    struct Case {
        double stored;
        int shown;
        int direction;
        double written;
    };
    // Unlike the retention, the step starts from the rounded and clamped value: 30 shows as 10 and
    // steps down to 9, and 0.5 shows as 1 and steps up to 2. The pair 2.5 and 2.49 sits on either
    // side of the rounding boundary.
    const Case cases[] = {
        { 3, 3, 1, 4 },
        { 2.5, 3, 1, 4 },
        { 2.49, 2, -1, 1 },
        { 0.5, 1, -1, 1 },
        { 0.5, 1, 1, 2 },
        { 1, 1, -1, 1 },
        { 9.5, 10, -1, 9 },
        { 10, 10, 1, 10 },
        { 30, 10, -1, 9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        SCOPED_TRACE(c.direction);
        SettingsSystemModel &section = make(withHideStatus(c.stored));
        EXPECT_EQ(section.hideStatusSeconds(), c.shown);
        EXPECT_EQ(section.hideStatusText(), QString::number(c.shown) + QStringLiteral(" sec"));
        EXPECT_EQ(section.canDecreaseHideStatus(), c.shown > 1);
        EXPECT_EQ(section.canIncreaseHideStatus(), c.shown < 10);
        section.stepHideStatusSeconds(c.direction);
        EXPECT_EQ(model->config().statusAutoDismissSeconds, c.written);
        // The fallback of 3 is returned when the key is missing. No row expects 3 to be written,
        // so a missing key cannot pass.
        EXPECT_EQ(saved().value(QStringLiteral("statusAutoDismissSeconds")).toDouble(3), c.written);
    }
}

// Choosing a sound stores it and plays it at once; "No Sound" stores none, only stops what plays
// and hides the preview; the preview plays the stored sound and changes nothing.
TEST_F(SettingsSystemModelTest, AChosenSoundIsStoredAndPlayedAndThePreviewOnlyPlays)
{
    SettingsSystemModel &section = make();
    const QStringList titles = SettingsSystemModel::soundTitles();
    ASSERT_EQ(titles.size(), 14);
    EXPECT_EQ(titles.first(), QStringLiteral("No Sound"));
    EXPECT_EQ(titles.at(1), QStringLiteral("Click Zero"));
    EXPECT_EQ(titles.at(9), QStringLiteral("Soft Accept"));
    EXPECT_EQ(titles.last(), QStringLiteral("Warm UI Tone"));
    // A default configuration starts on the first real sound, since index 0 is the silent entry.
    EXPECT_EQ(section.soundIndex(), 1);
    EXPECT_TRUE(section.hasSound());

    section.chooseSound(int(titles.indexOf(QStringLiteral("Air Pop"))));
    EXPECT_EQ(model->config().completionSoundID, CompletionSoundID::airPop);
    EXPECT_EQ(played, QList { CompletionSoundID::airPop });
    EXPECT_EQ(saved().value(QStringLiteral("completionSoundID")).toString(), QStringLiteral("airPop"));

    section.previewSound();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(played, (QList { CompletionSoundID::airPop, CompletionSoundID::airPop }));
    // The earlier save has already been written, so a preview that edited the configuration would
    // show up here as a pending save.
    EXPECT_FALSE(model->isSavePending());

    section.chooseSound(0);
    EXPECT_FALSE(section.hasSound());
    EXPECT_EQ(section.soundIndex(), 0);
    // The silent choice also goes through the play callback, with none as its value, so it adds an
    // entry to the list.
    EXPECT_EQ(played.last(), CompletionSoundID::none);
    EXPECT_EQ(saved().value(QStringLiteral("completionSoundID")).toString(), QStringLiteral("none"));
    const qsizetype plays = played.size();
    section.previewSound();
    // With 14 titles the valid indexes are 0 to 13, so these are the nearest values outside each
    // end. Neither they nor a preview with no sound stored may reach the callback.
    for (const int offMenu : { -1, 14 })
        section.chooseSound(offMenu);
    EXPECT_EQ(played.size(), plays);
    EXPECT_EQ(model->config().completionSoundID, CompletionSoundID::none);
    EXPECT_EQ(saves, 2);

    // This edit bypasses the section, which must still report index 9, so the index has to follow
    // the model's configuration rather than the last choice made through the section.
    model->edit([](AppConfig &config) { config.completionSoundID = CompletionSoundID::softAccept; });
    EXPECT_EQ(section.soundIndex(), 9);
}

// The segments read Auto, Light, Dark; a choice is in the working copy and handed on at once,
// and written once after the debounce.
TEST_F(SettingsSystemModelTest, AnAppearanceChoiceIsHandedOnAtOnceAndSavedAfterTheDebounce)
{
    SettingsSystemModel &section = make();
    EXPECT_EQ(SettingsSystemModel::appearanceTitles(),
        (QStringList { QStringLiteral("Auto"), QStringLiteral("Light"), QStringLiteral("Dark") }));
    EXPECT_EQ(section.appearanceIndex(), 0);

    section.chooseAppearance(2);
    EXPECT_EQ(model->config().appearancePreference, AppAppearancePreference::dark);
    EXPECT_EQ(section.appearanceIndex(), 2);
    EXPECT_EQ(chosen, QList { AppAppearancePreference::dark });
    // The save must still be waiting after 349 ms, while the working copy and the callback have
    // already changed.
    clock.advance(349ms);
    EXPECT_EQ(saves, 0);
    // Three segments give indexes 0 to 2, so 3 is ignored: no second callback arrives and dark is
    // what gets saved.
    section.chooseAppearance(3);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(saved().value(QStringLiteral("appearancePreference")).toString(), QStringLiteral("dark"));
    EXPECT_EQ(saves, 1);
}
