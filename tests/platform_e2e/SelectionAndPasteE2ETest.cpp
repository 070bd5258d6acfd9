// Reading the selection of other programs and pasting into them, on the real desktop, the way a
// helper run does: the shortcut is pressed by xdotool running beside us (our event loop handles
// the press while keys are still down), and the keys are let go in the orders people use.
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
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace quillmot;
using namespace quillmot::test;
using Trigger = AutoPasteService::SelectedTextProbeTrigger;
using Selection = AutoPasteService::InvocationSelection;
using Kind = TargetApplication::Kind;

namespace {

const QString userText = QStringLiteral("what the user copied");

QByteArray userImage()
{
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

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

    // What the user had copied before, held by another program: a text and an image.
    std::unique_ptr<ClipboardOwner> ownUserClipboard()
    {
        auto owner = ClipboardOwner::qt(userText, userImage());
        EXPECT_TRUE(owner->waitUntilOwning());
        return owner;
    }

    // The user's text and image, byte for byte, as another program reads them.
    static void expectUsersClipboard(const char *when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), userText.toUtf8());
        EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png")), userImage());
    }

    template <typename T> std::optional<T> await(QCoro::Task<T> task, int timeoutMs = 5000)
    {
        std::optional<T> result;
        bool done = false;
        auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
            try {
                result = co_await std::move(t);
            } catch (const std::exception &) {
            }
            done = true;
        };
        runner(std::move(task));
        waitUntil([&] { return done; }, timeoutMs);
        return result;
    }

    struct Capture {
        QString text;
        double ms = -1; // from the press event to the text in hand
        QString log; // what the capture wrote to the debug log
    };

    // Presses Super+Shift+H and reads the selection when the press arrives, as a helper run does.
    Capture captureOnShortcut(ReleaseOrder order, Trigger trigger = Trigger::helperPress)
    {
        auto center = x11::createHotKeyCenter();
        HotKeyManager manager(*center);
        Capture capture;
        bool done = false;
        QElapsedTimer timer;
        const qsizetype logStart = debugLog().size();
        auto run = [&]() -> QCoro::Task<void> {
            capture.text = (co_await service->captureSelectedTextAtInvocation(trigger)).text;
            capture.ms = double(timer.nsecsElapsed()) / 1e6;
            done = true;
        };
        manager.registerHotKeys(
            { { 4, CarbonModifier::command | CarbonModifier::shift } }, [&](quint32, HotKeyEventKind kind) {
                if (kind != HotKeyEventKind::pressed)
                    return;
                timer.start();
                run();
            });
        const auto keys = startXdotool(superShiftHArguments(order));
        EXPECT_TRUE(waitUntil([&] { return done; }, 5000)) << "the press was handled";
        EXPECT_TRUE(waitUntil([&] { return keys->state() == QProcess::NotRunning; }, 5000));
        capture.log = debugLog().mid(logStart);
        return capture;
    }

    bool paste(const QString &text)
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await service->pasteText(text);
            } catch (const std::exception &error) {
                ADD_FAILURE() << error.what();
            }
            done = true;
        };
        run();
        return waitUntil([&] { return done; }, 5000);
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

// One field, and the way its selection is expected to be read.
struct Field {
    const char *name;
    Kind kind;
    bool accessibility;
    const char *path; // as the capture's success line names it
};

const Field fields[] = {
    { "QtField", Kind::qtLineEdit, true, "accessibility" },
    { "GtkEntry", Kind::gtkEntry, true, "accessibility" },
    { "GtkTextView", Kind::gtkTextView, true, "accessibility" },
    // The primary selection is only a hint outside terminals: a copy through a marker confirms it.
    { "GtkEntryWithoutAccessibility", Kind::gtkEntry, false, "confirmed primary selection" },
    { "GtkTextViewWithoutAccessibility", Kind::gtkTextView, false, "confirmed primary selection" },
    // A Qt field publishes no primary selection for a selection made by the program itself.
    { "QtFieldWithoutAccessibility", Kind::qtLineEdit, false, "copy fallback" },
};
const ReleaseOrder orders[]
    = { ReleaseOrder::letterFirst, ReleaseOrder::modifiersFirst, ReleaseOrder::modifiersHeldAfterLetter };

class ReadAndReplaceE2E : public SelectionE2E,
                          public ::testing::WithParamInterface<std::tuple<Field, ReleaseOrder>> { };

TEST_P(ReadAndReplaceE2E, SelectionIsReadOnTheShortcutAndAPasteReplacesIt)
{
    const auto [field, order] = GetParam();
    TargetApplication target({ QStringLiteral("hello world"), 0, 5, field.accessibility, field.kind });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const auto owner = ownUserClipboard();
    const unsigned long ownerWindow = selectionOwner("CLIPBOARD");

    const Capture capture = captureOnShortcut(order);
    EXPECT_EQ(capture.text, QStringLiteral("hello")) << capture.log.toStdString();
    EXPECT_TRUE(capture.log.contains(
        QStringLiteral("succeeded via %1: trigger=helperPress, chars=5").arg(QLatin1String(field.path))))
        << capture.log.toStdString();
    std::printf("[measure] %s, %s: press to selected text via %s: %.1f ms\n", field.name, qPrintable(toString(order)),
        field.path, capture.ms);
    if (QLatin1String(field.path) == QLatin1String("copy fallback")) {
        EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray("hello"))
            << "a successful copy leaves the selection on the clipboard";
    } else if (QLatin1String(field.path) == QLatin1String("accessibility")) {
        EXPECT_EQ(selectionOwner("CLIPBOARD"), ownerWindow) << "the read never touched the clipboard";
        expectUsersClipboard("after the read");
    } else {
        expectUsersClipboard("after the confirming copy");
    }

    ASSERT_TRUE(paste(QStringLiteral("there")));
    EXPECT_TRUE(target.waitForText(QStringLiteral("there world"))) << target.output().toStdString();
    EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray("there"))
        << "the pasted text stays on the clipboard";
}

INSTANTIATE_TEST_SUITE_P(Fields, ReadAndReplaceE2E,
    ::testing::Combine(::testing::ValuesIn(fields), ::testing::ValuesIn(orders)), [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + toString(std::get<1>(info.param)).toStdString();
    });

class XtermE2E : public SelectionE2E, public ::testing::WithParamInterface<ReleaseOrder> { };

TEST_P(XtermE2E, TerminalSelectionIsReadWithoutAnInterruptAndAPasteArrives)
{
    XtermTarget xterm;
    ASSERT_TRUE(xterm.waitUntilReady()) << xterm.received().toStdString();
    ASSERT_TRUE(xterm.selectHello());
    const auto owner = ownUserClipboard();
    const unsigned long ownerWindow = selectionOwner("CLIPBOARD");

    const Capture capture = captureOnShortcut(GetParam());
    EXPECT_EQ(capture.text, QStringLiteral("hello")) << capture.log.toStdString();
    EXPECT_TRUE(capture.log.contains(QLatin1String("succeeded via primary selection"))) << capture.log.toStdString();
    std::printf("[measure] xterm, %s: press to selected text via primary selection: %.1f ms\n",
        qPrintable(toString(GetParam())), capture.ms);
    EXPECT_EQ(selectionOwner("CLIPBOARD"), ownerWindow);
    expectUsersClipboard("after the read");

    ASSERT_TRUE(paste(QStringLiteral("echo pasted")));
    EXPECT_TRUE(xterm.waitForReceived("echo pasted")) << xterm.received().toStdString();
    pump(200);
    EXPECT_FALSE(xterm.received().contains("<SIGINT>")) << xterm.received().toStdString();
    EXPECT_FALSE(xterm.received().contains('\x16')) << "no Ctrl+V typed into the terminal";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, XtermE2E, ::testing::ValuesIn(orders), [](const auto &info) { return toString(info.param).toStdString(); });

TEST_F(SelectionE2E, APasteWithTheShortcutsModifiersStillDownArrivesAsAPlainPaste)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const unsigned int super = XKeysymToKeycode(display, XK_Super_L);
    const unsigned int shift = XKeysymToKeycode(display, XK_Shift_L);
    XCloseDisplay(display);
    for (const Kind kind : { Kind::qtLineEdit, Kind::gtkEntry }) {
        SCOPED_TRACE(kind == Kind::qtLineEdit ? "Qt field" : "GTK entry");
        TargetApplication target({ QStringLiteral("hello world"), 0, 5, false, kind });
        ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
        // The user still holds Super+Shift of the shortcut that started the run: Ctrl+V must not
        // arrive as Ctrl+Shift+Super+V.
        fakeKeycode(super, true);
        fakeKeycode(shift, true);
        const bool finished = paste(QStringLiteral("there"));
        const bool pasted = target.waitForText(QStringLiteral("there world"));
        fakeKeycode(shift, false);
        fakeKeycode(super, false);
        ASSERT_TRUE(finished);
        EXPECT_TRUE(pasted) << target.output().toStdString();
    }
}

TEST_F(SelectionE2E, ACopyThatObtainsNothingGivesTheClipboardBackByteForByte)
{
    // No accessibility, nothing selected: the capture has only the synthetic copy left.
    TargetApplication target({ QStringLiteral("nothing selected here"), -1, 0, false });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const auto owner = ownUserClipboard();
    const unsigned long ownerWindow = selectionOwner("CLIPBOARD");

    const Capture capture = captureOnShortcut(ReleaseOrder::letterFirst);
    EXPECT_EQ(capture.text, QString());
    EXPECT_TRUE(capture.log.contains(QLatin1String("posted synthetic Cmd+C"))) << capture.log.toStdString();
    EXPECT_EQ(selectionOwner("CLIPBOARD"), ownerWindow) << "never cleared, never written";
    expectUsersClipboard("after the capture");

    // The universal helper's marker copy has to borrow the clipboard, and gives it back.
    const auto marked = await(service->copySelectedTextWithClipboardMarker(false));
    EXPECT_FALSE(marked);
    expectUsersClipboard("after the marker copy");
}

TEST_F(SelectionE2E, ALargeImageComesBackWholeAfterTheMarkerCopy)
{
    // GTK hands over anything above 256 KB in increments; we give it back the same way or whole.
    TargetApplication target({ QStringLiteral("nothing selected here"), -1, 0, false });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const auto owner = ClipboardOwner::gtkImage(1000, 700, true);
    ASSERT_TRUE(owner->waitUntilOwning());
    const auto before = xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png"));
    ASSERT_TRUE(before);
    ASSERT_GT(before->size(), 1024 * 1024);

    EXPECT_FALSE(await(service->copySelectedTextWithClipboardMarker(false)));
    EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png")), before);
}

TEST_F(SelectionE2E, MultiLineGtkSelectionsArriveWithLineFeedsOnEveryPath)
{
    const QString text = QStringLiteral("line one\nline two");
    {
        TargetApplication target({ text, 0, int(text.size()), true, Kind::gtkTextView });
        ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
        EXPECT_EQ(
            await(service->captureSelectedTextAtInvocation(Trigger::helperHold)).value_or(Selection {}).text, text)
            << "accessibility";
    }
    TargetApplication target({ text, 0, int(text.size()), false, Kind::gtkTextView });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    EXPECT_EQ(await(service->captureSelectedTextAtInvocation(Trigger::helperHold)).value_or(Selection {}).text, text)
        << "primary selection";
    EXPECT_EQ(await(service->copySelectedTextWithClipboardMarker(false)), text) << "GTK's own copy";
}

TEST_F(SelectionE2E, ABusyClipboardOwnerIsWaitedForAndGetsItsClipboardBack)
{
    // On a loaded machine the owner may list its formats after the first wait: it is asked again,
    // and the marker copy gives back what it held.
    TargetApplication target({ QStringLiteral("hello world"), 0, 5, false });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const auto owner = ClipboardOwner::gtkImage(320, 200);
    ASSERT_TRUE(owner->waitUntilOwning());
    const auto before = xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png"));
    ASSERT_TRUE(before);

    owner->freeze();
    QTimer::singleShot(ClipboardService::snapshotListTimeout.count() + 250, [&] { owner->thaw(); });
    const qsizetype logStart = debugLog().size();
    EXPECT_EQ(await(service->copySelectedTextWithClipboardMarker(false)), QStringLiteral("hello"));
    EXPECT_TRUE(debugLog().mid(logStart).contains(QLatin1String("asking again")))
        << debugLog().mid(logStart).toStdString();
    EXPECT_EQ(xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png")), before);
}

TEST_F(SelectionE2E, AClipboardOwnerThatNeverAnswersCostsLittleAndTheEventLoopRunsOn)
{
    // A Qt field without accessibility publishes no primary selection for a selection made by the
    // program itself: both reads below have to copy, and so to take a snapshot of a clipboard
    // whose owner is stopped. (Its first copy may give it the primary selection: the capture,
    // which would read that, goes first.)
    TargetApplication target({ QStringLiteral("hello world"), 0, 5, false });
    ASSERT_TRUE(target.waitUntilReady()) << target.output().toStdString();
    const auto owner = ClipboardOwner::gtkImage(3840, 2160);
    ASSERT_TRUE(owner->waitUntilOwning());

    struct Read {
        const char *name;
        std::function<QCoro::Task<QString>()> run;
        std::optional<QString> copied;
        const char *logged;
        qint64 longestWaitMs;
    };
    const qint64 askedTwice = ClipboardService::snapshotListTimeout.count() + ClipboardService::snapshotBudget.count();
    const Read reads[] = {
        // The plain copy never clears the clipboard: it goes on once the owner had its chance.
        { "capture at invocation",
            [&]() -> QCoro::Task<QString> {
                co_return (co_await service->captureSelectedTextAtInvocation(Trigger::helperHold)).text;
            },
            QStringLiteral("hello"), "posted synthetic Cmd+C", AutoPasteService::copyTimeout.count() },
        // The marker would take a clipboard it could not give back: it leaves it to its owner.
        { "marker copy", [&] { return service->copySelectedTextWithClipboardMarker(false); }, std::nullopt,
            "left the clipboard alone", askedTwice + 500 },
    };
    for (const Read &read : reads) {
        SCOPED_TRACE(read.name);
        ASSERT_TRUE(owner->retake());
        const unsigned long ownerWindow = selectionOwner("CLIPBOARD");
        owner->freeze();

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        sinceTick.start();
        ticker.start();

        const qsizetype logStart = debugLog().size();
        QElapsedTimer timer;
        timer.start();
        const auto copied = await(read.run());
        const qint64 took = timer.elapsed();
        ticker.stop();
        const unsigned long ownerAfter = selectionOwner("CLIPBOARD");
        owner->thaw();

        EXPECT_EQ(copied, read.copied);
        const QString log = debugLog().mid(logStart);
        EXPECT_TRUE(log.contains(QLatin1String(read.logged))) << log.toStdString();
        if (!read.copied)
            EXPECT_EQ(ownerAfter, ownerWindow) << "the stopped owner still holds the user's clipboard";
        std::printf("[measure] %s with a stopped clipboard owner: %lld ms, %d timer ticks, longest event loop gap "
                    "%lld ms\n",
            read.name, static_cast<long long>(took), ticks, static_cast<long long>(longestGap));
        EXPECT_LE(took, read.longestWaitMs) << "the stopped owner costs its listing waits, not Qt's five seconds";
        EXPECT_GT(ticks, 0) << "a timer fired while the owner was waited for";
        // Waiting for the stopped owner with the loop stopped would take its listing time at
        // least (Qt's clipboard would take five seconds); shorter gaps are the busy machine's.
        EXPECT_LT(longestGap, ClipboardService::snapshotListTimeout.count())
            << "nothing waited for the owner with the event loop stopped";
    }
}

} // namespace

// The wizard's switch and its question go to the real accessibility bus: with the support off the
// question says so, the switch turns it on, and the question follows. The desktop is left with
// the support on, as it started.
TEST_F(SelectionE2E, TheAccessibilitySwitchTurnsTheSupportOnAndTheQuestionSeesIt)
{
    const auto setSupport = [](bool on) {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(on));
        return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(accessibility->isAccessibilitySupportOn()) << "the test desktop starts with the support on";
    ASSERT_TRUE(setSupport(false));
    EXPECT_FALSE(accessibility->isAccessibilitySupportOn());
    EXPECT_TRUE(accessibility->requestAccessibility());
    EXPECT_TRUE(accessibility->isAccessibilitySupportOn());
    setSupport(true);
}
