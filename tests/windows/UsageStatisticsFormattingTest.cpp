// How the usage statistics word their figures, and the count's timing curve. Every case runs
// twice: in the C locale and in German, whose decimal comma must not reach the figures (they read
// as the status menu reads them, whatever the desktop's language).
#include "windows/UsageStatisticsWindow/UsageStatisticsFormatting.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsModel.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace quillmot;

namespace {

using UsageFormat = UsageStatisticsFormatting;
using UsageKind = UsageStatisticsSectionKind;

// Sets Qt's default locale and, when the system has it, the C library's; puts both back after.
class UsageFormattingInLocale : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        m_savedQtLocale = QLocale();
        m_savedCLocale = std::setlocale(LC_ALL, nullptr);
        const bool german = GetParam() != std::string("C");
        QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        std::setlocale(LC_ALL, GetParam()); // may be missing on this system; Qt's locale still applies
        // The fixture is only worth its name when the comma is really in force.
        ASSERT_EQ(QLocale().toString(1.5), german ? QStringLiteral("1,5") : QStringLiteral("1.5"));
    }
    void TearDown() override
    {
        QLocale::setDefault(m_savedQtLocale);
        std::setlocale(LC_ALL, m_savedCLocale.c_str());
    }

private:
    QLocale m_savedQtLocale;
    std::string m_savedCLocale;
};

TEST_P(UsageFormattingInLocale, DetailedDurationsDropSecondsFromOneHourUp)
{
    const std::pair<double, const char *> cases[] = {
        { -5, "0s" },
        { std::nan(""), "0s" },
        { 0, "0s" },
        { 59.4, "59s" },
        { 59.5, "1m" },
        { 60, "1m" },
        { 61, "1m 1s" },
        { 125, "2m 5s" },
        { 3599, "59m 59s" },
        { 3600, "1h" },
        { 3659, "1h" },
        { 3660, "1h 1m" },
        { 3725, "1h 2m" },
        { 90000, "25h" },
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(UsageFormat::formattedDurationDetailed(seconds), QLatin1String(text)) << seconds;
}

TEST_P(UsageFormattingInLocale, CompactCountsKeepOneDecimalBelowTenThousand)
{
    const std::pair<int, const char *> cases[] = {
        { -1500, "-1500" },
        { 0, "0" },
        { 999, "999" },
        { 1000, "1.0k" },
        { 1234, "1.2k" },
        { 9999, "10.0k" },
        { 10000, "10k" },
        { 12345, "12k" },
        { 12500, "13k" },
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(UsageFormat::compactCount(value), QLatin1String(text)) << value;
}

TEST_P(UsageFormattingInLocale, AveragesDeltasAndMenuDurations)
{
    const std::pair<double, const char *> averages[] = {
        { -3, "0" },
        { 0, "0" },
        { std::nan(""), "0" },
        { 7.5, "7.5" },
        { 99.96, "100.0" },
        { 100, "100" },
        { 123.6, "124" },
    };
    for (const auto &[value, text] : averages)
        EXPECT_EQ(UsageFormat::formattedAverage(value), QLatin1String(text)) << value;

    const std::pair<int, const char *> deltas[] = { { 1, "+1%" }, { 12, "+12%" }, { 0, "0%" }, { -25, "-25%" } };
    for (const auto &[percent, text] : deltas)
        EXPECT_EQ(UsageFormat::deltaText(percent), QLatin1String(text)) << percent;

    // The hours of the menu's wording are printf-style too.
    EXPECT_EQ(UsageStatisticsModel::formattedDuration(90 * 60), QLatin1String("1.5h"));
}

// The window's saved figures: nothing saved reads "0m" (the menu's wording would claim "1m");
// anything saved reads as the menu reads it.
TEST_P(UsageFormattingInLocale, NothingSavedReadsZeroMinutesInTheWindow)
{
    const std::pair<double, const char *> cases[] = {
        { 0, "0m" },
        { -12, "0m" },
        { std::nan(""), "0m" },
        { 0.4, "1m" },
        { 89, "1m" },
        { 90, "2m" },
        { 90 * 60, "1.5h" },
        { 630 * 60, "11h" },
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(UsageFormat::savedDurationText(seconds), QLatin1String(text)) << seconds;
    EXPECT_EQ(UsageStatisticsModel::formattedDuration(0), QLatin1String("1m"));
}

TEST_P(UsageFormattingInLocale, MixSharesAreRoundedOneByOne)
{
    const auto metrics = [](std::initializer_list<int> counts) {
        QList<UsageStatisticsCountMetric> list;
        for (const int count : counts)
            list << UsageStatisticsCountMetric { QString::number(list.size()), count };
        return list;
    };
    EXPECT_EQ(UsageFormat::mixPercents(metrics({ 1, 7 })), (QList<int> { 13, 88 }));
    EXPECT_EQ(UsageFormat::mixPercents(metrics({ 1, 1, 1 })), (QList<int> { 33, 33, 33 }));
    EXPECT_EQ(UsageFormat::mixPercents(metrics({ 5 })), (QList<int> { 100 }));
    EXPECT_EQ(UsageFormat::mixPercents(metrics({ 0, 0 })), (QList<int> { 0, 0 }));
    EXPECT_TRUE(UsageFormat::mixPercents({}).isEmpty());
}

TEST_P(UsageFormattingInLocale, CountsEaseOutAndReducedMotionJumpsToTheEnd)
{
    const double d = UsageFormat::countDurationSeconds;
    const std::tuple<double, double, double, bool, double> cases[] = {
        // from, to, elapsed, reduce motion, shown
        { 0, 100, 0, false, 0 },
        { 0, 100, 0.45, false, 87.5 },
        { 0, 100, 0.9, false, 100 },
        { 0, 100, 5, false, 100 },
        // A clock set back before the start shows the start until it passes it again.
        { 0, 100, -3, false, 0 },
        { 0, 100, std::nan(""), false, 0 },
        // A count that changes its mind moves from the figure on screen, downwards too.
        { 87.5, 40, 0.45, false, 45.9375 },
        { 0, 100, 0, true, 100 },
        { 0, 100, 0.45, true, 100 },
        { 0, 100, -3, true, 100 },
    };
    for (const auto &[from, to, elapsed, reduce, shown] : cases)
        EXPECT_DOUBLE_EQ(UsageFormat::animatedValue(from, to, elapsed, d, reduce), shown)
            << from << "→" << to << " at " << elapsed << (reduce ? " reduced" : "");
}

TEST_P(UsageFormattingInLocale, BeforeAfterBarsKeepAStubAndStayInTheirTrack)
{
    EXPECT_DOUBLE_EQ(UsageFormat::beforeAfterRatio(0, 0), 0.06);
    EXPECT_DOUBLE_EQ(UsageFormat::beforeAfterRatio(50, 100), 0.5);
    EXPECT_DOUBLE_EQ(UsageFormat::beforeAfterRatio(100, 100), 1.0);
    EXPECT_DOUBLE_EQ(UsageFormat::beforeAfterRatio(1, 1000), 0.06);
    EXPECT_EQ(
        UsageFormat::beforeAfterAnimationKey(QStringLiteral("Before"), 120, 240), QLatin1String("Before-120-240"));

    const std::pair<double, double> clamps[] = { { -0.2, 0 }, { 1.7, 1 }, { std::nan(""), 0 }, { 0.4, 0.4 } };
    for (const auto &[ratio, clamped] : clamps)
        EXPECT_DOUBLE_EQ(UsageFormat::clampedRatio(ratio), clamped) << ratio;
}

TEST_P(UsageFormattingInLocale, SectionsFollowTheTimeSavedWithTheAssistantLast)
{
    const auto summary = [](std::optional<double> dictation, std::optional<double> transform, bool assistant) {
        UsageStatisticsSummary s;
        if (dictation) {
            s.dictation = UsageStatisticsDictationSummary {};
            s.dictationSavedSeconds = *dictation;
        }
        if (transform) {
            s.transform = UsageStatisticsTransformSummary {};
            s.transformSavedSeconds = *transform;
        }
        if (assistant)
            s.assistant = UsageStatisticsAssistantSummary { 1, 0 };
        return s;
    };
    const std::pair<UsageStatisticsSummary, QList<UsageKind>> cases[] = {
        { summary(120, 300, false), { UsageKind::transform, UsageKind::dictation } },
        { summary(300, 120, true), { UsageKind::dictation, UsageKind::transform, UsageKind::assistant } },
        { summary(200, 200, false), { UsageKind::dictation, UsageKind::transform } },
        { summary(0, 0, true), { UsageKind::dictation, UsageKind::transform, UsageKind::assistant } },
        { summary(std::nullopt, 50, true), { UsageKind::transform, UsageKind::assistant } },
        { summary(std::nullopt, std::nullopt, true), { UsageKind::assistant } },
        { summary(std::nullopt, std::nullopt, false), {} },
    };
    for (const auto &[input, kinds] : cases)
        EXPECT_EQ(UsageFormat::orderedSectionKinds(input), kinds);
}

INSTANTIATE_TEST_SUITE_P(Locales, UsageFormattingInLocale, ::testing::Values("C", "de_DE.UTF-8"),
    [](const ::testing::TestParamInfo<const char *> &info) {
        return std::string(info.param[0] == 'C' ? "C" : "German");
    });

} // namespace
