/*
 * Checks the name, version, build mode, identifiers, launch line and feedback link that the
 * application reports about itself. The static getters read through a provider that can be swapped
 * for the whole process. The fixture installs a fake before each of its tests and clears it
 * afterwards; a test fills the fake's fields first and then compares the answers with fixed
 * strings. One test stands outside the fixture and asks the provider that is in place without the
 * fake.
 */
#include "core/AppRuntimeMetadata.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QUrlQuery>

using quillmot::AppRuntimeMetadata;
using quillmot::RuntimeInfoProvider;

namespace {

// Its fields are public and are read anew on each call, so a test can change an answer between two
// getters without installing the provider again.
class FakeProvider final : public RuntimeInfoProvider {
public:
    QMap<QString, QVariant> info;
    std::optional<QString> identifier;
    QString path = QStringLiteral("/opt/quillmot");
    std::optional<QString> executable = QStringLiteral("/opt/quillmot/quillmot");
    // Differs from the executable path above, so the launch line shows which of the two it printed
    // as processPath.
    QStringList args = { QStringLiteral("/usr/bin/quillmot") };

    // A key that is not in the map gives an invalid QVariant, which is how the cases present a
    // missing entry.
    QVariant infoValue(const QString &key) const override { return info.value(key); }
    std::optional<QString> bundleIdentifier() const override { return identifier; }
    QString bundlePath() const override { return path; }
    std::optional<QString> executablePath() const override { return executable; }
    QStringList arguments() const override { return args; }
    qint64 processIdentifier() const override { return 4242; }
    QString operatingSystemVersion() const override { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); }
};

class AppRuntimeMetadataTest : public ::testing::Test {
protected:
    void SetUp() override { AppRuntimeMetadata::setProvider(fake); }
    // The provider outlives the test object, so without this the fake's pid 4242 would reach
    // AppRuntimeMetadataDefault, which expects the id of the real process.
    void TearDown() override { AppRuntimeMetadata::setProvider(nullptr); }

    // GoogleTest builds a new fixture object for each test, so changes to the fake never carry
    // over to the next one.
    std::shared_ptr<FakeProvider> fake = std::make_shared<FakeProvider>();
};

} // namespace

struct BuildCase {
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores.
    const char *name;
    QMap<QString, QVariant> info;
    std::optional<QString> identifier; // "dev" stands for the development identifier
    const char *appName;
    const char *buildNumber;
    const char *buildMode;
    // Kept apart from buildMode because the two can differ: with the development identifier, a
    // build whose mode is "release" still counts as development.
    bool development;
    const char *dataFolder;
};

class AppRuntimeMetadataBuilds : public AppRuntimeMetadataTest, public ::testing::WithParamInterface<BuildCase> { };

TEST_P(AppRuntimeMetadataBuilds, AnswersFromTheProvider)
{
    const BuildCase &c = GetParam();
    fake->info = c.info;
    // An empty optional never equals a string, so a case with std::nullopt takes the else branch
    // and the fake reports no identifier.
    if (c.identifier == QStringLiteral("dev"))
        fake->identifier = AppRuntimeMetadata::developmentBundleIdentifier();
    else
        fake->identifier = c.identifier;

    EXPECT_EQ(AppRuntimeMetadata::appName(), QString::fromUtf8(c.appName));
    EXPECT_EQ(AppRuntimeMetadata::buildNumber(), QString::fromUtf8(c.buildNumber));
    EXPECT_EQ(AppRuntimeMetadata::buildMode(), QString::fromUtf8(c.buildMode));
    EXPECT_EQ(AppRuntimeMetadata::isDevelopmentBuild(), c.development);
    EXPECT_EQ(AppRuntimeMetadata::dataDirectoryName(), QString::fromUtf8(c.dataFolder));
}

const QString displayKey = QStringLiteral("CFBundleDisplayName");
const QString versionKey = QStringLiteral("CFBundleVersion");
const QString modeKey = QStringLiteral("QuillmotBuildMode");

// Either sign makes a development build: "  DEV \n" is trimmed and lowered to "dev" and wins
// although the identifier is a foreign one, while a blank mode counts as missing and follows the
// development identifier. The data folder depends on that outcome alone, so the display name
// "Quill Dev" still stores under "Quillmot". A version given as the integer 42 is not converted;
// it falls back to "0".
INSTANTIATE_TEST_SUITE_P(Cases, AppRuntimeMetadataBuilds,
    ::testing::Values(BuildCase { "NothingGiven", {}, std::nullopt, "Quillmot", "0", "release", false, "Quillmot" },
        BuildCase { "BlankNameFallsBack", { { displayKey, QStringLiteral(" \t\n") } }, std::nullopt, "Quillmot", "0",
            "release", false, "Quillmot" },
        BuildCase { "NameTrimmed", { { displayKey, QStringLiteral("  Quill Dev \n") } }, std::nullopt, "Quill Dev", "0",
            "release", false, "Quillmot" },
        BuildCase {
            "NumberIsNotAString", { { versionKey, 42 } }, std::nullopt, "Quillmot", "0", "release", false, "Quillmot" },
        BuildCase { "ModeTrimmedAndLowered",
            { { modeKey, QStringLiteral("  DEV \n") }, { versionKey, QStringLiteral("17") } },
            QStringLiteral("org.example.other"), "Quillmot", "17", "dev", true, "QuillmotDev" },
        BuildCase { "BlankModeFollowsDevIdentifier", { { modeKey, QStringLiteral("  ") } }, QStringLiteral("dev"),
            "Quillmot", "0", "dev", true, "QuillmotDev" },
        BuildCase { "DevIdentifierWinsOverReleaseMode", { { modeKey, QStringLiteral("release") } },
            QStringLiteral("dev"), "Quillmot", "0", "release", true, "QuillmotDev" },
        BuildCase { "OtherModeKeptAsGiven", { { modeKey, QStringLiteral("Staging") } }, std::nullopt, "Quillmot", "0",
            "staging", false, "Quillmot" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppRuntimeMetadataTest, BuildLineListsEveryFact)
{
    fake->info = { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0") },
        { versionKey, QStringLiteral("88") }, { modeKey, QStringLiteral("release") },
        { QStringLiteral("QuillmotGitBranch"), QStringLiteral("main") },
        { QStringLiteral("QuillmotCommitHash"), QStringLiteral("0123abcd") } };
    EXPECT_EQ(AppRuntimeMetadata::logSummary(),
        QStringLiteral("version=1.4.0, buildNumber=88, buildMode=release, gitBranch=main, gitCommit=0123abcd, "
                       "developerContact=")
            + AppRuntimeMetadata::feedbackAddress());
}

TEST_F(AppRuntimeMetadataTest, EmptyBuildLineUsesFallbacks)
{
    // The fake's map is empty here, so version, branch and commit fall back to "local", but the
    // build number to "0" and the mode to "release".
    EXPECT_EQ(AppRuntimeMetadata::logSummary(),
        QStringLiteral("version=local, buildNumber=0, buildMode=release, gitBranch=local, gitCommit=local, "
                       "developerContact=")
            + AppRuntimeMetadata::feedbackAddress());
}

TEST_F(AppRuntimeMetadataTest, LaunchIdentityLine)
{
    // The fake gives no identifier at this point, and the line then names the release one.
    EXPECT_EQ(AppRuntimeMetadata::launchIdentitySummary(),
        QStringLiteral("Launch identity: appName=Quillmot, bundleID=") + AppRuntimeMetadata::releaseBundleIdentifier()
            + QStringLiteral(", bundlePath=/opt/quillmot, executablePath=/opt/quillmot/quillmot, "
                             "processPath=/usr/bin/quillmot, pid=4242"));

    // The fixture and the metadata class share this one object, so the changes show in the next
    // call. An empty argument list leaves no first argument to print, hence <missing> for
    // processPath.
    fake->executable.reset();
    fake->args.clear();
    fake->identifier = QStringLiteral("org.example.Custom");
    EXPECT_EQ(AppRuntimeMetadata::launchIdentitySummary(),
        QStringLiteral("Launch identity: appName=Quillmot, bundleID=org.example.Custom, bundlePath=/opt/quillmot, "
                       "executablePath=<missing>, processPath=<missing>, pid=4242"));
}

TEST_F(AppRuntimeMetadataTest, IdentifiersAreDistinctReverseDns)
{
    const QString release = AppRuntimeMetadata::releaseBundleIdentifier();
    const QString development = AppRuntimeMetadata::developmentBundleIdentifier();
    EXPECT_NE(release, development);
    // Two dots mean at least three labels, as in org.example.Custom.
    EXPECT_GE(release.count(QLatin1Char('.')), 2);
    EXPECT_GE(development.count(QLatin1Char('.')), 2);
}

TEST(AppRuntimeMetadataDefault, ReleaseBuildCarriesTheReleaseIdentifier)
{
    // The configured build mode decides the identifier the build carries, so the two never mix.
    const bool development = AppRuntimeMetadata::isDevelopmentBuild();
    EXPECT_EQ(AppRuntimeMetadata::bundleIdentifier(),
        development ? AppRuntimeMetadata::developmentBundleIdentifier()
                    : AppRuntimeMetadata::releaseBundleIdentifier());
    // Uses the running process's own id, which ties the line to the real provider.
    EXPECT_TRUE(AppRuntimeMetadata::launchIdentitySummary().contains(
        QStringLiteral(", pid=") + QString::number(QCoreApplication::applicationPid())));
}

TEST_F(AppRuntimeMetadataTest, FeedbackLinkEncodesSubjectAndBody)
{
    fake->info = { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0") },
        { versionKey, QStringLiteral("88") }, { QStringLiteral("QuillmotCommitHash"), QStringLiteral("0123abcd") } };
    const QUrl url = AppRuntimeMetadata::feedbackMailtoURL(
        QStringLiteral("Quillmot Feedback"), QStringLiteral("I'd like to share feedback."));
    const QString encoded = QString::fromLatin1(url.toEncoded());
    // Spaces must become %20, since a "+" in a mailto link is read as a plain plus sign. The
    // message sits between a greeting and a "---" footer of build facts, with line breaks as %0A.
    EXPECT_EQ(encoded,
        QStringLiteral("mailto:") + AppRuntimeMetadata::feedbackAddress()
            + QStringLiteral("?subject=Quillmot%20Feedback&body=Hi%20Quillmot%20team,%0A%0AI'd%20like%20to%20share"
                             "%20feedback.%0A%0A%0A---%0AApp:%20Quillmot%0AVersion:%201.4.0%0ABuild:%2088%0A"
                             "Commit:%200123abcd%0AOS:%20Debian%20GNU/Linux%2012%20(bookworm)"));
}

TEST_F(AppRuntimeMetadataTest, FeedbackLinkCarriesContextAndSurvivesSpecialCharacters)
{
    const QUrl url = AppRuntimeMetadata::feedbackMailtoURL(
        QStringLiteral("Bug & idea"), QStringLiteral("50% done?"), QStringLiteral("helper=\"Fix #1\" ü"));
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    // Characters allowed in a query stay as they are, so "&" and "=" inside a value are not escaped.
    const QString encoded = QString::fromLatin1(url.toEncoded());
    EXPECT_TRUE(encoded.contains(QStringLiteral("?subject=Bug%20&%20idea&body=Hi%20Quillmot%20team,")))
        << encoded.toStdString();
    // A bare "%" would read as the start of an escape and a bare "#" would begin the fragment and
    // cut the body short, so they become %25 and %23. The "ü" is escaped as its two UTF-8 bytes,
    // C3 BC. The context follows the message and comes before the footer.
    EXPECT_TRUE(
        encoded.contains(QStringLiteral("50%25%20done?%0A%0AContext:%20helper=%22Fix%20%231%22%20%C3%BC%0A%0A%0A---")))
        << encoded.toStdString();
}
