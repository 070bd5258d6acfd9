// Links that leave the real binary on the test desktop: a result window's "Continue in ChatGPT"
// hands the answer to the chat page through the desktop's URL opener (a stand-in first on the
// application's PATH that writes down what it is given), a desktop without any opener ends in
// "Continue failed" with the result shown again, as does an opener that refuses the link, and the
// tray menu's "Feedback" row gives the opener a mail link (with no opener, it says that no mail
// application opened). The result window is a separate viewer process; its button is found on the
// accessibility bus under that process.
// Run inside the test desktop (scripts/with-test-desktop).
#include "core/AppRuntimeMetadata.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/UrlOpenerStandIn.h"
#include "e2e/support/WindowE2ETest.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The window whose texts a failure prints besides the result window's: the statuses show there.
const QString handoffE2EStatusTitle = QStringLiteral("Quillmot status");
const QString handoffE2EButton = QStringLiteral("Continue in ChatGPT");
// "Feedback" is the third row from the bottom: Quit, Settings, then it.
constexpr int handoffE2EFeedbackRow = 3;
const QString handoffE2EAnswer = QStringLiteral("The answer\n\nIt reads better now.");

QString handoffE2EQuery(const QUrl &url, const QString &item)
{
    return QUrlQuery(url).queryItemValue(item, QUrl::FullyDecoded);
}

class ChatHandoffE2ETest : public WindowE2ETest {
protected:
    ChatHandoffE2ETest()
        : WindowE2ETest(handoffE2EStatusTitle)
    {
    }

    void SetUp() override
    {
        WindowE2ETest::SetUp();
        if (setUpStopped())
            return;
        writeFile(app->configFolder() + QStringLiteral("/helpers/fix.md"),
            ApplicationUnderTest::helperFile(QStringLiteral("popupWindow")));
    }

    void TearDown() override
    {
        if (HasFailure() && app && !m_resultTitle.isEmpty() && m_viewerPid > 0) {
            std::fprintf(stderr, "--- the accessible texts of the result window ---\n%s\n",
                qPrintable(accessibleTexts(m_viewerPid, m_resultTitle).join(QStringLiteral(" | "))));
        }
        WindowE2ETest::TearDown();
    }

    // Starts the application with these variables changed in its environment only (an empty
    // value removes one). The result window's page is on the accessibility bus as the viewer
    // starts it: a screen reader, and this test, find its buttons there.
    void launch(QList<std::pair<QByteArray, QByteArray>> environment = {})
    {
        // Whatever the desktop running the tests says, the viewer decides.
        environment.append(std::pair(QByteArray("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), QByteArray()));
        QList<std::pair<QByteArray, std::optional<QByteArray>>> saved;
        for (const auto &[name, value] : environment) {
            std::optional<QByteArray> before;
            if (qEnvironmentVariableIsSet(name.constData()))
                before = qgetenv(name.constData());
            saved.append(std::pair(name, before));
            if (value.isEmpty())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
        app->start(server.url());
        for (const auto &[name, value] : saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
        ASSERT_TRUE(app->waitUntilReady());
    }

    // A desktop with no URL opener at all: none on the application's PATH, no BROWSER. The
    // test's own tools still find theirs.
    void launchWithoutAnyOpener()
    {
        ASSERT_TRUE(m_nothingToRun.isValid());
        launch({ { "PATH", m_nothingToRun.path().toUtf8() }, { "BROWSER", {} }, { "DEFAULT_BROWSER", {} } });
    }

    // Fix runs on the field's selected "teh", answers `answer`, and the answer opens in a result
    // window, which shows its button on the accessibility bus. Returns the new result file's path.
    QString runFixIntoResultWindow(const QString &answer = handoffE2EAnswer)
    {
        openField(QStringLiteral("teh"));
        if (HasFatalFailure())
            return {};
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(answer));
        const auto shortcut = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        QString file;
        EXPECT_TRUE(waitUntil(
            [&] {
                // Newest first.
                for (const QJsonValue &value : storedHistory(app->configFolder())) {
                    const QJsonObject entry = value.toObject();
                    const QString path = entry.value(QStringLiteral("outputFilePath")).toString();
                    if (entry.value(QStringLiteral("pipelineState")).toString() == QStringLiteral("completed")
                        && !path.isEmpty() && !m_resultFiles.contains(path)) {
                        file = path;
                        return true;
                    }
                }
                return false;
            },
            15000))
            << "no new completed run with a result file in the Activity Log";
        shortcut->waitForFinished(5000);
        if (file.isEmpty())
            return {};
        m_resultFiles << file;
        m_resultTitle = QStringLiteral("Quillmot Result - ") + QFileInfo(file).completeBaseName();
        waitForResultWindow();
        return file;
    }

    // Until a result window of the run shows with its button on the bus; remembers its process.
    void waitForResultWindow()
    {
        QString window;
        ASSERT_TRUE(waitUntil(
            [&] {
                window = visibleWindowTitled(m_resultTitle);
                return !window.isEmpty();
            },
            30000))
            << "no \"" << m_resultTitle.toStdString() << "\" window";
        m_viewerPid = xdotoolOutput({ QStringLiteral("getwindowpid"), window }).toLongLong();
        ASSERT_GT(m_viewerPid, 0) << "the result window names no process";
        ASSERT_TRUE(waitUntil(
            [&] { return accessibleElementCentre(m_viewerPid, m_resultTitle, handoffE2EButton).has_value(); }, 15000))
            << "no \"" << handoffE2EButton.toStdString() << "\" on the accessibility bus: "
            << accessibleTexts(m_viewerPid, m_resultTitle).join(QStringLiteral(" | ")).toStdString();
    }

    // A click on the button once it stays put: the window grows to its page's height after it
    // shows, and the button with it.
    void clickContinue()
    {
        std::optional<QPoint> at;
        std::optional<QPoint> previous;
        ASSERT_TRUE(waitUntil(
            [&] {
                previous = at;
                pump(200);
                at = accessibleElementCentre(m_viewerPid, m_resultTitle, handoffE2EButton);
                return at.has_value() && at == previous
                    && windowGeometry(visibleWindowTitled(m_resultTitle)).contains(*at);
            },
            10000))
            << "the \"" << handoffE2EButton.toStdString() << "\" button did not settle";
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
            QStringLiteral("click"), QStringLiteral("1") }));
    }

    // The Activity Log's entries of the hand-off's failures.
    qsizetype continueFailedEntries() const
    {
        qsizetype count = 0;
        for (const QJsonValue &value : storedHistory(app->configFolder())) {
            const QJsonObject entry = value.toObject();
            count += entry.value(QStringLiteral("helperName")).toString() == QStringLiteral("System Error")
                && entry.value(QStringLiteral("inputText")).toString() == QStringLiteral("Continue failed");
        }
        return count;
    }

    // Runs Fix into a result window and presses "Continue in ChatGPT" on a desktop whose opener
    // cannot take the link: "Continue failed" with an Activity Log entry, no shorter link tried,
    // and the result back in a window of its own with its text as it was.
    void handOffFailsAndTheResultComesBack()
    {
        const QString file = runFixIntoResultWindow();
        if (HasFatalFailure() || file.isEmpty())
            return;
        const QByteArray before = readFile(file);
        const QString firstWindow = visibleWindowTitled(m_resultTitle);

        clickContinue();
        ASSERT_TRUE(app->waitForLog(
            QStringLiteral("error status: Continue failed: Could not open ChatGPT. The result popup will reopen.")));
        EXPECT_EQ(logCount(QStringLiteral("chat hand-off: Context sent linkChars=")), 1);
        EXPECT_EQ(logCount(QStringLiteral("opened=false")), 1);
        // A link that fits but cannot be opened is no reason to try shorter ones.
        EXPECT_EQ(requestsTo(QStringLiteral("/v1/responses")).size(), 1);
        EXPECT_TRUE(waitUntil([&] { return continueFailedEntries() == 1; }, 5000)) << "no Activity Log entry";

        ASSERT_TRUE(waitUntil(
            [&] {
                const QString window = visibleWindowTitled(m_resultTitle);
                return !window.isEmpty() && window != firstWindow;
            },
            30000))
            << "the result window did not come back";
        waitForResultWindow();
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(waitUntil(
            [&] {
                const QString shown = accessibleTexts(m_viewerPid, m_resultTitle).join(QLatin1Char('\n'));
                return shown.contains(QStringLiteral("The answer"))
                    && shown.contains(QStringLiteral("It reads better now."));
            },
            10000))
            << accessibleTexts(m_viewerPid, m_resultTitle).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(readFile(file), before);
    }

    QTemporaryDir m_nothingToRun;
    QStringList m_resultFiles;
    QString m_resultTitle;
    qint64 m_viewerPid = 0;
};

} // namespace

// The result goes to the chat page through the desktop's opener and nothing else: one link per
// click, the prompt in "q", no model request for it, and the status says which prompt went. A
// short answer goes whole with the request it answered; one too long for a link stays behind and
// only the request goes. The viewer steps aside for the page; the result file is untouched.
TEST_F(ChatHandoffE2ETest, ContinueInChatGPTOpensThePromptThroughTheDesktopOpener)
{
    struct Case {
        const char *name;
        QString answer;
        QString detail;
        bool answerSent;
    };
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("Line %1 of an answer too long for a link.").arg(i);
    const QString longAnswer = lines.join(QLatin1Char('\n'));
    const QList<Case> cases {
        { "a short answer goes whole", handoffE2EAnswer, QStringLiteral("Context sent"), true },
        { "a long answer leaves the request", longAnswer, QStringLiteral("Original request sent"), false },
    };

    UrlOpenerStandIn opener(*app);
    launch();
    if (HasFatalFailure())
        return;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString file = runFixIntoResultWindow(c.answer);
        if (HasFatalFailure() || file.isEmpty())
            return;
        const QByteArray before = readFile(file);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_EQ(opener.links().size(), i) << "a link opened before the click";

        clickContinue();
        ASSERT_TRUE(waitUntil([&] { return opener.links().size() > i; }, 10000)) << "the opener was given no link";
        // The status panel's texts are not on the bus; the log says what it was given. Anything
        // more for the opener would have come before the status.
        ASSERT_TRUE(waitUntil(
            [&] {
                return logCount(QStringLiteral("terminal status begin phase=success title=ChatGPT opened")) == i + 1;
            },
            10000));
        EXPECT_EQ(logCount(QStringLiteral("chat hand-off: ") + c.detail + QStringLiteral(" linkChars=")), 1);
        const QList<QUrl> links = opener.links();
        ASSERT_EQ(links.size(), i + 1);
        const QUrl link = links.last();
        EXPECT_EQ(link.scheme(), QStringLiteral("https"));
        EXPECT_EQ(link.host(), QStringLiteral("chatgpt.com"));
        EXPECT_LE(link.toEncoded().size(), MarkdownResultRenderer::maximumContinuationURLLength);
        const QString prompt = handoffE2EQuery(link, QStringLiteral("q"));
        const QString markdown = QString::fromUtf8(before);
        EXPECT_EQ(prompt,
            c.answerSent ? MarkdownResultRenderer::chatGPTContinuationPrompt(markdown)
                         : MarkdownResultRenderer::chatGPTContinuationPrimaryInputPrompt(markdown).value_or(QString()));
        // The request and the text it was asked of go along; the answer only when it fits.
        EXPECT_TRUE(prompt.contains(QStringLiteral("Correct the spelling of the text."))) << prompt.toStdString();
        EXPECT_TRUE(prompt.contains(QStringLiteral("teh"))) << prompt.toStdString();
        EXPECT_EQ(prompt.contains(c.answer.section(QLatin1Char('\n'), 0, 0)), c.answerSent) << prompt.toStdString();
        // One model request per run of Fix, none for the hand-off.
        EXPECT_EQ(requestsTo(QStringLiteral("/v1/responses")).size(), i + 1);
        EXPECT_EQ(continueFailedEntries(), 0);

        EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(m_resultTitle).isEmpty(); }, 5000))
            << "the result window stayed in front of the chat page";
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ(opener.links().size(), i + 1);
    }
}

// A desktop with no URL opener at all (none on PATH, no BROWSER): the hand-off cannot leave, says
// "Continue failed" with an Activity Log entry, and the result window comes back with its text.
TEST_F(ChatHandoffE2ETest, WithoutAnOpenerTheResultWindowComesBackWithItsText)
{
    launchWithoutAnyOpener();
    if (HasFatalFailure())
        return;
    handOffFailsAndTheResultComesBack();
}

// An opener that refuses the link (xdg-open exits 1: no browser, a broken handler) is a failed
// hand-off too, not "ChatGPT opened".
TEST_F(ChatHandoffE2ETest, AnOpenerThatFailsIsAFailedHandOffAndTheResultWindowComesBack)
{
    UrlOpenerStandIn opener(*app, 1);
    launch();
    if (HasFatalFailure())
        return;
    handOffFailsAndTheResultComesBack();
    EXPECT_EQ(opener.links().size(), 1) << "the opener was given the link once";
    EXPECT_EQ(logCount(QStringLiteral("title=ChatGPT opened")), 0);
}

// A screen reader reads the result window's page as it shows it, heading, paragraph and link each
// with its own role and text, and every button of the window has a name. The page's elements offer
// the bus no press of their own (the web view lists only "SetFocus", and that moves no focus), so a
// person reaches a button with Tab, the bus following the focus, and presses it with the keyboard:
// Edit shows the Markdown in an editor, and Continue in ChatGPT gives the opener its link.
TEST_F(ChatHandoffE2ETest, TheResultPageReadsItsHeadingParagraphAndLinkAndItsButtonsWorkFromTheBus)
{
    UrlOpenerStandIn opener(*app);
    launch();
    if (HasFatalFailure())
        return;
    const QString heading = QStringLiteral("Meeting notes");
    const QString paragraph = QStringLiteral("The meeting is moved to Thursday.");
    const QString link = QStringLiteral("the shared calendar");
    const QString answer = QStringLiteral("## %1\n\n%2\n\nSee [%3](https://example.com/calendar) for the room.")
                               .arg(heading, paragraph, link);
    if (runFixIntoResultWindow(answer).isEmpty() || HasFatalFailure())
        return;

    const auto describe = [](const QList<AccessibleElement> &elements) {
        QStringList lines;
        for (const AccessibleElement &element : elements)
            lines << QStringLiteral("%1 \"%2\" [%3] (%4)%5")
                         .arg(element.role, element.name, element.text, element.actions.join(u','),
                             element.focused ? QStringLiteral(" focused") : QString());
        return lines.join(u'\n').toStdString();
    };
    // An element of that role read as `text`: by its name, or by the text of its first child (a
    // paragraph reads its words through the text node inside it).
    const auto reads = [](const QList<AccessibleElement> &elements, const QString &role, const QString &text) {
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (elements[i].role != role)
                continue;
            if (elements[i].name == text || elements[i].text.startsWith(text))
                return true;
            if (i + 1 < elements.size() && (elements[i + 1].name == text || elements[i + 1].text == text))
                return true;
        }
        return false;
    };
    QList<AccessibleElement> elements;
    EXPECT_TRUE(waitUntil(
        [&] {
            elements = accessibleElements(m_viewerPid, m_resultTitle);
            return reads(elements, QStringLiteral("heading"), heading)
                && reads(elements, QStringLiteral("paragraph"), paragraph)
                && reads(elements, QStringLiteral("link"), link);
        },
        10000))
        << describe(elements);

    QStringList buttons;
    for (const AccessibleElement &element : elements) {
        if (element.role != QLatin1String("push button"))
            continue;
        EXPECT_FALSE(element.name.trimmed().isEmpty()) << "a button without a name:\n" << describe(elements);
        buttons << element.name;
    }
    for (const char *name :
        { "Markdown-it", "Legacy", "Preview", "Edit", "Continue in ChatGPT", "Save HTML", "Copy Markdown", "Copy" })
        EXPECT_TRUE(buttons.contains(QLatin1String(name)))
            << name << " not among " << buttons.join(u", ").toStdString();

    // Tab until the bus reports the focus on the element of that name, as a screen reader follows
    // it (the view around the page keeps a focused state of its own).
    const auto tabTo = [&](const QString &name) {
        for (int tab = 0; tab < 20; ++tab) {
            const QList<AccessibleElement> now = accessibleElements(m_viewerPid, m_resultTitle);
            if (std::any_of(now.cbegin(), now.cend(),
                    [&](const AccessibleElement &element) { return element.focused && element.name == name; }))
                return true;
            keys({ QStringLiteral("key"), QStringLiteral("Tab") });
            pump(100);
        }
        return false;
    };
    ASSERT_TRUE(tabTo(QStringLiteral("Edit"))) << "Tab never brought the focus to Edit:\n"
                                               << describe(accessibleElements(m_viewerPid, m_resultTitle));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("space") }));
    EXPECT_TRUE(waitUntil(
        [&] {
            elements = accessibleElements(m_viewerPid, m_resultTitle);
            return std::any_of(elements.cbegin(), elements.cend(), [&](const AccessibleElement &element) {
                return element.role == QLatin1String("text")
                    && element.text.contains(QStringLiteral("\n## ") + heading + QStringLiteral("\n\n") + paragraph);
            });
        },
        10000))
        << "Space on Edit showed no editor with the Markdown:\n"
        << describe(elements);

    ASSERT_TRUE(tabTo(handoffE2EButton));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil([&] { return !opener.links().isEmpty(); }, 10000)) << "the opener was given no link";
    EXPECT_EQ(opener.links().first().host(), QStringLiteral("chatgpt.com"));
}

// The tray menu's "Feedback" row hands the desktop's opener a mail to the team, with its subject
// and the version of the application in its body.
TEST_F(ChatHandoffE2ETest, FeedbackRowOpensAMailToTheTeam)
{
    UrlOpenerStandIn opener(*app);
    launch();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(chooseTrayMenuRow(*app, handoffE2EFeedbackRow));
    ASSERT_TRUE(waitUntil([&] { return !opener.links().isEmpty(); }, 10000)) << "the opener was given no link";
    const QList<QUrl> links = opener.links();
    ASSERT_EQ(links.size(), 1);
    const QUrl mail = links.first();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), AppRuntimeMetadata::feedbackAddress());
    EXPECT_EQ(handoffE2EQuery(mail, QStringLiteral("subject")), QStringLiteral("Quillmot Feedback"));
    const QString body = handoffE2EQuery(mail, QStringLiteral("body"));
    EXPECT_TRUE(body.startsWith(QStringLiteral("Hi Quillmot team,\n\nI'd like to share feedback.\n")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("\nVersion: ") + AppRuntimeMetadata::shortVersion()))
        << body.toStdString();
    EXPECT_EQ(logCount(QStringLiteral("feedback: no mail application")), 0);
}

// Without any opener the "Feedback" row says so instead of looking like a message sent.
TEST_F(ChatHandoffE2ETest, FeedbackRowWithoutAnOpenerSaysNoMailApplicationOpened)
{
    launchWithoutAnyOpener();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(chooseTrayMenuRow(*app, handoffE2EFeedbackRow));
    EXPECT_TRUE(app->waitForLog(
        QStringLiteral("error status: Could not open the link: No mail application opened the feedback message.")));
}
