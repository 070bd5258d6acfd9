// The "Generate Prompt" window of the real binary on the test desktop, opened from the tray menu's
// row: a description typed or dictated into it, the model's prompt arriving from the fake server,
// and Copy handing it to the clipboard. Its controls are found on the accessibility bus and driven
// with xdotool beside our event loop, so the fake server and the clipboard keep answering. Run
// inside the test desktop (scripts/with-test-desktop).
#include "e2e/support/AccessibleStates.h"
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/SpeakingMicrophone.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowE2ETest.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString generateE2ETitle = QStringLiteral("Generate Prompt");
constexpr unsigned int generateE2ERightControl = 105;
// "Generate Prompt" is the fourth row from the bottom: Quit, Settings, Feedback, then it (a new
// home has no saved time to show between it and Feedback).
constexpr int generateE2EMenuRow = 4;

QString generateE2EWindow()
{
    return visibleWindowTitled(generateE2ETitle);
}

class GeneratePromptE2ETest : public WindowE2ETest {
protected:
    GeneratePromptE2ETest()
        : WindowE2ETest(generateE2ETitle)
    {
    }

    void SetUp() override
    {
        WindowE2ETest::SetUp();
        if (setUpStopped())
            return;
        // A dictation helper on right Ctrl, recording from the moment the key goes down.
        writeFile(app->configFolder() + QStringLiteral("/settings.json"),
            R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0}})");
        writeFile(app->configFolder() + QStringLiteral("/helpers/voice.md"),
            "---\nname: Dictate\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
            "holdKey: right_control\norder: 1\nsymbolName: mic\naccent: blue\noutputMode: autoPaste\n---\n\n");
    }
    void TearDown() override
    {
        microphone.stop();
        fakeKeycode(generateE2ERightControl, false);
        WindowE2ETest::TearDown();
    }

    // Whether the window shows a text element holding exactly `text`.
    // The bus gives a text area's line breaks as paragraph separators.
    bool shows(const QString &text) const
    {
        QStringList texts = accessibleTexts(pid(), generateE2ETitle);
        for (QString &shown : texts)
            shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                .replace(QChar::LineSeparator, QLatin1Char('\n'));
        return texts.contains(text);
    }

    void launch() { WindowE2ETest::launch(QStringLiteral("status dismiss reset")); }

    // The tray menu's "Generate Prompt" row, until its window is mapped and holds the keyboard.
    void openFromTray()
    {
        ASSERT_TRUE(chooseTrayMenuRow(*app, generateE2EMenuRow));
        ASSERT_TRUE(waitUntil([&] { return !generateE2EWindow().isEmpty(); }, 10000))
            << "no \"Generate Prompt\" window";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == generateE2EWindow(); }, 5000))
            << "the window did not get the keyboard";
    }

    // A click into the description editor (the window's one text area), then `text` typed.
    void typeDescription(const QString &text)
    {
        std::optional<QPoint> editor;
        ASSERT_TRUE(waitUntil(
            [&] {
                editor = accessibleTextCentre(pid(), generateE2ETitle, QString());
                return editor.has_value();
            },
            5000))
            << "no description editor";
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(editor->x()), QString::number(editor->y()),
            QStringLiteral("click"), QStringLiteral("1") }));
        ASSERT_TRUE(keys({ QStringLiteral("type"), text }));
        ASSERT_TRUE(waitUntil([&] { return shows(text); }, 5000)) << "the typing did not reach the description";
    }

    SpeakingMicrophone microphone { home.path() };
};

} // namespace

// Opened from the tray at its size; Ctrl+Return, pressed again while the model writes, asks the
// model once, with the description trimmed and the library's prompt-writing instructions; the
// prompt then stands in the editor, and Copy puts it on the clipboard, closes the window and says
// "Ready to Paste".
TEST_F(GeneratePromptE2ETest, ADescriptionBecomesAPromptThatCopyPutsOnTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    EXPECT_EQ(windowGeometry(generateE2EWindow()).size(), QSize(560, 640));

    const QString description = QStringLiteral("Make my notes into a short list of tasks ");
    ASSERT_NO_FATAL_FAILURE(typeDescription(description));
    const QString prompt = QStringLiteral("Turn the text into a list of tasks, one a line.\nReply with the list only.");
    // Slow enough that the second Ctrl+Return lands while the first request runs.
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(prompt).withDelay(1500));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(QStringLiteral("/v1/responses")).isEmpty(); }, 5000))
        << "Ctrl+Return sent no request";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
    ASSERT_TRUE(waitUntil([&] { return shows(prompt); }, 10000)) << "the generated prompt did not show";
    EXPECT_TRUE(waitUntil(
        [&] { return accessibleElementCentre(pid(), generateE2ETitle, QStringLiteral("Copy")).has_value(); }, 5000));
    EXPECT_TRUE(accessibleElementCentre(pid(), generateE2ETitle, QStringLiteral("Generate again")).has_value());

    const QList<RecordedRequest> asked = requestsTo(QStringLiteral("/v1/responses"));
    ASSERT_EQ(asked.size(), 1) << "a second Ctrl+Return during the request sent another";
    // The description, trimmed, is the user's text; the instructions end with the template's body
    // after the language rule.
    const QJsonArray input
        = QJsonDocument::fromJson(asked.constFirst().body).object().value(QStringLiteral("input")).toArray();
    const auto text = [&](int message) {
        return input.at(message)
            .toObject()
            .value(QStringLiteral("content"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("text"))
            .toString();
    };
    EXPECT_EQ(text(1), QStringLiteral("Make my notes into a short list of tasks"));
    EXPECT_TRUE(text(0).contains(QStringLiteral("\n\nYou write instructions for an AI assistant.")))
        << text(0).toStdString();

    // Copy: the clipboard holds the prompt as shown, the window goes and the status says so.
    std::optional<QPoint> copy = accessibleElementCentre(pid(), generateE2ETitle, QStringLiteral("Copy"));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(copy->x()), QString::number(copy->y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(app->waitForLog(QStringLiteral("title=Ready to Paste")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return QString::fromUtf8(
                       xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")).value_or(QByteArray()))
                == prompt;
        },
        10000))
        << "the clipboard does not hold the prompt";
    EXPECT_TRUE(waitUntil([&] { return generateE2EWindow().isEmpty(); }, 5000)) << "Copy left the window open";
}

// Held right Ctrl over the open window: what the microphone heard lands in the description, on a
// line of its own after what was typed, and the window stays up to generate from it.
TEST_F(GeneratePromptE2ETest, ADictatedDescriptionLandsInTheDescription)
{
    if (qEnvironmentVariableIsEmpty("QUILLMOT_TEST_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's microphone (scripts/with-test-desktop)";
    ASSERT_TRUE(microphone.isReady()) << "espeak-ng and sox make the test speech";
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    ASSERT_NO_FATAL_FAILURE(typeDescription(QStringLiteral("Release notes:")));

    const QString heard = QStringLiteral("Please deploy the new build to the cluster before lunch today.");
    server.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(heard));
    microphone.start(4.0);
    pump(300);
    fakeKeycode(generateE2ERightControl, true);
    ASSERT_TRUE(app->waitForLog(QStringLiteral("Voice recording started: helper=Dictate")));
    pump(3500);
    fakeKeycode(generateE2ERightControl, false);

    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Release notes:\n") + heard); }, 20000))
        << "the dictation did not land in the description";
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/audio/transcriptions")).size(), 1);
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/responses")).isEmpty()) << "dictation alone asked the model";
    EXPECT_FALSE(generateE2EWindow().isEmpty()) << "the window went away";
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == generateE2EWindow(); }, 5000))
        << "the window lost the keyboard";
}

// "Generate" reached with Tab and pressed with Return stays on screen, dimmed, while the model
// writes, and keeps the keyboard meanwhile where the reader and the person see it: keys typed
// then, Return among them, reach neither the description nor another button, and ask nothing
// more. Once the prompt is in, the keyboard is in the description that holds it, where the window
// puts it after every result.
TEST_F(GeneratePromptE2ETest, GeneratePressedByKeyboardKeepsTheKeyboardWhileTheModelWrites)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openFromTray());
    const QString description = QStringLiteral("Make my notes into tasks");
    ASSERT_NO_FATAL_FAILURE(typeDescription(description));
    const auto focused
        = [&] { return accessibleFocusedName(pid(), generateE2ETitle).value_or(QStringLiteral("(nothing)")); };
    for (int tab = 0; tab < 20 && focused() != QStringLiteral("Generate"); ++tab) {
        const QString before = focused();
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Tab") }));
        waitUntil([&] { return focused() != before; }, 2000);
    }
    ASSERT_EQ(focused(), QStringLiteral("Generate"));

    const QString prompt = QStringLiteral("Turn the text into a list of tasks.");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(prompt).withDelay(2000));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Generating prompt...")); }, 5000));
    // What keeps the keyboard meanwhile is on screen, dimmed: the reader's focus is on something
    // the person sees, not on a hidden button.
    const std::optional<AccessibleFocus> keeper = accessibleFocusedElement(pid(), generateE2ETitle);
    ASSERT_TRUE(keeper.has_value()) << "the focus is on nothing the window shows";
    EXPECT_EQ(keeper->name.toStdString(), "Generating prompt...");
    EXPECT_FALSE(keeper->rect.isEmpty());
    const std::optional<AccessibleElementStates> kept = accessibleElementStates(pid(), generateE2ETitle, keeper->name);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->focused);
    EXPECT_FALSE(kept->enabled) << "a press would ask again";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Return"),
        QStringLiteral("x"), QStringLiteral("space"), QStringLiteral("Return") }));
    EXPECT_NE(focused(), QStringLiteral("Description"))
        << "the keyboard went into the description while it was read-only";
    EXPECT_TRUE(shows(QStringLiteral("Generating prompt...")) && shows(description))
        << "the keys typed while the model wrote changed the description";
    ASSERT_TRUE(waitUntil([&] { return shows(prompt); }, 10000)) << "the generated prompt did not show";
    EXPECT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Description"); }, 3000))
        << "the keyboard is on " << focused().toStdString();
    pump(500);
    EXPECT_TRUE(shows(prompt)) << "a key typed meanwhile reached the prompt";
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/responses")).size(), 1) << "a key typed meanwhile asked again";
}
