// The Settings window of the real binary on the test desktop: the tray menu's "Settings" row
// opens it at its fixed size, and once open it reports what it cost. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/ApplicationUnderTest.h"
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

class SettingsWindowE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(server.isListening());
        app = std::make_unique<ApplicationUnderTest>(home.documents());
    }
    void TearDown() override
    {
        if (HasFailure() && app)
            printLogTail(app->log(), 30);
        app.reset();
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

} // namespace

TEST_F(SettingsWindowE2ETest, TheTrayRowOpensSettingsAtItsSizeAndEscapeClosesIt)
{
    app->start(server.url());
    ASSERT_TRUE(app->waitUntilReady());
    EXPECT_TRUE(visibleWindowNamed(QStringLiteral("^Quillmot Settings$")).isEmpty()) << "made at launch";

    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil(
        [&] {
            icon = dockedIconGeometry();
            return icon && icon->x() >= 0 && icon->y() >= 0;
        },
        15000));
    const QPoint centre = icon->center();
    xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
        QStringLiteral("click"), QStringLiteral("3") });
    ASSERT_TRUE(waitUntil([&] { return app->log().count(QStringLiteral("perf: status menu rebuild end")) >= 2; }, 5000))
        << "the menu did not open";
    QTest::qWait(300);
    // "Settings" is the row above the separator over "Quit Quillmot".
    xdotool({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return") });

    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            window = visibleWindowNamed(QStringLiteral("^Quillmot Settings$"));
            return !window.isEmpty();
        },
        10000));
    EXPECT_EQ(windowSize(window), QSize(840, 740));
    // For a look at it after the run.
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
