// The Generate Prompt window's flow on a virtual clock: one request at a time with the trimmed
// description, the ready / generating / result states in both modes, failures (a busy refusal
// included) going back to ready, dictation, the language switch and copying; and its controller
// with a fake window: Escape and the close button, Ctrl+Return, the delayed focus and the flow
// that belongs to one opening only.
#include "windows/GeneratePrompt/GeneratePromptFlowModel.h"
#include "windows/GeneratePrompt/GeneratePromptRules.h"
#include "windows/GeneratePrompt/GeneratePromptWindowController.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "support/FakeAppWindow.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

using FlowMode = GeneratePromptFlowModel::Mode;

// The application's side of a request as the flow sees it: it takes a while on the clock, then
// puts the prompt into the flow (standalone) or just returns (apply), or throws with its message.
struct GenerateRequests {
    struct Sent {
        QString description;
        PromptLanguageMode languageMode;
        CreateHelperDraft draft;
    };

    explicit GenerateRequests(VirtualClock &clock)
        : clock(clock)
    {
    }

    std::function<QCoro::Task<void>(QString, PromptLanguageMode, CreateHelperDraft)> callback()
    {
        return [this](QString description, PromptLanguageMode mode, CreateHelperDraft draft) -> QCoro::Task<void> {
            sent << Sent { description, mode, draft };
            if (refuseAtOnce)
                throw Error(QStringLiteral("A prompt is already being generated."));
            co_await sleepFor(300ms, {}, clock);
            if (failure)
                throw Error(*failure);
            if (deliverTo && deliverTo->isStandalone())
                deliverTo->replaceDescriptionText(prompt);
        };
    }

    VirtualClock &clock;
    QList<Sent> sent;
    std::optional<QString> failure;
    bool refuseAtOnce = false;
    QString prompt = QStringLiteral("  You are an editor.\nRewrite the notes as Markdown.\n");
    QPointer<GeneratePromptFlowModel> deliverTo;
};

class GeneratePromptFlowTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }

    std::unique_ptr<GeneratePromptFlowModel> make(
        FlowMode mode, PromptLanguageMode language = PromptLanguageMode::keepInputLanguage)
    {
        auto model = std::make_unique<GeneratePromptFlowModel>(mode, language,
            GeneratePromptFlowModel::Callbacks {
                .onGenerate = requests.callback(),
                .onCopy = [this](const QString &text) { copied << text; },
                .onLanguageModeChanged = [this](PromptLanguageMode changed) { savedModes << changed; },
            },
            clock);
        requests.deliverTo = model.get();
        return model;
    }

    QString log() const
    {
        DebugLogger::flush();
        QFile file(DebugLogger::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    VirtualClock clock;
    GenerateRequests requests { clock };
    QStringList copied;
    QList<PromptLanguageMode> savedModes;
};

TEST(GeneratePromptRulesTest, DictationJoinsTheDescriptionOnANewLine)
{
    struct Case {
        const char *description;
        const char *dictated;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        { "", "  hello \n", QStringLiteral("hello") },
        { "abc  ", "  hello \n", QStringLiteral("abc  \nhello") },
        { " \n\t", "hello", QStringLiteral("hello") },
        { "abc", "   \n ", std::nullopt },
        { "", "", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(
            descriptionWithDictation(QString::fromUtf8(c.description), QString::fromUtf8(c.dictated)), c.expected);
    }
}

TEST(GeneratePromptRulesTest, CtrlReturnWithAnyOtherModifiersIsTheGenerateKey)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool generates;
    };
    const QList<Case> cases = {
        { Qt::Key_Return, Qt::ControlModifier, true },
        { Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true },
        { Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, true },
        { Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, true },
        { Qt::Key_Return, Qt::NoModifier, false },
        { Qt::Key_Return, Qt::MetaModifier, false },
        { Qt::Key_Return, Qt::ShiftModifier, false },
        { Qt::Key_K, Qt::ControlModifier, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers.toInt());
        EXPECT_EQ(isGeneratePromptShortcut(c.key, c.modifiers), c.generates);
    }
}

// Twice in a row sends one request, trimmed, with the language and the default draft; the
// standalone result replaces the description, flashes for 520 ms and offers Generate again.
TEST_F(GeneratePromptFlowTest, OneRequestRunsToAStandaloneResult)
{
    auto model = make(FlowMode::generatePromptStandalone, PromptLanguageMode::translateToEnglish);
    model->setDescriptionText(QStringLiteral("  rewrite release notes \n"));
    EXPECT_TRUE(model->canGenerate());

    model->generate();
    model->generate();
    ASSERT_EQ(requests.sent.size(), 1);
    EXPECT_EQ(requests.sent[0].description, QStringLiteral("rewrite release notes"));
    EXPECT_EQ(requests.sent[0].languageMode, PromptLanguageMode::translateToEnglish);
    EXPECT_EQ(requests.sent[0].draft, CreateHelperDraft());
    EXPECT_TRUE(model->isGenerating());
    EXPECT_FALSE(model->canGenerate());

    clock.advance(300ms);
    EXPECT_FALSE(model->isGenerating());
    EXPECT_TRUE(model->hasStandaloneGeneratedResult());
    EXPECT_EQ(model->descriptionText(), requests.prompt);
    EXPECT_TRUE(model->outputApplyHighlight());
    clock.advance(519ms);
    EXPECT_TRUE(model->outputApplyHighlight());
    clock.advance(1ms);
    EXPECT_FALSE(model->outputApplyHighlight());

    // Editing, dictating and switching the language keep the result; Generate again sends what
    // the editor holds now and leaves the result state while it runs.
    model->appendDictatedText(QStringLiteral("shorter"));
    model->setLanguageMode(PromptLanguageMode::keepInputLanguage);
    EXPECT_TRUE(model->hasStandaloneGeneratedResult());
    EXPECT_EQ(requests.sent.size(), 1);
    model->generate();
    ASSERT_EQ(requests.sent.size(), 2);
    EXPECT_EQ(requests.sent[1].description, requests.prompt.trimmed() + QStringLiteral("\n\nshorter"));
    EXPECT_EQ(requests.sent[1].languageMode, PromptLanguageMode::keepInputLanguage);
    EXPECT_FALSE(model->hasStandaloneGeneratedResult());
    // The second request ends before the test lets its clock go, or its frame would stay behind.
    clock.advance(300ms);
    EXPECT_FALSE(model->isGenerating());
}

TEST_F(GeneratePromptFlowTest, ABlankDescriptionSendsNothing)
{
    for (const char *blank : { "", "   \n", "\t \n\n" }) {
        SCOPED_TRACE(blank);
        auto model = make(FlowMode::generatePromptStandalone);
        model->setDescriptionText(QString::fromUtf8(blank));
        EXPECT_FALSE(model->canGenerate());
        model->generate();
        EXPECT_TRUE(requests.sent.isEmpty());
        EXPECT_FALSE(model->isGenerating());
        EXPECT_FALSE(model->hasStandaloneGeneratedResult());
        EXPECT_EQ(model->descriptionText(), QString::fromUtf8(blank));
    }
}

// Any failure, a request the application refuses at once as busy included, ends in the ready
// state with the text as it was: a failed Generate again keeps the earlier prompt in the editor.
TEST_F(GeneratePromptFlowTest, AFailedRequestGoesBackToReady)
{
    struct Case {
        const char *name;
        FlowMode mode;
        bool afterResult;
        bool refuseAtOnce;
    };
    const QList<Case> cases = {
        { "standalone", FlowMode::generatePromptStandalone, false, false },
        { "standalone again", FlowMode::generatePromptStandalone, true, false },
        { "standalone busy", FlowMode::generatePromptStandalone, false, true },
        { "apply", FlowMode::generatePromptTargetApply, false, false },
        { "apply busy", FlowMode::generatePromptTargetApply, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.failure.reset();
        requests.refuseAtOnce = false;
        auto model = make(c.mode);
        model->setDescriptionText(QStringLiteral("notes"));
        if (c.afterResult) {
            model->generate();
            clock.advance(300ms);
            ASSERT_TRUE(model->hasStandaloneGeneratedResult());
        }
        const QString before = model->descriptionText();
        requests.failure = QStringLiteral("The model could not be reached.");
        requests.refuseAtOnce = c.refuseAtOnce;

        model->generate();
        clock.advance(300ms);
        EXPECT_FALSE(model->isGenerating());
        EXPECT_FALSE(model->hasStandaloneGeneratedResult());
        EXPECT_TRUE(model->canGenerate());
        EXPECT_EQ(model->descriptionText(), before);
    }
    EXPECT_TRUE(log().contains(QStringLiteral("A prompt is already being generated.")));
    EXPECT_TRUE(log().contains(QStringLiteral("The model could not be reached.")));
}

// In the apply mode the opener takes the prompt and closes the window: the flow never shows a
// result, and a flow dropped while its request runs is not touched when the request returns.
TEST_F(GeneratePromptFlowTest, TheApplyModeNeverShowsAResult)
{
    auto model = make(FlowMode::generatePromptTargetApply);
    model->setDescriptionText(QStringLiteral("notes"));
    model->generate();
    clock.advance(300ms);
    EXPECT_FALSE(model->isGenerating());
    EXPECT_FALSE(model->hasStandaloneGeneratedResult());
    EXPECT_EQ(model->descriptionText(), QStringLiteral("notes"));

    model->generate();
    model.reset();
    clock.advance(300ms);
    EXPECT_EQ(requests.sent.size(), 2);
}

TEST_F(GeneratePromptFlowTest, TheLanguageSwitchSavesOnlyAChange)
{
    auto model = make(FlowMode::generatePromptStandalone);
    model->setTranslateToEnglish(false);
    EXPECT_TRUE(savedModes.isEmpty());
    model->setTranslateToEnglish(true);
    model->setTranslateToEnglish(true);
    EXPECT_EQ(savedModes, QList<PromptLanguageMode> { PromptLanguageMode::translateToEnglish });
    EXPECT_TRUE(model->translateToEnglish());
}

TEST_F(GeneratePromptFlowTest, CopyHandsOverTheTextAsItStands)
{
    auto model = make(FlowMode::generatePromptStandalone);
    model->setDescriptionText(QStringLiteral("  prompt \n"));
    model->copyDescription();
    EXPECT_EQ(copied, QStringList { QStringLiteral("  prompt \n") });
}

class GeneratePromptControllerTest : public GeneratePromptFlowTest {
protected:
    std::unique_ptr<GeneratePromptWindowController> open(FlowMode mode)
    {
        auto controller = std::make_unique<GeneratePromptWindowController>(
            mode, PromptLanguageMode::keepInputLanguage, requests.callback(),
            [this](const QString &text) { copied << text; },
            [this](PromptLanguageMode changed) { savedModes << changed; }, [this] { ++closes; },
            [this](GeneratePromptFlowModel &) { return std::make_unique<FakeAppWindow>(clock, record); }, clock);
        requests.deliverTo = controller->model();
        return controller;
    }
    FakeAppWindow &window(GeneratePromptWindowController &controller)
    {
        return *static_cast<FakeAppWindow *>(controller.appWindow());
    }

    std::shared_ptr<FakeAppWindow::Record> record = std::make_shared<FakeAppWindow::Record>();
    int closes = 0;
};

// Escape closes like the close button; the owner hears of each close once.
TEST_F(GeneratePromptControllerTest, EscapeAndTheCloseButtonCloseOnce)
{
    for (const bool escape : { true, false }) {
        SCOPED_TRACE(escape ? "escape" : "close button");
        closes = 0;
        auto controller = open(FlowMode::generatePromptStandalone);
        controller->showWindow();
        EXPECT_TRUE(controller->isWindowVisible());
        EXPECT_EQ(controller->window()->level(), WindowLevel::aboveFloating);
        if (escape)
            EXPECT_TRUE(window(*controller).pressEscape());
        else
            window(*controller).close();
        controller->closeWindow();
        EXPECT_FALSE(controller->isWindowVisible());
        EXPECT_EQ(closes, 1);
    }
}

// Ctrl+Return and dictation reach the flow; the focus step runs 120 ms after the show and does
// nothing once the controller is gone.
TEST_F(GeneratePromptControllerTest, TheWindowDrivesItsFlow)
{
    auto controller = open(FlowMode::generatePromptStandalone);
    controller->showWindow();
    controller->controlReturn();
    EXPECT_TRUE(requests.sent.isEmpty());
    controller->appendDictatedText(QStringLiteral(" notes \n"));
    EXPECT_EQ(controller->model()->descriptionText(), QStringLiteral("notes"));
    controller->controlReturn();
    controller->controlReturn();
    EXPECT_EQ(requests.sent.size(), 1);
    EXPECT_FALSE(controller->focusDescriptionInput()); // no editor without the real view

    controller->showWindow();
    controller.reset();
    clock.advance(1s);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// A flow belongs to one opening: a request from a window closed and replaced finds its flow gone
// and can never reach the new one.
TEST_F(GeneratePromptControllerTest, AReplacedWindowsFlowIsGone)
{
    auto first = open(FlowMode::generatePromptTargetApply);
    first->model()->setDescriptionText(QStringLiteral("notes"));
    first->model()->generate();
    const QPointer<GeneratePromptFlowModel> issuer = first->model();

    first->closeWindow();
    first.reset();
    auto second = open(FlowMode::generatePromptTargetApply);
    clock.advance(300ms);
    EXPECT_TRUE(issuer.isNull());
    EXPECT_NE(second->model(), issuer.data());
    EXPECT_FALSE(second->model()->isGenerating());
    EXPECT_TRUE(second->model()->descriptionText().isEmpty());
}

} // namespace
