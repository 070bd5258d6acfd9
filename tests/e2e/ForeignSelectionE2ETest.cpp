// The real binary reading the selection of programs that keep their primary selection after the
// highlight is gone: Chromium and Firefox ESR on a page with an <input> and a <textarea>, Kate,
// and xterm. A word selected and the shortcut pressed is replaced by the answer whatever the
// release order; a highlight that is gone (End, Tab to another field, nothing selected in Kate)
// sends nothing and types nothing; the user's clipboard, held by another program, comes through
// a refused read byte for byte. Run inside the test desktop; a program that is not installed
// skips its checks.
#include "e2e/support/ApplicationUnderTest.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class ForeignSelectionE2ETest : public TempHomeTest, public ::testing::WithParamInterface<ForeignEditor::Kind> {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        app = std::make_unique<ApplicationUnderTest>(home.documents());
    }

    void TearDown() override
    {
        if (HasFailure() && app) {
            // How each selection was read, and the end of the log.
            const QStringList lines = log().split(QLatin1Char('\n'));
            const QStringList reads = lines.filter(QRegularExpression(QStringLiteral("[Ss]election|target probe")));
            std::cerr << "--- the application's selection reads ---\n"
                      << reads.join(QLatin1Char('\n')).toStdString() << "\n--- the application's log, last lines ---\n"
                      << lines.mid(std::max(0, int(lines.size()) - 30)).join(QLatin1Char('\n')).toStdString() << '\n';
        }
        app.reset();
    }

    QString log() const { return app->log(); }
    bool waitForLog(const QString &text, qsizetype from = 0, int timeoutMs = 15000)
    {
        return waitUntil([&] { return log().mid(from).contains(text); }, timeoutMs);
    }

    void launch()
    {
        app->start(server.url());
        ASSERT_TRUE(app->waitUntilReady());
    }

    int modelRequestCount() const
    {
        return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
            [](const RecordedRequest &request) { return request.path == QStringLiteral("/v1/responses"); }));
    }
    QByteArray lastModelRequest() const
    {
        QByteArray body;
        for (const RecordedRequest &request : server.requests()) {
            if (request.path == QStringLiteral("/v1/responses"))
                body = request.body;
        }
        return body;
    }

    // Presses the helper's shortcut and waits for the refusal; nothing reaches the model.
    void expectRefusal(ForeignEditor &editor, const QString &firstField, const QString &secondField)
    {
        const qsizetype from = log().size();
        const int requests = modelRequestCount();
        const auto press = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        EXPECT_TRUE(waitForLog(QStringLiteral("title=Select text first"), from));
        waitUntil([&] { return press->state() == QProcess::NotRunning; }, 5000);
        pump(1200); // a paste, had one started, would have landed by now
        EXPECT_EQ(modelRequestCount(), requests) << "nothing is sent";
        const auto now = editor.fields();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->first, firstField) << "nothing is typed";
        EXPECT_EQ(now->second, secondField) << "nothing is typed";
        pump(600);
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
};

TEST_P(ForeignSelectionE2ETest, ASelectedWordIsReplacedWhateverTheReleaseOrder)
{
    const ForeignEditor::Kind kind = GetParam();
    if (!installed(ForeignEditor::program(kind)))
        GTEST_SKIP() << ForeignEditor::program(kind).toStdString() << " is not installed";
    launch();
    ForeignEditor editor(kind, QStringLiteral("WORD tail"));
    ASSERT_TRUE(editor.waitUntilReady()) << editor.output().toStdString();
    int run = 0;
    for (const ReleaseOrder order :
        { ReleaseOrder::modifiersFirst, ReleaseOrder::letterFirst, ReleaseOrder::modifiersHeldAfterLetter }) {
        SCOPED_TRACE(toString(order).toStdString());
        const QString word = QStringLiteral("WORD%1").arg(++run);
        ASSERT_TRUE(editor.resetFirstField(word + QStringLiteral(" tail")));
        ASSERT_TRUE(editor.selectFirstCharacters(int(word.size())));
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("REPLACED")));
        const auto press = startXdotool(superShiftHArguments(order, QStringLiteral("g")));
        EXPECT_TRUE(editor.waitForFirstField(QStringLiteral("REPLACED tail"), 15000))
            << (editor.fields() ? editor.fields()->first.toStdString() : std::string("?"));
        ASSERT_EQ(modelRequestCount(), run);
        EXPECT_TRUE(lastModelRequest().contains(word.toUtf8()));
        EXPECT_FALSE(lastModelRequest().contains("tail")) << "exactly the word is sent";
        waitUntil([&] { return press->state() == QProcess::NotRunning; }, 5000);
        pump(800);
    }
}

TEST_P(ForeignSelectionE2ETest, AHighlightThatIsGoneSendsNothingAndLeavesTheClipboardAlone)
{
    const ForeignEditor::Kind kind = GetParam();
    if (!installed(ForeignEditor::program(kind)))
        GTEST_SKIP() << ForeignEditor::program(kind).toStdString() << " is not installed";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const auto owner = ClipboardOwner::qt(QStringLiteral("what the user copied"), png);
    ASSERT_TRUE(owner->waitUntilOwning());
    launch();
    ForeignEditor editor(kind, QStringLiteral("WORD tail"));
    ASSERT_TRUE(editor.waitUntilReady()) << editor.output().toStdString();

    // Selected, then the caret moved to the end: the highlight is gone, the primary selection not.
    ASSERT_TRUE(editor.selectFirstCharacters(4));
    ASSERT_TRUE(keys({ "key", "End" }));
    pump(200);
    ASSERT_EQ(xclipRead(QStringLiteral("primary"), QStringLiteral("UTF8_STRING")), QByteArray("WORD"))
        << "the application keeps its primary selection";
    {
        SCOPED_TRACE("End");
        expectRefusal(editor, QStringLiteral("WORD tail"), QString());
    }

    if (kind != ForeignEditor::Kind::kate) {
        SCOPED_TRACE("Tab to the empty text area");
        ASSERT_TRUE(editor.selectFirstCharacters(4));
        ASSERT_TRUE(keys({ "key", "Tab" }));
        pump(200);
        expectRefusal(editor, QStringLiteral("WORD tail"), QString());
    }
    EXPECT_EQ(
        xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray("what the user copied"));
    EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png")), png);
}

INSTANTIATE_TEST_SUITE_P(Applications, ForeignSelectionE2ETest,
    ::testing::Values(ForeignEditor::Kind::chromium, ForeignEditor::Kind::firefox, ForeignEditor::Kind::kate),
    [](const ::testing::TestParamInfo<ForeignEditor::Kind> &info) {
        switch (info.param) {
        case ForeignEditor::Kind::chromium:
            return std::string("Chromium");
        case ForeignEditor::Kind::firefox:
            return std::string("FirefoxESR");
        case ForeignEditor::Kind::kate:
            return std::string("Kate");
        }
        return std::string();
    });

// Kate copies the whole line when nothing is selected: that line is never taken for a selection.
TEST_F(ForeignSelectionE2ETest, KateWithNothingSelectedRefuses)
{
    if (!installed(QStringLiteral("kate")))
        GTEST_SKIP() << "kate is not installed";
    launch();
    ForeignEditor editor(ForeignEditor::Kind::kate, QStringLiteral("alpha beta gamma"));
    ASSERT_TRUE(editor.waitUntilReady()) << editor.output().toStdString();
    ASSERT_TRUE(keys({ "key", "ctrl+Home", "End" }));
    expectRefusal(editor, QStringLiteral("alpha beta gamma"), QString());
}

// Every start of a browser builds its accessibility tree anew while the user already works in it;
// a visible selection is read each time. QUILLMOT_FIREFOX_RUNS sets how many fresh starts.
TEST_F(ForeignSelectionE2ETest, AFreshlyStartedFirefoxGivesUpItsSelectionEveryTime)
{
    if (!installed(QStringLiteral("firefox-esr")))
        GTEST_SKIP() << "firefox-esr is not installed";
    const int runs = qEnvironmentVariableIsSet("QUILLMOT_FIREFOX_RUNS")
        ? qEnvironmentVariableIntValue("QUILLMOT_FIREFOX_RUNS")
        : 3;
    launch();
    int replaced = 0;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(run);
        ForeignEditor editor(ForeignEditor::Kind::firefox, QStringLiteral("WORD tail"));
        ASSERT_TRUE(editor.waitUntilReady()) << editor.output().toStdString();
        ASSERT_TRUE(editor.selectFirstCharacters(4));
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("REPLACED")));
        const auto press = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        if (editor.waitForFirstField(QStringLiteral("REPLACED tail"), 15000))
            ++replaced;
        waitUntil([&] { return press->state() == QProcess::NotRunning; }, 5000);
        pump(800);
    }
    std::printf("fresh Firefox starts: the word replaced %d times of %d\n", replaced, runs);
    EXPECT_EQ(replaced, runs);
}

// A terminal has no other way to tell its selection than the primary one; what it is pasted never
// carries a control character that would act on the program in it.
TEST_F(ForeignSelectionE2ETest, AnAnswerPastedIntoXtermCarriesNoControlCharacters)
{
    launch();
    XtermTarget terminal;
    ASSERT_TRUE(terminal.waitUntilReady());
    ASSERT_TRUE(terminal.selectHello());
    server.enqueue(QStringLiteral("/v1/responses"),
        FakeReply::responsesText(QStringLiteral("safe\u0003 text\u001a end\u0007\u202e")));
    const auto press = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
    EXPECT_TRUE(terminal.waitForReceived("safe text end", 10000)) << terminal.received().toStdString();
    pump(500);
    EXPECT_FALSE(terminal.received().contains("<SIGINT>"));
    EXPECT_FALSE(terminal.received().contains('\x1a'));
    EXPECT_FALSE(terminal.received().contains('\x07'));
    waitUntil([&] { return press->state() == QProcess::NotRunning; }, 5000);
}

} // namespace
