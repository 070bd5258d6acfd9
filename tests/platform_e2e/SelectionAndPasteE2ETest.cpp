// Reading the selection of another program and pasting into it, on the real desktop.
#include "DesktopSupport.h"
#include "core/DebugLogger.h"
#include "platform/AccessibilityClient.h"
#include "platform/HotKeyCenter.h"
#include "platform/KeyboardSynthesizer.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"
#include "support/VirtualClock.h"
#include "system/AutoPasteService.h"
#include "system/HotKeyManager.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using namespace quillmot;
using namespace quillmot::test;
using Trigger = AutoPasteService::SelectedTextProbeTrigger;

namespace {

class SelectionE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        accessibility = x11::createAccessibilityClient();
        pasteboard = x11::createPasteboard();
        keyboard = x11::createKeyboardSynthesizer();
        workspace = x11::createWorkspace();
        service = std::make_unique<AutoPasteService>(*accessibility, *pasteboard, *keyboard, *workspace);
        ASSERT_TRUE(accessibility->isProcessTrusted()) << "the test desktop has XTest and XInput 2";
    }

    // What the user had copied before: an image.
    QByteArray putUserImageOnClipboard()
    {
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pasteboard->writeFormats({ PasteboardFormat { QStringLiteral("image/png"), png } });
        return png;
    }

    bool clipboardHoldsImage(const QByteArray &png)
    {
        for (const PasteboardFormat &format : pasteboard->readFormats()) {
            if (format.mimeType == QLatin1String("image/png"))
                return format.data == png;
        }
        return false;
    }

    template <typename T> std::optional<T> await(QCoro::Task<T> task, int timeoutMs = 5000)
    {
        std::optional<T> result;
        bool done = false;
        auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
            result = co_await std::move(t);
            done = true;
        };
        runner(std::move(task));
        waitUntil([&] { return done; }, timeoutMs);
        return result;
    }

    // Presses the hot key with xdotool and reads the selection when it fires, as a helper run
    // does; returns the text and the milliseconds from the press event to the text in hand.
    std::pair<QString, double> selectionOnHotKey()
    {
        auto center = x11::createHotKeyCenter();
        HotKeyManager manager(*center);
        QString text;
        double elapsed = -1;
        bool done = false;
        QElapsedTimer timer;
        auto capture = [&]() -> QCoro::Task<void> {
            text = co_await service->captureSelectedTextAtInvocation(Trigger::helperPress);
            elapsed = double(timer.nsecsElapsed()) / 1e6;
            done = true;
        };
        manager.registerHotKeys(
            { { 4, CarbonModifier::command | CarbonModifier::shift } }, [&](quint32, HotKeyEventKind kind) {
                if (kind != HotKeyEventKind::pressed)
                    return;
                timer.start();
                capture();
            });
        xdotool({ "key", "super+shift+h" });
        waitUntil([&] { return done; }, 5000);
        return { text, elapsed };
    }

    // The debug log written so far.
    static QString debugLog()
    {
        DebugLogger::flush();
        QFile file(DebugLogger::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static void SetUpTestSuite()
    {
        logDirectory = new QTemporaryDir;
        DebugLogger::configure(logDirectory->path());
    }
    static void TearDownTestSuite()
    {
        DebugLogger::flush();
        delete logDirectory;
        logDirectory = nullptr;
    }

    static inline QTemporaryDir *logDirectory = nullptr;
    std::unique_ptr<AccessibilityClient> accessibility;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<KeyboardSynthesizer> keyboard;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<AutoPasteService> service;
};

TEST_F(SelectionE2E, SelectionIsReadThroughAccessibilityWithoutTouchingTheClipboard)
{
    TargetApplication target({ QStringLiteral("hello world"), 0, 5, true });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const QByteArray image = putUserImageOnClipboard();
    const quint64 countBefore = pasteboard->changeCount();

    const auto focused = accessibility->focusedElement();
    ASSERT_TRUE(focused.ok()) << "status " << int(focused.status);
    EXPECT_TRUE(focused.value->editable);
    EXPECT_TRUE(focused.value->hasText);

    const auto [text, ms] = selectionOnHotKey();
    EXPECT_EQ(text, QStringLiteral("hello"));
    EXPECT_TRUE(debugLog().contains(QLatin1String("succeeded via accessibility: trigger=helperPress, chars=5")));
    std::printf("[measure] hot key press to selected text, accessibility path: %.1f ms (goal <= 60 ms)\n", ms);
    EXPECT_EQ(pasteboard->changeCount(), countBefore) << "the accessibility read never touches the clipboard";
    EXPECT_TRUE(clipboardHoldsImage(image));
}

TEST_F(SelectionE2E, WithAccessibilityOffTheSelectionComesThroughASyntheticCopy)
{
    TargetApplication target({ QStringLiteral("hello world"), 0, 5, false });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const QByteArray image = putUserImageOnClipboard();
    EXPECT_FALSE(accessibility->focusedElement().ok());

    // The universal helper's marker copy always gives the user's clipboard back.
    const auto marked = await(service->copySelectedTextWithClipboardMarker(false));
    EXPECT_EQ(marked, QStringLiteral("hello"));
    EXPECT_TRUE(clipboardHoldsImage(image)) << "the image the user had copied is back";

    // The capture's copy fallback, timed from the hot key press.
    const auto [text, ms] = selectionOnHotKey();
    EXPECT_EQ(text, QStringLiteral("hello"));
    EXPECT_TRUE(debugLog().contains(QLatin1String("succeeded via copy fallback: trigger=helperPress, chars=5")));
    std::printf("[measure] hot key press to selected text, copy path: %.1f ms (goal <= 350 ms)\n", ms);
    EXPECT_EQ(pasteboard->readString(), QStringLiteral("hello")) << "a successful copy leaves the selection there";
}

TEST_F(SelectionE2E, CopyThatFindsNothingPutsTheUsersImageBack)
{
    TargetApplication target({ QStringLiteral("nothing selected here"), -1, 0, false });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const QByteArray image = putUserImageOnClipboard();

    QElapsedTimer timer;
    timer.start();
    const auto text = await(service->captureSelectedTextAtInvocation(Trigger::helperPress));
    EXPECT_EQ(text, QString());
    EXPECT_GE(timer.elapsed(), 280) << "it waited for the 0.3 s copy time-out";
    EXPECT_TRUE(clipboardHoldsImage(image));
}

TEST_F(SelectionE2E, PastedTextReplacesTheSelectionAndStaysOnTheClipboard)
{
    TargetApplication target({ QStringLiteral("hello world"), 6, 5, true });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    putUserImageOnClipboard();
    EXPECT_TRUE(service->focusedEditablePasteTargetAvailable());

    bool dispatched = false;
    bool done = false;
    auto paste = [&]() -> QCoro::Task<void> {
        co_await service->pasteText(QStringLiteral("there"), [&] { dispatched = true; });
        done = true;
    };
    paste();
    ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
    EXPECT_TRUE(dispatched);
    EXPECT_TRUE(target.waitForText(QStringLiteral("hello there"))) << target.output().toStdString();
    EXPECT_EQ(pasteboard->readString(), QStringLiteral("there"));
}

} // namespace
