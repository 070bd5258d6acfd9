// The Settings window of the real binary on the test desktop: the tray menu's "Settings" row
// opens it at its fixed size, and once open it reports what it cost; a key typed into it is
// verified against the model server, stored, and used by the next helper run. Run inside the test
// desktop (scripts/with-test-desktop).
#include "e2e/support/ApplicationUnderTest.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform_e2e/DesktopSupport.h"
#include "platform_e2e/DockedTrayIcon.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// xdotool's answer (window ids, geometry).
QString xdotoolOutput(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString visibleWindowNamed(const QString &pattern)
{
    return xdotoolOutput(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern })
        .section(QLatin1Char('\n'), 0, 0);
}

QSize windowSize(const QString &window)
{
    const auto match = QRegularExpression(QStringLiteral(R"(Geometry: (\d+)x(\d+))"))
                           .match(xdotoolOutput({ QStringLiteral("getwindowgeometry"), window }));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// Where the key row's field and its check button are, in the window's 840 x 740.
const QPoint keyFieldInWindow(683, 116);
const QPoint checkButtonInWindow(788, 116);

class SettingsWindowE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(server.isListening());
    }
    void TearDown() override
    {
        if (HasFailure() && app)
            printLogTail(app->log(), 40);
        app.reset();
    }

    void launch(ApplicationUnderTest::Key key, const QString &launchTitle)
    {
        app = std::make_unique<ApplicationUnderTest>(home.documents(), QStringLiteral("autoPaste"), key);
        app->start(server.url());
        ASSERT_TRUE(app->waitUntilReady(20000, launchTitle));
    }

    // Opens Settings as a person does, from the tray icon's menu; the window's id, empty when it
    // did not show.
    QString openFromTray()
    {
        std::optional<QRect> icon;
        if (!waitUntil(
                [&] {
                    icon = dockedIconGeometry();
                    return icon && icon->x() >= 0 && icon->y() >= 0;
                },
                15000))
            return {};
        const QString rebuilt = QStringLiteral("perf: status menu rebuild end");
        const qsizetype before = app->log().count(rebuilt);
        const QPoint centre = icon->center();
        xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
            QStringLiteral("click"), QStringLiteral("3") });
        if (!waitUntil([&] { return app->log().count(rebuilt) > before; }, 5000))
            return {};
        QTest::qWait(300);
        // "Settings" is the row above the separator over "Quit Quillmot".
        xdotool({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return") });
        QString window;
        waitUntil(
            [&] {
                window = visibleWindowNamed(QStringLiteral("^Quillmot Settings$"));
                return !window.isEmpty();
            },
            10000);
        return window;
    }

    void clickInWindow(const QString &window, QPoint at)
    {
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") });
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

} // namespace

TEST_F(SettingsWindowE2ETest, TheTrayRowOpensSettingsAtItsSizeAndEscapeClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::sealed, QStringLiteral("Ready to Help")));
    EXPECT_TRUE(visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty()) << "made at launch";

    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty()) << "the tray row did not open Settings";
    EXPECT_EQ(windowSize(window), QSize(840, 740));
    // For a look at it after the run. The launch's status panel floats above ordinary windows
    // for its first seconds, and a grab of a window returns black where another one covers it.
    EXPECT_TRUE(waitUntil([&] { return app->log().contains(QStringLiteral("status dismiss reset")); }, 10000));
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("import"),
        { QStringLiteral("-window"), window, QStringLiteral(QUILLMOT_TEST_BINARY_DIR "/settings-window.png") });
    EXPECT_TRUE(waitUntil(
        [&] { return app->log().contains(QStringLiteral("perf: window shown name=Quillmot.SettingsWindow")); }, 5000));

    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty(); }, 5000))
        << "Escape did not close it";
}

// A person with no key yet types one into Settings, verifies it against the service and then runs
// a helper in another program with it: no key is put on disk by the test.
TEST_F(SettingsWindowE2ETest, AKeyTypedInSettingsIsVerifiedStoredTrimmedAndTheNextHelperRunUsesIt)
{
    ASSERT_NO_FATAL_FAILURE(launch(ApplicationUnderTest::Key::none, QStringLiteral("Setup required")));
    const QString window = openFromTray();
    ASSERT_FALSE(window.isEmpty()) << "the tray row did not open Settings";
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    QTest::qWait(300);

    // With no key stored the key field is open; the check button is right of it (OpenAI is the
    // first section, its key row the card's first row).
    clickInWindow(window, keyFieldInWindow);
    xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
        QStringLiteral("  sk-typed-e2e  ") });
    server.enqueue(QStringLiteral("/v1/models"), FakeReply::models());
    clickInWindow(window, checkButtonInWindow);
    ASSERT_TRUE(
        waitUntil([&] { return app->log().contains(QStringLiteral("settings: api key test verified")); }, 10000))
        << "the key was not verified";

    QList<RecordedRequest> checks;
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == QStringLiteral("/v1/models"))
            checks << request;
    }
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].header("Authorization"), QByteArray("Bearer sk-typed-e2e"));
    EXPECT_EQ(OpenAIAPIKeyStore(app->configFolder()).loadAPIKey(), QStringLiteral("sk-typed-e2e"))
        << "stored without the spaces around it";

    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty(); }, 5000));

    TargetApplication field({ QStringLiteral("helo world"), 0, 4, true, TargetApplication::Kind::gtkEntry });
    ASSERT_TRUE(field.waitUntilReady());
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("Hello")));
    const auto keys = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    EXPECT_TRUE(field.waitForText(QStringLiteral("Hello world"), 10000)) << field.text().toStdString();
    keys->waitForFinished(5000);
    QList<RecordedRequest> runs;
    for (const RecordedRequest &request : server.requests()) {
        if (request.path == QStringLiteral("/v1/responses"))
            runs << request;
    }
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].header("Authorization"), QByteArray("Bearer sk-typed-e2e"));
}
