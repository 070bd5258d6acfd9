// Software updates: versions, the best valid build, the feed over HTTP, the update state in the
// tray menu, and the failure alert.
#include "app/ControllerFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// The title and the link are derived from the two arguments, so items that differ in display
// version or build never compare alike by accident, and an opened link tells which build was
// chosen. item("1.5", "151") has the title "Quillmot 1.5" and a link ending in /151.
UpdateItem item(const QString &display, const QString &build)
{
    return UpdateItem { QStringLiteral("Quillmot ") + display, display, build,
        QUrl(QStringLiteral("https://quillmot.org/download/") + build) };
}

// Matches the main text exactly; the window title and the informative text play no part. Hidden
// boxes are left out because a closed box can still be among the top-level widgets. Each call
// scans afresh, so it can be polled from waitUntil().
QList<QMessageBox *> visibleBoxes(const QString &text)
{
    QList<QMessageBox *> result;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text() == text)
            result << box;
    }
    return result;
}

void closeAllBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // close() returns false when the widget ignores the close event, which a QMessageBox does
        // if it has no button to stand for Escape. Such a box would stay visible and be counted by
        // the next test.
        if (qobject_cast<QMessageBox *>(widget))
            EXPECT_TRUE(widget->close()) << widget->windowTitle().toStdString() << " refuses to close";
    }
    QCoreApplication::processEvents();
}

class UpdatesTest : public ControllerFixture {
protected:
    // Runs before the base fixture's destructor, so the boxes go while the fixture's members still
    // exist. They belong to the application and not to the fixture, and would otherwise upset
    // later tests that expect an exact number of boxes.
    ~UpdatesTest() override { closeAllBoxes(); }

    // Looks for the text anywhere in the log so far, so a line written before the call satisfies
    // it at once. To wait for a second occurrence of the same line, another condition is needed.
    bool waitForLog(const QString &text) const
    {
        return waitUntil([&] { return log().contains(text); }, 5000);
    }
};

} // namespace

TEST(UpdateVersionTest, ComparesNumericallyPartByPart)
{
    struct Case {
        const char *a;
        const char *b;
        std::strong_ordering expected;
    };
    // Missing parts count as zero, so "1.2" equals "1.2.0". A part is worth its leading digits, or
    // zero if it has none: "12b" is 12 and "rc1" is 0. Empty parts are dropped, as "1..3" would
    // otherwise read 1, 0, 3 and be less than "1.3". The number with twenty digits does not fit in
    // a qint64 and counts as zero.
    const Case cases[] = {
        { "1.2", "1.2.0", std::strong_ordering::equal },
        { "1.10", "1.9", std::strong_ordering::greater },
        { "2.0-beta", "2.0", std::strong_ordering::equal },
        { "12b", "12", std::strong_ordering::equal },
        { "rc1", "0", std::strong_ordering::equal },
        { "1..3", "1.3", std::strong_ordering::equal },
        { "1.4", "1.5", std::strong_ordering::less },
        { "99999999999999999999", "0", std::strong_ordering::equal },
        { "", "0.0", std::strong_ordering::equal },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(AppDelegate::compareVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
    }
    EXPECT_EQ(AppDelegate::numericVersionComponents(QStringLiteral("1.12b.rc1")), (QList<qint64> { 1, 12, 0 }));
}

TEST(UpdateVersionTest, BestValidUpdateKeepsNewerBuildsAndTheFirstOfEqualOnes)
{
    // Compared with the running 1.4 (140). The first row has a newer build but an older display
    // version, the second the reverse: a newer display version with the same build. Rows three and
    // four tie, since 1.5 equals 1.5.0 and the builds match, and the earlier one is kept. Build
    // 999 would win if a missing display version were let through.
    const QList<UpdateItem> feed = { item(QStringLiteral("1.3"), QStringLiteral("150")), // older display
        item(QStringLiteral("1.5"), QStringLiteral("140")), // build not newer
        item(QStringLiteral("1.5"), QStringLiteral("151")), // chosen
        item(QStringLiteral("1.5.0"), QStringLiteral("151")), // equal build
        item(QString(), QStringLiteral("999")), // no display version
        item(QStringLiteral("1.6"), QStringLiteral("  ")) }; // no build version
    const auto best = AppDelegate::bestValidUpdate(feed, QStringLiteral("1.4"), QStringLiteral("140"));
    ASSERT_TRUE(best);
    EXPECT_EQ(*best, feed.at(2));
    EXPECT_FALSE(AppDelegate::bestValidUpdate(feed.mid(0, 2), QStringLiteral("1.4"), QStringLiteral("140")));
    // Builds are compared part by part as numbers: 1.10 beats 1.9 although it sorts first as text.
    EXPECT_EQ(*AppDelegate::bestValidUpdate({ item(QStringLiteral("1.5"), QStringLiteral("1.9")),
                                                item(QStringLiteral("1.5"), QStringLiteral("1.10")) },
                  QStringLiteral("1.4"), QStringLiteral("1")),
        item(QStringLiteral("1.5"), QStringLiteral("1.10")));

    // The display version is used if anything is left after trimming, then the trimmed build, and
    // a fixed phrase when both are blank.
    EXPECT_EQ(AppDelegate::updateDisplayVersion(UpdateItem { {}, QStringLiteral(" 1.5 "), QStringLiteral("151"), {} }),
        QStringLiteral("1.5"));
    EXPECT_EQ(AppDelegate::updateDisplayVersion(UpdateItem { {}, QStringLiteral(" "), QStringLiteral(" 151"), {} }),
        QStringLiteral("151"));
    EXPECT_EQ(AppDelegate::updateDisplayVersion(UpdateItem {}), QStringLiteral("new version"));
}

TEST(UpdateFeedTest, ReadsItemsByLocalNameAndRefusesBrokenXml)
{
    const QList<UpdateItem> items = parseUpdateFeed(feedDocument({ { QStringLiteral("1.5"), QStringLiteral("151") } }));
    ASSERT_EQ(items.size(), 1);
    // The whole item is compared, so feedDocument() has to write the same title and link that
    // item() builds.
    EXPECT_EQ(items.first(), item(QStringLiteral("1.5"), QStringLiteral("151")));
    try {
        // The title element is still open when the channel is closed, so the XML is not well
        // formed. An exception is required here; an empty list would look like a feed without
        // updates.
        parseUpdateFeed("<rss><channel><item><title>x</channel>");
        FAIL() << "expected UpdaterError";
    } catch (const UpdaterError &error) {
        EXPECT_EQ(error.code(), UpdaterError::feedUnreadable);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The update feed could not be read: ")));
    }
}

TEST(UpdateAlertRuleTest, OnlyTheUpdatersOwnFailuresInTheGivenCodes)
{
    struct Case {
        qint64 code;
        bool afterFinding;
        bool alert;
    };
    // Both the code and afterFinding decide: 2001 raises an alert only once an update was found,
    // while 1000 does so without one. The last code is larger than 32 bits can hold, which is why
    // the field is a qint64.
    const Case cases[] = { { 1000, false, true }, { 1001, true, false }, { 4007, true, false }, { 4008, true, false },
        { 2001, true, true }, { 2001, false, false }, { 4012, true, true }, { 4013, true, false },
        { 1999, true, false }, { 5000000000LL, true, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(
            AppDelegate::shouldPresentUpdateFailureAlert(UpdaterError(c.code, QStringLiteral("x")), c.afterFinding),
            c.alert);
    }
    // afterFinding is true, so it is the kind of error alone that rules the alert out.
    EXPECT_FALSE(AppDelegate::shouldPresentUpdateFailureAlert(Error(QStringLiteral("other domain")), true));
}

// The running build as a development build.
class DevelopmentBuild final : public RuntimeInfoProvider {
public:
    // Only the build mode is replaced. Every other key goes to the default provider, so the values
    // read through it stay those of the running program.
    QVariant infoValue(const QString &key) const override
    {
        if (key == QLatin1String("QuillmotBuildMode"))
            return QStringLiteral("dev");
        return base->infoValue(key);
    }
    std::optional<QString> bundleIdentifier() const override { return base->bundleIdentifier(); }
    QString bundlePath() const override { return base->bundlePath(); }
    std::optional<QString> executablePath() const override { return base->executablePath(); }
    QStringList arguments() const override { return base->arguments(); }
    qint64 processIdentifier() const override { return base->processIdentifier(); }
    QString operatingSystemVersion() const override { return base->operatingSystemVersion(); }

private:
    // Taken from defaultProvider() and not from whichever provider is installed, so that
    // forwarding cannot lead back to this object once it has been installed itself.
    std::shared_ptr<RuntimeInfoProvider> base = AppRuntimeMetadata::defaultProvider();
};

TEST_F(UpdatesTest, TheFeedComesFromTheChannelUnlessTheEnvironmentNamesOne)
{
    // A value of blanks counts as no value, so the production channel's own feed is used.
    qputenv("QUILLMOT_UPDATE_FEED_URL", "   ");
    EXPECT_FALSE(AppDelegate::overrideUpdateFeedURL());
    make().configureUpdateController();
    EXPECT_EQ(delegate->buildChannel, BuildChannel::production);
    EXPECT_EQ(delegate->feedURLString(), QStringLiteral("https://quillmot.org/files/quillmot-appcast.xml"));

    // The blanks and the newline around the address are trimmed before it is used.
    qputenv("QUILLMOT_UPDATE_FEED_URL", " http://127.0.0.1:9/feed.xml \n");
    make().configureUpdateController();
    EXPECT_EQ(delegate->feedURLString(), QStringLiteral("http://127.0.0.1:9/feed.xml"));
}

TEST_F(UpdatesTest, ADevelopmentBuildHasNoFeedOfItsOwn)
{
    // Installed before launch(), which works out the channel from it, and cleared straight
    // afterwards because the provider is set for the whole process. The checks below still see the
    // development channel, as the delegate keeps what it found at launch.
    AppRuntimeMetadata::setProvider(std::make_shared<DevelopmentBuild>());
    // An address in the environment takes precedence over the channel, so it has to be gone for
    // the channel's lack of a feed to show.
    qunsetenv("QUILLMOT_UPDATE_FEED_URL");
    launch();
    AppRuntimeMetadata::setProvider(nullptr);
    EXPECT_EQ(delegate->buildChannel, BuildChannel::development);
    EXPECT_FALSE(delegate->feedURLString());
    // The file is read directly below, so the lines logged during launch must have been written
    // out first.
    DebugLogger::flush();
    const QString text
        = QString::fromUtf8(readFile(home.documents() + QStringLiteral("/QuillmotDev/logs/quillmot.log")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Autoupdater feed disabled for build channel: Build Channel: Developer\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Autoupdater will not schedule automatic update checks\n")));
    EXPECT_EQ(feedServer.requestCount(), 0);

    // Asked for by the user, it says that there is nothing to check.
    delegate->checkForUpdates();
    EXPECT_TRUE(waitUntil([] { return visibleBoxes(QStringLiteral("Update failed")).size() == 1; }));
    EXPECT_TRUE(visibleBoxes(QStringLiteral("Update failed"))
                    .first()
                    ->informativeText()
                    .endsWith(QStringLiteral("Error: No update feed is configured for this build.")));
}

TEST_F(UpdatesTest, ALaunchCheckThatFindsABuildShowsItInTheMenu)
{
    const QString current = AppRuntimeMetadata::shortVersion();
    const int build = AppRuntimeMetadata::buildNumber().toInt();
    // With a running build of 140 the feed holds 141, 190 and 142. 190 is refused for its older
    // display version, and of the two valid ones 142 wins although 141 comes first.
    serveFeed({ { current, QString::number(build + 1) },
        { QStringLiteral("0.0.1"), QString::number(build + 50) }, // older display version
        { current + QStringLiteral(".1"), QString::number(build + 2) } });
    launch();
    ASSERT_TRUE(
        waitForLog(QStringLiteral("Autoupdater update available: version=") + current + QStringLiteral(".1\n")));
    EXPECT_EQ(delegate->shell.appUpdateState, AppUpdateState::available(current + QStringLiteral(".1")));
    // Stops the test here if there are too few rows, as at(0) and at(1) below need both.
    ASSERT_GE(tray.titles().size(), 2);
    EXPECT_EQ(tray.titles().at(0), QStringLiteral("Update ") + current + QStringLiteral(".1 available"));
    EXPECT_EQ(tray.titles().at(1), QStringLiteral("Install Update"));
    EXPECT_EQ(tray.tip, QStringLiteral("Quillmot update ") + current + QStringLiteral(".1 available"));
    EXPECT_EQ(delegate->shell.mainMenuUpdateItem->title, QStringLiteral("Install Update"));
    // 86400 seconds are 24 hours.
    EXPECT_TRUE(log().contains(QStringLiteral("Autoupdater scheduled next update check: delaySeconds=86400")));
    EXPECT_EQ(feedServer.requests().first().path, QStringLiteral("/feed.xml"));

    // "Install Update" checks again and offers the build; installing opens its download page.
    delegate->checkForUpdates();
    ASSERT_TRUE(
        waitUntil([] { return !visibleBoxes(QStringLiteral("A new version of Quillmot is available!")).isEmpty(); }));
    QMessageBox *offer = visibleBoxes(QStringLiteral("A new version of Quillmot is available!")).first();
    EXPECT_EQ(offer->windowModality(), Qt::NonModal);
    for (QAbstractButton *button : offer->buttons()) {
        if (button->text() == QLatin1String("Install Update"))
            button->click();
    }
    // Nothing is waited for after the click, so the page has to be opened within click() itself.
    // The build in the link shows that the third item of the feed was offered.
    EXPECT_EQ(openedURLs,
        QList<QUrl> { QUrl(QStringLiteral("https://quillmot.org/download/") + QString::number(build + 2)) });
}

TEST_F(UpdatesTest, NothingNewerMeansNoUpdateAndAUserCheckSaysSo)
{
    const QString current = AppRuntimeMetadata::shortVersion();
    // The same version and the same build as the running program: the build is not newer, so there
    // is nothing to offer.
    serveFeed({ { current, AppRuntimeMetadata::buildNumber() } });
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("Autoupdater did not find an update")));
    EXPECT_TRUE(delegate->shell.appUpdateState.isNone());
    EXPECT_EQ(tray.titles().first(), QStringLiteral("QUILLMOT"));
    EXPECT_EQ(delegate->shell.mainMenuUpdateItem->title, QStringLiteral("Check for Updates..."));

    delegate->checkForUpdates();
    // Checked before waiting for the feed's answer: the policy has to be regular by the time
    // checkForUpdates() returns, not only when the box appears.
    EXPECT_EQ(activation.current, ActivationPolicy::regular);
    EXPECT_TRUE(waitUntil([] { return !visibleBoxes(QStringLiteral("You're up to date!")).isEmpty(); }));
}

TEST_F(UpdatesTest, AutomaticChecksTurnedOffInTheDefaultsLeaveOnlyTheChecksTheUserAsksFor)
{
    const QString current = AppRuntimeMetadata::shortVersion();
    serveFeed({ { current, AppRuntimeMetadata::buildNumber() } });
    // As a person writes it into defaults.conf by hand.
    defaults.setString(Updater::automaticChecksKey(), QStringLiteral("false"));
    // The setting has to be stored before the launch, which decides whether to request the
    // background check.
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("Autoupdater updater initialized")));
    EXPECT_EQ(feedServer.requestCount(), 0);
    EXPECT_FALSE(log().contains(QStringLiteral("startup background update check requested")));

    delegate->checkForUpdates();
    EXPECT_TRUE(waitUntil([] { return !visibleBoxes(QStringLiteral("You're up to date!")).isEmpty(); }));
    // Exactly one request, the user's own, also proves that the launch sent none late.
    EXPECT_EQ(feedServer.requestCount(), 1);
    EXPECT_TRUE(waitForLog(QStringLiteral("Autoupdater will not schedule automatic update checks")));
    EXPECT_FALSE(log().contains(QStringLiteral("Autoupdater scheduled next update check")));
}

TEST_F(UpdatesTest, SkippingTheOfferedBuildReturnsToNoUpdate)
{
    // The display version equals the running one. That is enough as long as the build is higher.
    serveFeed(
        { { AppRuntimeMetadata::shortVersion(), QString::number(AppRuntimeMetadata::buildNumber().toInt() + 1) } });
    launch();
    ASSERT_TRUE(waitForLog(QStringLiteral("Autoupdater update available")));
    // Counted after the update was announced, so that a higher count below comes from the skipping
    // and not from the launch.
    const int builds = tray.menuBuilds;
    delegate->updateController().handleUserChoice(UpdateChoice::skip, *delegate->updateController().offeredItem());
    EXPECT_TRUE(delegate->shell.appUpdateState.isNone());
    EXPECT_GT(tray.menuBuilds, builds);
    EXPECT_TRUE(log().contains(QStringLiteral("Autoupdater update skipped by user: version=")));
}

TEST_F(UpdatesTest, AFailedCheckTheUserAskedForIsShownOnceWithinFiveSeconds)
{
    feedServer.setDefaultReply(QStringLiteral("/feed.xml"), FakeReply::httpError(404));
    launch();
    // A quiet check that fails with no update known shows nothing.
    ASSERT_TRUE(
        waitForLog(QStringLiteral("Autoupdater update cycle aborted: The update feed could not be downloaded")));
    // Gives an alert that is already queued the chance to appear before its absence is checked.
    processEvents();
    EXPECT_TRUE(visibleBoxes(QStringLiteral("Update failed")).isEmpty());

    delegate->checkForUpdates();
    ASSERT_TRUE(waitUntil([] { return visibleBoxes(QStringLiteral("Update failed")).size() == 1; }));
    QMessageBox *alert = visibleBoxes(QStringLiteral("Update failed")).first();
    EXPECT_TRUE(alert->informativeText().startsWith(
        QStringLiteral("Quillmot couldn't finish installing update.\n\nYou can download the latest version manually "
                       "from https://quillmot.org.\n\nError: The update feed could not be downloaded: ")));
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);

    // The alert's interval is measured on the fixture's clock, so the test moves it by hand and
    // does not wait for real seconds.
    clock.advance(4s);
    delegate->checkForUpdates();
    // The launch made the first request and the user the second. A third shows that the check
    // itself still runs within the five seconds; only its alert is held back.
    ASSERT_TRUE(waitUntil([&] { return feedServer.requestCount() == 3; }));
    // The condition is never met, so this simply lets 200 ms pass in which a second alert could
    // show up.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(visibleBoxes(QStringLiteral("Update failed")).size(), 1);

    // Now 4 + 1 = 5 seconds after the first alert, and exactly five is enough. The alert held back
    // at four seconds must not restart the interval, or this one would be held back too. The first
    // box was never closed, hence two.
    clock.advance(1s);
    delegate->checkForUpdates();
    EXPECT_TRUE(waitUntil([] { return visibleBoxes(QStringLiteral("Update failed")).size() == 2; }));
}

TEST_F(UpdatesTest, ADownloadPageThatCannotBeOpenedIsReported)
{
    browserAvailable = false;
    make();
    const UpdateItem offered = item(QStringLiteral("9.0"), QStringLiteral("900"));
    // The choice is handed over directly, so neither a launch nor a feed is needed to reach the
    // opening of the page.
    delegate->updateController().handleUserChoice(UpdateChoice::install, offered);
    // The update stays available after the failure, so the menu can go on offering it.
    EXPECT_EQ(delegate->shell.appUpdateState, AppUpdateState::available(QStringLiteral("9.0")));
    EXPECT_TRUE(waitUntil([] { return visibleBoxes(QStringLiteral("Update failed")).size() == 1; }));
    const QMessageBox *alert = visibleBoxes(QStringLiteral("Update failed")).first();
    // With an item at hand the message names its version; the failed check above, which had none,
    // says only "installing update."
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("Quillmot couldn't finish installing update 9.0.")));
}

TEST(UpdateWindowTest, RecognisesUpdateWindowsByTitleOrClass)
{
    // Either the title or the class name suffices. The title is trimmed before it is compared.
    EXPECT_TRUE(AppDelegate::isUpdateWindow(QStringLiteral(" Software Update "), QStringLiteral("QWidget")));
    EXPECT_FALSE(AppDelegate::isUpdateWindow(QStringLiteral("Settings"), QStringLiteral("QWidget")));
    EXPECT_TRUE(AppDelegate::isUpdateWindow(QStringLiteral("Release notes"), QStringLiteral("UpdaterWindow")));
    // The updater's name has to stand at the start of the class name or right after "::" or ".".
    // In "MyUpdaterWindow" it is only the tail of a longer word, so that class is not recognised.
    EXPECT_TRUE(AppDelegate::isUpdateWindow(QStringLiteral("x"), QStringLiteral("quillmot::UpdaterAlert")));
    EXPECT_TRUE(AppDelegate::isUpdateWindow(QStringLiteral("x"), QStringLiteral("Module.UpdaterWindowController")));
    EXPECT_FALSE(AppDelegate::isUpdateWindow(QStringLiteral("x"), QStringLiteral("MyUpdaterWindow")));
}
