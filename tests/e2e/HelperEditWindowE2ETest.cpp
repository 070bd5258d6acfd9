// The "Edit Helper" window of the real binary on the test desktop, reached the way a person reaches
// it: the helpers panel's shortcut, the pointer on a helper's row, its Edit button. Its controls
// are found on the accessibility bus and driven with xdotool from processes of their own, so the
// fake server and our event loop keep running. What is checked is what lands on the disk and what
// the changed shortcut then does in a GTK field. Run inside the test desktop
// (scripts/with-test-desktop).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "e2e/support/ImmutableFolder.h"
#include "e2e/support/TrayMenu.h"
#include "e2e/support/WindowE2ETest.h"
#include "e2e/support/WriterPausingHalfWay.h"
#include "model/HelperFileChangedError.h"
#include "model/HelperMarkdownParser.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString editE2ETitle = QStringLiteral("Edit Helper");
const QString editE2EPanelTitle = QStringLiteral("Quillmot helpers");

// Fix as a person may have it after editing its file by hand: a header key this version does not
// know, and a prompt of several lines with an empty one among them.
const QByteArray editE2EFixFile = "---\nname: Fix\nsource: selectedText\nworkflow: transform\nkind: custom\n"
                                  "hotkeyMode: press\norder: 0\nsymbolName: sparkles\naccent: blue\n"
                                  "outputMode: autoPaste\npressHotkey: command + shift + g\nmood: cheerful\n---\n"
                                  "Correct the spelling of the text.\nKeep the writer's tone.\n\nNever add words.\n";
const QByteArray editE2ESummarizeFile = "---\nname: Summarize\nsource: selectedText\nkind: custom\norder: 1\n---\n"
                                        "Summarize the text.\n";
const QString editE2ESettingsTitle = QStringLiteral("Quillmot Settings");
const QString editE2ESandboxTitle = QStringLiteral("Quillmot Prompt Sandbox");
const QString editE2EWizardTitle = QStringLiteral("Create Helper");
// The tray menu's rows, counted from its last ("Quit Quillmot" is 1).
constexpr int editE2ESettingsMenuRow = 2;
constexpr int editE2ESandboxMenuRow = 5;

class HelperEditWindowE2ETest : public WindowE2ETest {
protected:
    HelperEditWindowE2ETest()
        : WindowE2ETest(editE2ETitle)
    {
    }

    void SetUp() override
    {
        WindowE2ETest::SetUp();
        if (setUpStopped())
            return;
        writeFile(helperFile(QStringLiteral("fix.md")), editE2EFixFile);
        writeFile(helperFile(QStringLiteral("summarize.md")), editE2ESummarizeFile);
    }
    void TearDown() override
    {
        if (!immutableFolder.isEmpty())
            setFolderImmutable(immutableFolder, false);
        WindowE2ETest::TearDown();
    }

    // Whether the footer's "Back to all helpers" shows inside the edit window.
    bool footerInsideWindow() const
    {
        return waitUntil(
            [&] {
                const QRect inside = windowGeometry(visibleWindowTitled(editE2ETitle));
                const std::optional<QPoint> back
                    = accessibleElementCentre(pid(), editE2ETitle, QStringLiteral("Back to all helpers"));
                return back && inside.contains(*back);
            },
            3000);
    }

    // A click into the prompt editor where it shows `shown`, then `text` (if any) typed at its end.
    void typeAtPromptEnd(const QString &shown, const QString &text)
    {
        std::optional<QPoint> prompt;
        ASSERT_TRUE(waitUntil(
            [&] {
                prompt = accessibleTextCentre(pid(), editE2ETitle, shown);
                return prompt.has_value();
            },
            5000))
            << "no prompt editor showing " << shown.toStdString();
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(prompt->x()), QString::number(prompt->y()),
            QStringLiteral("click"), QStringLiteral("1") }));
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+End") }));
        if (!text.isEmpty())
            ASSERT_TRUE(keys({ QStringLiteral("type"), text }));
    }

    QString helperFile(const QString &name) const { return app->configFolder() + QStringLiteral("/helpers/") + name; }
    bool waitForLog(const QString &text, int timeoutMs = 10000) const { return app->waitForLog(text, timeoutMs); }

    void launch() { WindowE2ETest::launch(QStringLiteral("window:helpersPanel=Super+Shift+H")); }

    // Super+Shift+H, until the panel is mapped and holds the keyboard.
    void showHelpersPanel()
    {
        const qsizetype shown = logCount(QStringLiteral("] helpers panel controller show complete: "));
        ASSERT_TRUE(keys(superShiftHArguments(ReleaseOrder::letterFirst)));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2EPanelTitle).isEmpty(); }, 10000));
        ASSERT_TRUE(waitUntil(
            [&] { return logCount(QStringLiteral("] helpers panel controller show complete: ")) > shown; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2EPanelTitle); }, 5000));
    }

    // The pointer on the row of `helper` in the helpers panel, then a click on the Edit button the
    // hover shows on it; until the edit window is mapped, with the panel gone.
    void editFromHelpersPanel(const QString &helper)
    {
        ASSERT_NO_FATAL_FAILURE(showHelpersPanel());
        // The row is the largest element named after the helper (its title is another).
        QRect row;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<QRect> named = accessibleElementRects(pid(), editE2EPanelTitle, helper);
                if (named.isEmpty())
                    return false;
                row = *std::max_element(named.cbegin(), named.cend(),
                    [](const QRect &a, const QRect &b) { return a.width() * a.height() < b.width() * b.height(); });
                return true;
            },
            5000))
            << accessibleTexts(pid(), editE2EPanelTitle).join(QStringLiteral(" | ")).toStdString();
        // A row is one button on the bus: its Edit button is not told apart. It is drawn 48 wide
        // at the row's right end (10 in), left of the shortcut's key caps (8 apart), and shows only
        // while the pointer is on the row.
        const auto drawnRow = [&] {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, row.x(), row.y(), row.width(), row.height())
                .toImage();
        };
        // What is drawn once the panel's fade or the button's own has ended.
        const auto settled = [&] {
            QImage last = drawnRow();
            waitUntil(
                [&] {
                    pump(40);
                    const QImage now = drawnRow();
                    return std::exchange(last, now) == now;
                },
                3000);
            return last;
        };
        const QImage unhovered = settled();
        const int right = unhovered.width() - 10;
        int capsLeft = right;
        const QColor background = unhovered.pixelColor(unhovered.width() - 3, unhovered.height() / 2);
        for (int x = right - 1, gap = 0; x > unhovered.width() / 2 && gap < 20; --x) {
            bool ink = false;
            for (int y = unhovered.height() / 2 - 8; y <= unhovered.height() / 2 + 8 && !ink; ++y) {
                const QColor c = unhovered.pixelColor(x, y);
                ink = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                        + std::abs(c.blue() - background.blue())
                    > 40;
            }
            gap = ink ? 0 : gap + 1;
            if (ink)
                capsLeft = x;
        }
        const QPoint edit(row.x() + (capsLeft == right ? right : capsLeft - 8) - 24, row.center().y());
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(edit.x()), QString::number(edit.y()) }));
        ASSERT_TRUE(waitUntil([&] { return drawnRow() != unhovered; }, 5000))
            << "the row of " << helper.toStdString() << " did not answer the pointer";
        settled();
        const qsizetype opened = logCount(QStringLiteral("helper edit shown: session="));
        ASSERT_TRUE(keys({ QStringLiteral("click"), QStringLiteral("1") }));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2ETitle).isEmpty(); }, 10000))
            << "no \"Edit Helper\" window";
        EXPECT_TRUE(waitUntil([&] { return logCount(QStringLiteral("helper edit shown: session=")) > opened; }, 5000));
        EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2EPanelTitle).isEmpty(); }, 5000))
            << "the helpers panel stayed up under the edit window";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 5000))
            << "the edit window did not get the keyboard";
    }

    // A click where the window shows the element of that name.
    bool clickElement(const QString &name)
    {
        std::optional<QPoint> at;
        waitUntil(
            [&] {
                at = accessibleElementCentre(pid(), editE2ETitle, name);
                return at.has_value();
            },
            5000);
        return at
            && keys({ QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
                QStringLiteral("click"), QStringLiteral("1") });
    }

    std::optional<QString> focused() const { return accessibleFocusedName(pid(), editE2ETitle); }
    // Tab, a step at a time, until the control of that name has the keyboard.
    bool tabTo(const QString &name)
    {
        for (int tab = 0; tab < 30; ++tab) {
            if (!keys({ QStringLiteral("key"), QStringLiteral("Tab") }))
                return false;
            if (waitUntil([&] { return focused() == name; }, 400))
                return true;
        }
        return false;
    }
    std::optional<QString> shortcutShows() const
    {
        return accessibleElementDescription(pid(), editE2ETitle, QStringLiteral("Shortcut"));
    }

    // Settings from the tray menu, until it shows holding the keyboard.
    void openSettings()
    {
        ASSERT_TRUE(chooseTrayMenuRow(*app, editE2ESettingsMenuRow));
        ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2ESettingsTitle).isEmpty(); }, 10000))
            << "no Settings window";
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ESettingsTitle); }, 5000))
            << "Settings did not get the keyboard";
    }
    void closeSettings()
    {
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
        ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ESettingsTitle).isEmpty(); }, 5000))
            << "Escape left Settings open";
    }
    // In the open Settings: Tab until "Hold Delay" has the keyboard.
    void focusHoldDelay()
    {
        const QString delay = QStringLiteral("Hold Delay");
        bool reached = false;
        for (int tab = 0; tab < 60 && !reached; ++tab) {
            ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Tab") }));
            reached = waitUntil([&] { return accessibleFocusedName(pid(), editE2ESettingsTitle) == delay; }, 400);
        }
        ASSERT_TRUE(reached) << "Tab never reached \"Hold Delay\"";
    }
    // Then Up, a step of 0.1 s.
    void stepHoldDelayUp()
    {
        ASSERT_NO_FATAL_FAILURE(focusHoldDelay());
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Up") }));
    }
    // The window of that title brought to the front with the keyboard.
    void activate(const QString &title)
    {
        const QString window = visibleWindowTitled(title);
        ASSERT_FALSE(window.isEmpty()) << title.toStdString() << " is not shown";
        ASSERT_TRUE(keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }, 5000))
            << title.toStdString() << " did not get the keyboard";
    }
    // The hold delay settings.json holds; its default while it names none.
    double storedHoldDelay() const
    {
        return QJsonDocument::fromJson(readFile(app->configFolder() + QStringLiteral("/settings.json")))
            .object()
            .value(QStringLiteral("voice"))
            .toObject()
            .value(QStringLiteral("holdActivationDelaySeconds"))
            .toDouble(0.5);
    }
    Helper storedHelper(const QString &file) const
    {
        return HelperMarkdownParser::parse(
            QString::fromUtf8(readFile(helperFile(file))), QFileInfo(file).completeBaseName());
    }
    // The helpers panel's shortcut and Ctrl+Return on its first row, Fix; until its edit window
    // holds the keyboard.
    void editFixByKeyboard()
    {
        ASSERT_NO_FATAL_FAILURE(showHelpersPanel());
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 10000))
            << "Ctrl+Return opened no \"Edit Helper\" window with the keyboard";
        ASSERT_TRUE(waitUntil(
            [&] {
                return accessibleTextCentre(pid(), editE2ETitle, QStringLiteral("Correct the spelling")).has_value();
            },
            5000))
            << "the window does not edit Fix";
    }
    // Escape, until neither the edit window nor the helpers panel shows. The panel comes back
    // after the edit window, and looks again up to 0.45 s later, showing itself anew when
    // anything hid it: each look waits that long first.
    void closeEverythingOpen()
    {
        const auto gone = [&] {
            return visibleWindowTitled(editE2ETitle).isEmpty() && visibleWindowTitled(editE2EPanelTitle).isEmpty();
        };
        for (int tries = 0; tries < 6; ++tries) {
            pump(700);
            if (gone())
                return;
            // The Escape goes to the one shown, which need not hold the keyboard (a panel brought
            // up over another window of ours).
            QString shown = visibleWindowTitled(editE2ETitle);
            if (shown.isEmpty())
                shown = visibleWindowTitled(editE2EPanelTitle);
            if (!shown.isEmpty() && activeWindow() != shown)
                keys({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), shown });
            ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
        }
        FAIL() << "the edit window or the helpers panel stayed open";
    }
    // The one helper file written since the folder held `before`; empty until one came.
    QString newHelperFile(const QStringList &before) const
    {
        QStringList created;
        waitUntil(
            [&] {
                created = QDir(app->configFolder() + QStringLiteral("/helpers"))
                              .entryList({ QStringLiteral("*.md") }, QDir::Files);
                created.removeIf([&](const QString &file) { return before.contains(file); });
                return !created.isEmpty();
            },
            10000);
        return created.size() == 1 ? created.constFirst() : QString();
    }
    QStringList helperFiles() const
    {
        return QDir(app->configFolder() + QStringLiteral("/helpers"))
            .entryList({ QStringLiteral("*.md") }, QDir::Files);
    }

    QString immutableFolder;
};

} // namespace

// One helper's whole round: opened from its row at its size and no smaller than its minimum; a
// prompt edit written about 450 ms after the last key, keeping what the form does not show; a
// recorded shortcut written at once and in force at once, the old one let go; Escape closing it,
// back to the helpers panel.
// Without the pointer: the panel's shortcut, Down from Fix to Summarize and Ctrl+Return open
// Summarize's Edit Helper window; its "Popup" output, pressed through the accessibility bus as a
// screen reader does, reaches the file.
TEST_F(HelperEditWindowE2ETest, TheKeyboardAloneOpensAHelperForEditingAndTheBusPressesAnOutput)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(showHelpersPanel());
    const qsizetype opened = logCount(QStringLiteral("helper edit shown: session="));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Down") }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2ETitle).isEmpty(); }, 10000))
        << "Ctrl+Return opened no \"Edit Helper\" window";
    EXPECT_TRUE(waitUntil([&] { return logCount(QStringLiteral("helper edit shown: session=")) > opened; }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] { return accessibleTextCentre(pid(), editE2ETitle, QStringLiteral("Summarize the text.")).has_value(); },
        5000))
        << "the window does not edit Summarize";
    const auto outputMode = [&] {
        return HelperMarkdownParser::parse(
            QString::fromUtf8(readFile(helperFile(QStringLiteral("summarize.md")))), QStringLiteral("summarize"))
            .outputMode;
    };
    EXPECT_NE(outputMode(), Helper::OutputMode::popupWindow);

    ASSERT_TRUE(waitUntil([&] { return accessiblePress(pid(), editE2ETitle, QStringLiteral("Popup")); }, 5000))
        << "no \"Popup\" that can be pressed";
    EXPECT_TRUE(waitUntil([&] { return outputMode() == Helper::OutputMode::popupWindow; }, 5000))
        << readFile(helperFile(QStringLiteral("summarize.md"))).toStdString();
}

TEST_F(HelperEditWindowE2ETest, AnEditedPromptAndShortcutReachTheFileAndTheNewShortcutRunsTheHelper)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("hello")));
    ASSERT_NO_FATAL_FAILURE(editFromHelpersPanel(QStringLiteral("Fix")));
    const QString window = visibleWindowTitled(editE2ETitle);

    // Its size, as much of its height as an 800-pixel screen has room for under the title bar
    // (the window and its frame whole on the screen), then the smallest a window manager lets it
    // become.
    const QRect opened = windowGeometry(window);
    EXPECT_TRUE(fitsTheWorkArea(window));
    EXPECT_EQ(opened.width(), 670);
    EXPECT_EQ(opened.height(),
        std::min(782, workArea().height() - (framedWindowGeometry(window).height() - opened.height())));
    ASSERT_TRUE(keys({ QStringLiteral("windowsize"), window, QStringLiteral("300"), QStringLiteral("300") }));
    EXPECT_TRUE(waitUntil([&] { return windowGeometry(window).size() == QSize(640, 680); }, 5000))
        << "shrunk to " << windowGeometry(window).size().width() << "x" << windowGeometry(window).size().height();

    // A prompt edit: the file waits for the typing to pause, then holds the new first line with
    // everything else of the file as it was.
    const QByteArray before = readFile(helperFile(QStringLiteral("fix.md")));
    std::optional<QPoint> prompt;
    ASSERT_TRUE(waitUntil(
        [&] {
            prompt = accessibleTextCentre(pid(), editE2ETitle, QStringLiteral("Correct the spelling"));
            return prompt.has_value();
        },
        5000))
        << "no prompt editor showing Fix's prompt";
    ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(prompt->x()), QString::number(prompt->y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Home") }));
    ASSERT_TRUE(
        keys({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Gently. ") }));
    QElapsedTimer sinceTyping;
    sinceTyping.start();
    pump(150);
    EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))), before) << "written while the typing went on";
    ASSERT_TRUE(waitUntil([&] { return readFile(helperFile(QStringLiteral("fix.md"))) != before; }, 5000))
        << "the prompt edit never reached the file";
    const qint64 savedAfter = sinceTyping.elapsed();
    std::printf("[measure] prompt written %lld ms after the last key\n", static_cast<long long>(savedAfter));
    EXPECT_GE(savedAfter, 300);
    EXPECT_TRUE(waitForLog(QStringLiteral("helper edit save scheduled target=custom reason=prompt ")));
    const QString written = QString::fromUtf8(readFile(helperFile(QStringLiteral("fix.md"))));
    EXPECT_TRUE(written.contains(QStringLiteral("\nmood: cheerful\n"))) << written.toStdString();
    EXPECT_TRUE(written.endsWith(QStringLiteral(
        "---\nGently. Correct the spelling of the text.\nKeep the writer's tone.\n\nNever add words.\n")))
        << written.toStdString();

    // A new shortcut, Super+Alt+J, let go letter first: written without the pause.
    ASSERT_TRUE(clickElement(QStringLiteral("Shortcut")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return accessibleElementDescription(pid(), editE2ETitle, QStringLiteral("Shortcut"))
                == QStringLiteral("Press shortcut...");
        },
        5000))
        << "the recorder did not start listening";
    const QByteArray beforeShortcut = readFile(helperFile(QStringLiteral("fix.md")));
    const qsizetype registered = logCount(QStringLiteral("hotkey registration complete: "));
    ASSERT_TRUE(
        keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"), QStringLiteral("alt"),
            QStringLiteral("keydown"), QStringLiteral("j"), QStringLiteral("keyup"), QStringLiteral("j"),
            QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("keyup"), QStringLiteral("super") }));
    QElapsedTimer sinceShortcut;
    sinceShortcut.start();
    ASSERT_TRUE(waitUntil([&] { return readFile(helperFile(QStringLiteral("fix.md"))) != beforeShortcut; }, 5000))
        << "the recorded shortcut never reached the file";
    const qint64 shortcutSavedAfter = sinceShortcut.elapsed();
    std::printf("[measure] shortcut written %lld ms after the keys\n", static_cast<long long>(shortcutSavedAfter));
    EXPECT_LT(shortcutSavedAfter, 450) << "the shortcut waited for the prompt's pause";
    EXPECT_TRUE(waitForLog(QStringLiteral("helper edit immediate save end reason=hotkey ")));
    const Helper recorded = HelperMarkdownParser::parse(
        QString::fromUtf8(readFile(helperFile(QStringLiteral("fix.md")))), QStringLiteral("fix"));
    EXPECT_EQ(recorded.pressKey, QStringLiteral("j"));
    EXPECT_EQ(recorded.effectivePressModifiers(),
        (QList<HotkeyModifier> { HotkeyModifier::command, HotkeyModifier::option }));
    EXPECT_TRUE(QString::fromUtf8(readFile(helperFile(QStringLiteral("fix.md"))))
                    .contains(QStringLiteral("\nmood: cheerful\n")));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList lines = app->logSinceStart().split(QLatin1Char('\n'));
            return logCount(QStringLiteral("hotkey registration complete: ")) > registered
                && lines.filter(QStringLiteral("hotkey registration complete: "))
                       .constLast()
                       .contains(QStringLiteral("helper:Fix=Super+Alt+J"));
        },
        5000))
        << "Super+Alt+J was not registered for Fix";

    // Escape right after typing: the window goes at once, the typing is written on the way out,
    // and the helpers panel comes back; the panel's own Escape then hands the keyboard back.
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }, 5000))
        << "the recorder did not give the keyboard back";
    ASSERT_TRUE(waitUntil(
        [&] {
            prompt = accessibleTextCentre(pid(), editE2ETitle, QStringLiteral("Gently."));
            return prompt.has_value();
        },
        5000));
    ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(prompt->x()), QString::number(prompt->y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+End") }));
    const qsizetype returned = logCount(QStringLiteral("helper edit return: showing helpers panel session="));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("Thanks.") }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    QElapsedTimer sinceEscape;
    sinceEscape.start();
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000)) << "Escape left it open";
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(helperFile(QStringLiteral("fix.md"))).endsWith("Never add words.Thanks.\n"); }, 5000))
        << readFile(helperFile(QStringLiteral("fix.md"))).toStdString();
    std::printf("[measure] closed and written %lld ms after Escape\n", static_cast<long long>(sinceEscape.elapsed()));
    // Written before the host hears of the close.
    EXPECT_TRUE(waitForLog(QStringLiteral("helper edit close callback: session=")));
    const QString closing = app->logSinceStart();
    const qsizetype flushed = closing.lastIndexOf(QStringLiteral("helper edit pending save flush end target=custom "));
    EXPECT_GE(flushed, 0);
    EXPECT_LT(flushed, closing.lastIndexOf(QStringLiteral("helper edit close callback: session=")));
    EXPECT_TRUE(waitForLog(QStringLiteral("helper edit window cancelOperation")));
    EXPECT_TRUE(waitForLog(QStringLiteral("helper edit windowWillClose: visible=true")));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2EPanelTitle).isEmpty(); }, 5000))
        << "the helpers panel did not come back";
    EXPECT_GT(logCount(QStringLiteral("helper edit return: showing helpers panel session=")), returned);
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2EPanelTitle); }, 5000));
    // The return checks 0.18 s and 0.45 s later that the panel is still up, and shows it again
    // when anything hid it, an Escape too: a person reads the panel a moment first. (Those checks
    // log only when they act, so there is nothing to wait for but the time.)
    pump(int(std::max<qint64>(0, 600 - sinceReturn.elapsed())));
    const qsizetype hidden = logCount(QStringLiteral("helpers panel controller hide complete: visibleAfter=false"));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2EPanelTitle).isEmpty(); }, 5000));
    ASSERT_TRUE(waitUntil(
        [&] { return logCount(QStringLiteral("helpers panel controller hide complete: visibleAfter=false")) > hidden; },
        5000));

    // In a GTK field: the old shortcut is only keys the field takes ("G" for the selected word);
    // the word typed again and selected, the new one, let go modifiers first, runs Fix on it.
    field.reset();
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("recieve")));
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("receive")));
    const qsizetype runs = logCount(QStringLiteral("] helper run requested: helper=Fix"));
    ASSERT_TRUE(keys(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g"))));
    ASSERT_TRUE(field->waitForText(QStringLiteral("G end"))) << field->text().toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("BackSpace") }));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("recieve") }));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("shift+Home") }));
    ASSERT_TRUE(field->waitForText(QStringLiteral("recieve end"))) << field->text().toStdString();
    ASSERT_TRUE(
        keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"), QStringLiteral("alt"),
            QStringLiteral("keydown"), QStringLiteral("j"), QStringLiteral("keyup"), QStringLiteral("alt"),
            QStringLiteral("keyup"), QStringLiteral("super"), QStringLiteral("keyup"), QStringLiteral("j") }));
    EXPECT_TRUE(field->waitForText(QStringLiteral("receive end"), 20000)) << field->text().toStdString();
    EXPECT_EQ(logCount(QStringLiteral("] helper run requested: helper=Fix")), runs + 1);
    QList<RecordedRequest> asked = server.requests();
    asked.removeIf([](const RecordedRequest &request) { return request.path != QStringLiteral("/v1/responses"); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.constFirst().body.contains("recieve"));
    EXPECT_TRUE(asked.constFirst().body.contains("Gently. Correct the spelling of the text."));
}

// By keyboard alone, as someone who listens to the other choice: the panel's shortcut and
// Ctrl+Return open Fix; Tab reaches its shortcut's mode at "Press", Right moves the choice to
// "Hold" (no shortcut shown) and Left back to "Press", which shows Fix's shortcut again; Escape
// closes the window. Fix's file is byte for byte as it was, and nothing was written to it. A move
// to "Hold" that is kept still reaches the file.
TEST_F(HelperEditWindowE2ETest, TheShortcutModeMovedAndMovedBackByTheArrowsLeavesTheFileAsItWas)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(showHelpersPanel());
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2ETitle).isEmpty(); }, 10000))
        << "Ctrl+Return opened no \"Edit Helper\" window";
    ASSERT_TRUE(waitUntil(
        [&] { return accessibleTextCentre(pid(), editE2ETitle, QStringLiteral("Correct the spelling")).has_value(); },
        5000))
        << "the window does not edit Fix";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 5000));
    ASSERT_EQ(shortcutShows(), QString()) << "Fix's shortcut is not shown";

    ASSERT_TRUE(tabTo(QStringLiteral("Press"))) << focused().value_or(QStringLiteral("(none)")).toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Right") }));
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Hold"); }, 5000))
        << focused().value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shortcutShows() == QStringLiteral("No hotkey"); }, 5000));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Left") }));
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Press"); }, 5000))
        << focused().value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shortcutShows() == QString(); }, 5000))
        << "the form shows " << shortcutShows().value_or(QStringLiteral("(nothing)")).toStdString();

    const qsizetype closed = logCount(QStringLiteral("helper edit close callback: session="));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000)) << "Escape left it open";
    ASSERT_TRUE(
        waitUntil([&] { return logCount(QStringLiteral("helper edit close callback: session=")) > closed; }, 5000));
    EXPECT_EQ(readFile(fix).toStdString(), editE2EFixFile.toStdString());
    EXPECT_EQ(logCount(QStringLiteral("helper edit immediate save begin")), 0);
    EXPECT_EQ(logCount(QStringLiteral("helper edit pending save flush begin")), 0);

    // Moved to "Hold" and kept: the close writes Fix in hold mode without its shortcut, each line
    // in its place.
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2EPanelTitle); }, 5000))
        << "the helpers panel did not come back";
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 10000));
    ASSERT_TRUE(tabTo(QStringLiteral("Press"))) << focused().value_or(QStringLiteral("(none)")).toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Right") }));
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Hold"); }, 5000));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    const QByteArray kept = QByteArray(editE2EFixFile)
                                .replace("hotkeyMode: press\n", "hotkeyMode: hold\n")
                                .replace("pressHotkey: command + shift + g\n", "");
    EXPECT_TRUE(waitUntil([&] { return readFile(fix) == kept; }, 5000)) << readFile(fix).toStdString();
}

// Quitting with the window open, as a log-out (SIGTERM) or the tray's "Quit Quillmot" does, writes
// what the window held back as its close would: " Mine" typed at the end of Fix's name and at once
// its shortcut's mode moved by the keyboard from "Press" to "Hold" (the move keeps the name's
// waiting save back with it, so nothing is written before the quit) are both in Fix's file, each
// line in its place.
TEST_F(HelperEditWindowE2ETest, QuittingWithTheWindowOpenWritesTheNameAndTheModeItHeldBack)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    const QByteArray kept = QByteArray(editE2EFixFile)
                                .replace("name: Fix\n", "name: Fix Mine\n")
                                .replace("hotkeyMode: press\n", "hotkeyMode: hold\n")
                                .replace("pressHotkey: command + shift + g\n", "");
    const struct {
        const char *name;
        std::function<::testing::AssertionResult()> quit;
    } ways[] = {
        { "SIGTERM",
            [&] {
                return ::kill(static_cast<pid_t>(pid()), SIGTERM) == 0 ? ::testing::AssertionSuccess()
                                                                       : ::testing::AssertionFailure() << "no kill";
            } },
        { "Quit Quillmot", [&] { return chooseTrayMenuRow(*app, 1); } },
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        writeFile(fix, editE2EFixFile);
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(showHelpersPanel());
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+Return") }));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 10000))
            << "Ctrl+Return opened no \"Edit Helper\" window with the keyboard";

        // How many Tabs lead from the name to the mode, so that the switch can follow the typing
        // well within the name's 450 ms.
        ASSERT_TRUE(clickElement(QStringLiteral("Name")));
        ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Name"); }, 5000));
        QStringList tabs { QStringLiteral("key") };
        while (focused() != QStringLiteral("Press") && tabs.size() <= 30) {
            ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Tab") }));
            tabs << QStringLiteral("Tab");
            waitUntil([&] { return focused() == QStringLiteral("Press"); }, 400);
        }
        ASSERT_EQ(focused(), QStringLiteral("Press"));
        ASSERT_TRUE(clickElement(QStringLiteral("Name")));
        ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Name"); }, 5000));
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("End") }));
        ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Mine") }));
        ASSERT_TRUE(keys(tabs << QStringLiteral("Right")));
        ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Hold"); }, 5000))
            << focused().value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_TRUE(waitUntil([&] { return shortcutShows() == QStringLiteral("No hotkey"); }, 5000));
        // Well past the name's wait: the switch holds it back with itself.
        pump(1000);
        ASSERT_EQ(readFile(fix).toStdString(), editE2EFixFile.toStdString()) << "written before the quit";

        ASSERT_TRUE(way.quit());
        ASSERT_TRUE(waitUntil([&] { return app->process().state() == QProcess::NotRunning; }, 15000))
            << "still running after the quit";
        EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(readFile(fix).toStdString(), kept.toStdString());
    }
}

// The footer's Delete asks for a second click; then the helper's file is gone, the window closes,
// the helpers panel comes back without the helper, and the other helper's file is as it was.
TEST_F(HelperEditWindowE2ETest, DeleteAfterItsConfirmationRemovesTheHelpersFile)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("hello")));
    ASSERT_NO_FATAL_FAILURE(editFromHelpersPanel(QStringLiteral("Fix")));

    std::optional<QPoint> button;
    ASSERT_TRUE(waitUntil(
        [&] {
            button = accessibleElementCentre(pid(), editE2ETitle, QStringLiteral("Delete"));
            return button.has_value();
        },
        5000));
    ASSERT_TRUE(clickElement(QStringLiteral("Delete")));
    // Armed, it turns red; the file stays until the second click.
    const auto armed = [&] {
        const QImage shot
            = QGuiApplication::primaryScreen()->grabWindow(0, button->x() - 6, button->y() - 3, 12, 6).toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() - c.green() > 80 && c.red() - c.blue() > 80;
            }
        }
        return red > shot.width() * shot.height() / 4;
    };
    EXPECT_TRUE(waitUntil(armed, 3000)) << "the button did not turn red";
    EXPECT_TRUE(QFile::exists(helperFile(QStringLiteral("fix.md")))) << "one click deleted";
    EXPECT_FALSE(visibleWindowTitled(editE2ETitle).isEmpty());

    ASSERT_TRUE(clickElement(QStringLiteral("Delete")));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(helperFile(QStringLiteral("fix.md"))); }, 5000))
        << "the helper's file is still there";
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2EPanelTitle).isEmpty(); }, 5000))
        << "the helpers panel did not come back";
    // Its one row left, now the first: "Summarize, shortcut 1".
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList texts = accessibleTexts(pid(), editE2EPanelTitle);
            return texts.filter(QRegularExpression(QStringLiteral("^Fix\\b"))).isEmpty()
                && texts.contains(QStringLiteral("Summarize, shortcut 1"));
        },
        5000))
        << accessibleTexts(pid(), editE2EPanelTitle).join(QStringLiteral(" | ")).toStdString();
    // The other helper moved up a place and kept the rest.
    const QString summarize = QString::fromUtf8(readFile(helperFile(QStringLiteral("summarize.md"))));
    EXPECT_TRUE(summarize.contains(QStringLiteral("\norder: 0\n"))) << summarize.toStdString();
    EXPECT_EQ(summarize,
        QString::fromUtf8(editE2ESummarizeFile).replace(QStringLiteral("order: 1"), QStringLiteral("order: 0")));
    EXPECT_FALSE(app->logSinceStart().contains(QStringLiteral("Could not delete helper")));
}

// A helpers folder that takes no writes: the form says why the save failed and keeps the edit,
// which the next change writes once the folder takes writes again; a close whose save fails is
// told in an error status as the write failure it is, never as a refused shortcut.
TEST_F(HelperEditWindowE2ETest, AFolderThatTakesNoWritesIsReportedAndTheEditIsKeptForTheNextSave)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("hello")));
    ASSERT_NO_FATAL_FAILURE(editFromHelpersPanel(QStringLiteral("Fix")));
    const QString folder = app->configFolder() + QStringLiteral("/helpers");
    const QString fix = helperFile(QStringLiteral("fix.md"));
    if (!setFolderImmutable(folder, true))
        GTEST_SKIP() << "chattr +i needs root on a file system that has the attribute";
    immutableFolder = folder;
    const QByteArray before = readFile(fix);

    ASSERT_NO_FATAL_FAILURE(typeAtPromptEnd(QStringLiteral("Correct the spelling"), QStringLiteral(" Thanks.")));
    ASSERT_TRUE(waitForLog(QStringLiteral("helper edit debounced save issue target=custom reason=prompt ")));
    // The form keeps saying so (the notice's texts are not on the accessibility bus).
    EXPECT_TRUE(waitForLog(QStringLiteral(" issue=Could not save helper durationMs=")));
    // The notice takes room from the prompt, never the footer: "Back to all helpers" stays inside
    // the window.
    EXPECT_TRUE(footerInsideWindow()) << "the notice pushed the footer out of the window";
    EXPECT_EQ(readFile(fix), before);

    // Writable again: the next key writes both edits.
    ASSERT_TRUE(setFolderImmutable(folder, false));
    ASSERT_NO_FATAL_FAILURE(typeAtPromptEnd(QStringLiteral("Correct the spelling"), QStringLiteral("!")));
    EXPECT_TRUE(waitUntil([&] { return readFile(fix).endsWith("Never add words. Thanks.!\n"); }, 5000))
        << readFile(fix).toStdString();
    EXPECT_TRUE(footerInsideWindow());

    // Not writable at the close: Escape still closes, and the status says what failed.
    ASSERT_TRUE(setFolderImmutable(folder, true));
    const QByteArray saved = readFile(fix);
    ASSERT_NO_FATAL_FAILURE(typeAtPromptEnd(QStringLiteral("Correct the spelling"), QStringLiteral("?")));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000)) << "Escape left it open";
    ASSERT_TRUE(waitForLog(QStringLiteral("helper edit flush refused: title=Could not save helper")));
    ASSERT_TRUE(waitForLog(QStringLiteral("error status: Could not save helper: ")));
    const QString log = app->logSinceStart();
    const QString status = log.mid(log.lastIndexOf(QStringLiteral("error status: Could not save helper: ")))
                               .section(QLatin1Char('\n'), 0, 0);
    std::printf("[seen] %s\n", qPrintable(status));
    EXPECT_FALSE(status.contains(QStringLiteral("shortcut"), Qt::CaseInsensitive)) << status.toStdString();
    EXPECT_GT(status.size(), QStringLiteral("error status: Could not save helper: ").size()) << "no detail";
    EXPECT_EQ(readFile(fix), saved);
}

// Another program deletes Fix's file while its Edit Helper is open: what the person types next is
// not saved, the window says so in words that name the file, and the file is not made again,
// neither by that save nor by the close, whose status tells it once more.
TEST_F(HelperEditWindowE2ETest, AHelperFileDeletedElsewhereIsToldInTheWindowAndNotMadeAgain)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());

    const qsizetype reloads = logCount(QStringLiteral("reloadConfiguration: "));
    ASSERT_TRUE(QFile::remove(fix));
    ASSERT_TRUE(waitUntil([&] { return logCount(QStringLiteral("reloadConfiguration: ")) > reloads; }, 5000))
        << "the deletion was not read";
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 5000));
    ASSERT_NO_FATAL_FAILURE(typeAtPromptEnd(QStringLiteral("Correct the spelling"), QStringLiteral(" Thanks.")));

    const QString told = helperFileGoneMessage(QDir::cleanPath(fix));
    QStringList shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = accessibleTexts(pid(), editE2ETitle);
            return shown.contains(QStringLiteral("Could not save helper")) && shown.contains(told);
        },
        5000))
        << shown.join(QStringLiteral(" | ")).toStdString();
    std::printf("[seen] %s\n", qPrintable(told));
    pump(1000);
    EXPECT_FALSE(QFileInfo::exists(fix)) << "the save made the file again";

    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000)) << "Escape left it open";
    EXPECT_TRUE(
        waitUntil([&] { return accessibleTexts(pid(), QStringLiteral("Quillmot status")).contains(told); }, 5000))
        << accessibleTexts(pid(), QStringLiteral("Quillmot status")).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(QFileInfo::exists(fix)) << "the close made the file again";
    EXPECT_FALSE(QFileInfo::exists(helperFile(QStringLiteral("fix-2.md"))));
}

// A name cleared in the window and left blank past the save delay is never written: the file the
// user keeps (a key this version does not know, a comment, a model line, CR LF line ends) stays
// byte for byte, through the close too; a name typed afterwards changes its one line only.
TEST_F(HelperEditWindowE2ETest, AClearedNameIsNotSavedAndTheUsersLinesStay)
{
    const QByteArray handKept = "---\r\nauthor: Ana\r\n# my own notes\r\nname: Fix\r\nmodel: gpt-4.1\r\n"
                                "source: selectedText\r\nkind: custom\r\norder: 0\r\n"
                                "pressHotkey: command + shift + g\r\n---\r\n"
                                "Correct the spelling of the text.\r\n";
    writeFile(helperFile(QStringLiteral("fix.md")), handKept);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("hello")));
    ASSERT_NO_FATAL_FAILURE(editFromHelpersPanel(QStringLiteral("Fix")));

    ASSERT_TRUE(clickElement(QStringLiteral("Name")));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace") }));
    ASSERT_TRUE(
        waitUntil([&] { return accessibleTexts(pid(), editE2ETitle).filter(QStringLiteral("Fix")).isEmpty(); }, 5000))
        << accessibleTexts(pid(), editE2ETitle).join(QStringLiteral(" | ")).toStdString();
    // Well past the 450 ms after the last key.
    pump(1500);
    EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))), handKept);
    EXPECT_FALSE(app->logSinceStart().contains(QStringLiteral("helper edit save scheduled target=custom")));

    // Another name: its line alone changes.
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("Fixer") }));
    const QByteArray renamed = QByteArray(handKept).replace("name: Fix\r\n", "name: Fixer\r\n");
    EXPECT_TRUE(waitUntil([&] { return readFile(helperFile(QStringLiteral("fix.md"))) == renamed; }, 5000))
        << readFile(helperFile(QStringLiteral("fix.md"))).toStdString();

    // Cleared again and closed at once: nothing waits, so nothing is written on the way out.
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace") }));
    pump(200);
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000)) << "Escape left it open";
    ASSERT_TRUE(waitForLog(QStringLiteral("helper edit close callback: session=")));
    EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))), renamed);
    EXPECT_TRUE(waitUntil(
        [&] {
            return !accessibleTexts(pid(), editE2EPanelTitle)
                        .filter(QRegularExpression(QStringLiteral("^Fixer")))
                        .isEmpty();
        },
        5000))
        << accessibleTexts(pid(), editE2EPanelTitle).join(QStringLiteral(" | ")).toStdString();
}

// Settings opened once and closed, then a helper changed elsewhere, then a setting changed in
// Settings (Hold Delay a step up): the helper stays as it was left. A renamed helper keeps its new
// name; a shortcut recorded in Edit Helper stays in the file and runs the helper; a helper saved
// from the Prompt Sandbox and one made by Create Helper keep their files and prompts; a helper
// deleted in Edit Helper stays deleted.
TEST_F(HelperEditWindowE2ETest, AHelperChangedAfterSettingsWasOpenedStaysThroughTheNextSettingsChange)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    QString made; // the file a case's new helper was written to
    QString madePrompt;
    const auto madeStays = [&] {
        ASSERT_FALSE(made.isEmpty());
        EXPECT_TRUE(QFile::exists(helperFile(made))) << made.toStdString() << " is gone";
        EXPECT_EQ(storedHelper(made).prompt.trimmed().toStdString(), madePrompt.trimmed().toStdString());
    };
    const struct {
        const char *name;
        std::function<void()> change;
        std::function<void()> stays;
    } cases[] = {
        { "a name changed in Edit Helper",
            [&] {
                ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
                ASSERT_TRUE(clickElement(QStringLiteral("Name")));
                ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Name"); }, 5000));
                ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("End") }));
                ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Mine") }));
                ASSERT_TRUE(waitUntil(
                    [&] { return storedHelper(QStringLiteral("fix.md")).name == QStringLiteral("Fix Mine"); }, 5000))
                    << readFile(fix).toStdString();
                ASSERT_NO_FATAL_FAILURE(closeEverythingOpen());
            },
            [&] {
                EXPECT_EQ(readFile(fix).toStdString(),
                    QByteArray(editE2EFixFile).replace("name: Fix\n", "name: Fix Mine\n").toStdString());
            } },
        { "a shortcut recorded in Edit Helper",
            [&] {
                ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
                ASSERT_TRUE(clickElement(QStringLiteral("Shortcut")));
                ASSERT_TRUE(waitUntil([&] { return shortcutShows() == QStringLiteral("Press shortcut..."); }, 5000))
                    << "the recorder did not start listening";
                ASSERT_TRUE(keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"),
                    QStringLiteral("alt"), QStringLiteral("keydown"), QStringLiteral("j"), QStringLiteral("keyup"),
                    QStringLiteral("j"), QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("keyup"),
                    QStringLiteral("super") }));
                ASSERT_TRUE(waitUntil(
                    [&] { return storedHelper(QStringLiteral("fix.md")).pressKey == QStringLiteral("j"); }, 5000))
                    << readFile(fix).toStdString();
                ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 5000));
                ASSERT_NO_FATAL_FAILURE(closeEverythingOpen());
            },
            [&] {
                const Helper stored = storedHelper(QStringLiteral("fix.md"));
                EXPECT_EQ(stored.pressKey, QStringLiteral("j")) << readFile(fix).toStdString();
                EXPECT_EQ(stored.effectivePressModifiers(),
                    (QList<HotkeyModifier> { HotkeyModifier::command, HotkeyModifier::option }));
                ASSERT_NO_FATAL_FAILURE(openField(QStringLiteral("recieve")));
                server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("receive")));
                ASSERT_TRUE(keys({ QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("keydown"),
                    QStringLiteral("alt"), QStringLiteral("keydown"), QStringLiteral("j"), QStringLiteral("keyup"),
                    QStringLiteral("alt"), QStringLiteral("keyup"), QStringLiteral("super"), QStringLiteral("keyup"),
                    QStringLiteral("j") }));
                EXPECT_TRUE(field->waitForText(QStringLiteral("receive end"), 20000))
                    << "Super+Alt+J did not run Fix: " << field->text().toStdString();
                field.reset();
            } },
        { "a helper deleted in Edit Helper",
            [&] {
                ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
                ASSERT_TRUE(clickElement(QStringLiteral("Delete")));
                pump(300);
                ASSERT_TRUE(clickElement(QStringLiteral("Delete")));
                ASSERT_TRUE(waitUntil([&] { return !QFile::exists(fix); }, 5000)) << "Fix's file is still there";
                ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000));
                ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2EPanelTitle).isEmpty(); }, 5000));
                ASSERT_NO_FATAL_FAILURE(closeEverythingOpen());
            },
            [&] { EXPECT_FALSE(QFile::exists(fix)) << readFile(fix).toStdString(); } },
        { "a helper saved from the Prompt Sandbox",
            [&] {
                ASSERT_TRUE(chooseTrayMenuRow(*app, editE2ESandboxMenuRow));
                ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2ESandboxTitle).isEmpty(); }, 10000))
                    << "no Prompt Sandbox";
                const QStringList before = helperFiles();
                ASSERT_NO_FATAL_FAILURE(click(editE2ESandboxTitle, QStringLiteral("Save as Helper")));
                made = newHelperFile(before);
                ASSERT_FALSE(made.isEmpty()) << "no new helper file";
                madePrompt = storedHelper(made).prompt;
                ASSERT_FALSE(madePrompt.trimmed().isEmpty());
                // The helpers panel comes up on the new helper; the sandbox stays behind it.
                ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2EPanelTitle).isEmpty(); }, 10000));
                ASSERT_NO_FATAL_FAILURE(closeEverythingOpen());
            },
            madeStays },
        { "a helper made by Create Helper",
            [&] {
                ASSERT_NO_FATAL_FAILURE(showHelpersPanel());
                ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+n") }));
                ASSERT_TRUE(waitUntil([&] { return !visibleWindowTitled(editE2EWizardTitle).isEmpty(); }, 10000))
                    << "no \"Create Helper\" window";
                ASSERT_NO_FATAL_FAILURE(click(editE2EWizardTitle, QStringLiteral("Transform")));
                ASSERT_NO_FATAL_FAILURE(click(editE2EWizardTitle, QStringLiteral("Next")));
                madePrompt = QStringLiteral("Answer in one short sentence.");
                server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(madePrompt));
                ASSERT_NO_FATAL_FAILURE(click(editE2EWizardTitle, QStringLiteral("Prompt")));
                ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("Be brief") }));
                ASSERT_NO_FATAL_FAILURE(click(editE2EWizardTitle, QStringLiteral("Next")));
                ASSERT_TRUE(waitUntil(
                    [&] {
                        return accessibleTextCentre(pid(), editE2EWizardTitle, QStringLiteral("Text Helper"))
                            .has_value();
                    },
                    5000))
                    << "the wizard did not reach its last step";
                // Its "Create Helper" button: the element of that name that is not the window.
                QList<QRect> named = accessibleElementRects(pid(), editE2EWizardTitle, editE2EWizardTitle);
                named.removeIf([](const QRect &rect) { return rect.width() >= 800; });
                ASSERT_FALSE(named.isEmpty()) << "no \"Create Helper\" button";
                const QStringList before = helperFiles();
                const QPoint at = named.constLast().center();
                ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1") }));
                made = newHelperFile(before);
                ASSERT_FALSE(made.isEmpty()) << "no new helper file";
                ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2EWizardTitle).isEmpty(); }, 10000));
                ASSERT_EQ(storedHelper(made).prompt.trimmed().toStdString(), madePrompt.toStdString());
                pump(500);
                ASSERT_NO_FATAL_FAILURE(closeEverythingOpen());
            },
            madeStays },
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        const QDir helpers(app->configFolder() + QStringLiteral("/helpers"));
        for (const QString &file : helperFiles())
            QFile::remove(helpers.filePath(file));
        writeFile(fix, editE2EFixFile);
        writeFile(helperFile(QStringLiteral("summarize.md")), editE2ESummarizeFile);
        made.clear();
        server.clear(); // a reply an earlier case left unasked
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_NO_FATAL_FAILURE(closeSettings());

        ASSERT_NO_FATAL_FAILURE(each.change());

        const double delay = storedHoldDelay();
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_NO_FATAL_FAILURE(stepHoldDelayUp());
        ASSERT_TRUE(waitUntil([&] { return storedHoldDelay() > delay; }, 5000)) << "Hold Delay was not saved";
        ASSERT_NO_FATAL_FAILURE(closeSettings());
        pump(500);
        each.stays();
        app->stop();
    }
}

// A quit (SIGTERM) while Settings holds a change not yet written and Edit Helper holds a rename
// with a kept switch of its shortcut's mode: both are in the files, whichever window writes first.
TEST_F(HelperEditWindowE2ETest, AQuitWritesBothSettingsAndEditHelperChangesThatWait)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // The rename and at once the switch to "Hold", which keeps the rename back with it until the
    // close. How many Tabs lead from the name to the mode is counted first.
    ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
    ASSERT_TRUE(clickElement(QStringLiteral("Name")));
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Name"); }, 5000));
    QStringList tabs { QStringLiteral("key") };
    while (focused() != QStringLiteral("Press") && tabs.size() <= 30) {
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Tab") }));
        tabs << QStringLiteral("Tab");
        waitUntil([&] { return focused() == QStringLiteral("Press"); }, 400);
    }
    ASSERT_EQ(focused(), QStringLiteral("Press"));
    ASSERT_TRUE(clickElement(QStringLiteral("Name")));
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Name"); }, 5000));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("End") }));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Mine") }));
    ASSERT_TRUE(keys(tabs << QStringLiteral("Right")));
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Hold"); }, 5000));
    pump(1000);
    ASSERT_EQ(readFile(fix).toStdString(), editE2EFixFile.toStdString()) << "written before the quit";

    // Settings in front of it, Hold Delay a step up, and the quit within Settings' wait.
    const double delay = storedHoldDelay();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(stepHoldDelayUp());
    ASSERT_EQ(::kill(static_cast<pid_t>(pid()), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return app->process().state() == QProcess::NotRunning; }, 15000))
        << "still running after the quit";
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_GT(storedHoldDelay(), delay) << "Settings' change is not in settings.json";
    EXPECT_EQ(readFile(fix).toStdString(),
        QByteArray(editE2EFixFile)
            .replace("name: Fix\n", "name: Fix Mine\n")
            .replace("hotkeyMode: press\n", "hotkeyMode: hold\n")
            .replace("pressHotkey: command + shift + g\n", "")
            .toStdString());
}

// A line another program appends to Fix's file while its Edit Helper is open is read by the
// application; the switch to "Hold" then made in the window and its close write the switch onto
// the file as it now is: the appended line stays.
TEST_F(HelperEditWindowE2ETest, AnOutsideEditOfTheHelpersFileStaysThroughTheWindowsSave)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());

    const qsizetype reloads = logCount(QStringLiteral("reloadConfiguration: "));
    QFile file(fix);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Answer in the writer's language.\n");
    file.close();
    ASSERT_TRUE(waitUntil([&] { return logCount(QStringLiteral("reloadConfiguration: ")) > reloads; }, 5000))
        << "the outside edit was not read";

    ASSERT_TRUE(waitUntil([&] { return activeWindow() == visibleWindowTitled(editE2ETitle); }, 5000));
    ASSERT_TRUE(tabTo(QStringLiteral("Press"))) << focused().value_or(QStringLiteral("(none)")).toStdString();
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Right") }));
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Hold"); }, 5000));
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000)) << "Escape left it open";
    ASSERT_TRUE(waitForLog(QStringLiteral("helper edit close callback: session=")));
    EXPECT_EQ(readFile(fix).toStdString(),
        (QByteArray(editE2EFixFile)
                .replace("hotkeyMode: press\n", "hotkeyMode: hold\n")
                .replace("pressHotkey: command + shift + g\n", "")
            + "Answer in the writer's language.\n")
            .toStdString());
}

// What the person types in Edit Helper is what the file gets, whatever is stored meanwhile: a name
// typed with a blank last, then a line appended to the helper's file or another helper's file
// rewritten by another program, then more typed: the blank is still there; a prompt given a new
// line, then a save of Settings, then more typed: the text goes on the new line, not before the
// prompt.
TEST_F(HelperEditWindowE2ETest, WhatIsTypedAfterAHelperIsStoredElsewhereGoesWhereThePersonTypesIt)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    const QString appended = QStringLiteral("Answer in the writer's language.");
    const QByteArray newSummarize = "---\nname: Summarize\nsource: selectedText\nkind: custom\norder: 1\n---\n"
                                    "Summarize the text in three lines.\n";
    // The name: End in it, then " Mine " and its save. Saves within 2 s of the app's own are
    // taken for its own, so another program's edit is made after that (as a person pausing).
    const auto typeNameWithBlankLast = [&] {
        ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
        ASSERT_TRUE(clickElement(QStringLiteral("Name")));
        ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Name"); }, 5000));
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("End") }));
        ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Mine ") }));
        ASSERT_TRUE(waitUntil([&] { return readFile(fix).contains("\nname: Fix Mine"); }, 5000))
            << readFile(fix).toStdString();
        pump(2100);
    };
    const auto readAfter = [&](const std::function<void()> &write) {
        const qsizetype reloads = logCount(QStringLiteral("reloadConfiguration: "));
        write();
        ASSERT_TRUE(waitUntil([&] { return logCount(QStringLiteral("reloadConfiguration: ")) > reloads; }, 5000))
            << "the outside edit was not read";
        pump(300);
    };
    const QString fixPrompt = QStringLiteral("Correct the spelling of the text.\nKeep the writer's tone.\n\n"
                                             "Never add words.");
    const struct {
        const char *name;
        std::function<void()> typeFirst;
        std::function<void()> meanwhile;
        QString typeNext;
        std::function<void()> written;
    } cases[] = {
        { "a name, a line appended to its file", typeNameWithBlankLast,
            [&] {
                readAfter([&] {
                    QFile file(fix);
                    ASSERT_TRUE(file.open(QIODevice::Append));
                    file.write(appended.toUtf8() + "\n");
                });
            },
            QStringLiteral("Two"),
            [&] {
                const Helper stored = storedHelper(QStringLiteral("fix.md"));
                EXPECT_EQ(stored.name.toStdString(), "Fix Mine Two") << readFile(fix).toStdString();
                EXPECT_EQ(stored.prompt, fixPrompt + u'\n' + appended) << readFile(fix).toStdString();
            } },
        { "a name, another helper's file rewritten", typeNameWithBlankLast,
            [&] { readAfter([&] { writeFile(helperFile(QStringLiteral("summarize.md")), newSummarize); }); },
            QStringLiteral("Two"),
            [&] {
                EXPECT_EQ(storedHelper(QStringLiteral("fix.md")).name.toStdString(), "Fix Mine Two")
                    << readFile(fix).toStdString();
                EXPECT_EQ(readFile(helperFile(QStringLiteral("summarize.md"))), newSummarize);
            } },
        { "a prompt line begun, Settings saved",
            [&] {
                ASSERT_NO_FATAL_FAILURE(openSettings());
                ASSERT_NO_FATAL_FAILURE(focusHoldDelay());
                ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
                ASSERT_NO_FATAL_FAILURE(typeAtPromptEnd(QStringLiteral("Correct the spelling"), QString()));
                ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
                ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("Also keep emoji.") }));
                ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Return") }));
                ASSERT_TRUE(waitUntil([&] { return readFile(fix).contains("Also keep emoji."); }, 5000))
                    << readFile(fix).toStdString();
                pump(1000);
            },
            [&] {
                const double delay = storedHoldDelay();
                ASSERT_NO_FATAL_FAILURE(activate(editE2ESettingsTitle));
                ASSERT_EQ(accessibleFocusedName(pid(), editE2ESettingsTitle), QStringLiteral("Hold Delay"));
                ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Up") }));
                ASSERT_TRUE(waitUntil([&] { return storedHoldDelay() > delay; }, 5000)) << "Hold Delay was not saved";
                ASSERT_NO_FATAL_FAILURE(activate(editE2ETitle));
            },
            QStringLiteral("New paragraph."),
            [&] {
                EXPECT_EQ(storedHelper(QStringLiteral("fix.md")).prompt.toStdString(),
                    (fixPrompt + QStringLiteral("\nAlso keep emoji.\nNew paragraph.")).toStdString());
            } },
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        writeFile(fix, editE2EFixFile);
        writeFile(helperFile(QStringLiteral("summarize.md")), editE2ESummarizeFile);
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(each.typeFirst());
        ASSERT_NO_FATAL_FAILURE(each.meanwhile());
        const QByteArray before = readFile(fix);
        ASSERT_TRUE(keys({ QStringLiteral("type"), each.typeNext }));
        ASSERT_TRUE(waitUntil([&] { return readFile(fix) != before; }, 5000)) << "what was typed was not saved";
        pump(600);
        each.written();
        app->stop();
    }
}

// Another program changes Fix's prompt in its file while the person types in Edit Helper, the
// caret at the prompt's end. Each time both stay: a line appended while " Two." waits to be saved;
// a line inserted at the prompt's start, the next words still typed after "Two."; a line appended
// after a blank typed last, the next words after that blank; the very line being typed changed
// too, where the person's text wins and the other version is kept beside the helper and told.
TEST_F(HelperEditWindowE2ETest, APromptChangedInItsFileWhileThePersonTypesKeepsBothAndTheCaretsPlace)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    const QString kept = helperFile(QStringLiteral("fix.other-version.txt"));
    const QString header = QString::fromUtf8(editE2EFixFile.left(editE2EFixFile.indexOf("---\nCorrect") + 4));
    const QString first = QStringLiteral("Correct the spelling of the text.\nKeep the writer's tone.\n\n");
    const auto prompt = [&] { return storedHelper(QStringLiteral("fix.md")).prompt; };
    const auto shown = [&] { return accessibleEditorText(pid(), editE2ETitle, QStringLiteral("Prompt")); };
    // Another program writes the file's prompt anew (an editor saving in place), then the window
    // shows what it wrote.
    const auto writeElsewhere = [&](const QString &text, const QString &expectShown) {
        QFile file(fix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((header + text + u'\n').toUtf8());
        file.close();
        ASSERT_TRUE(waitUntil([&] { return shown() == expectShown; }, 8000))
            << "the window shows: " << shown().value_or(QStringLiteral("(nothing)")).toStdString();
    };
    const auto savedAs = [&](const QString &text) {
        EXPECT_TRUE(waitUntil([&] { return prompt() == text; }, 8000))
            << "the file's prompt: " << prompt().toStdString() << "\nexpected: " << text.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
    ASSERT_NO_FATAL_FAILURE(typeAtPromptEnd(QStringLiteral("Correct the spelling"), QStringLiteral(" Mine.")));
    savedAs(first + QStringLiteral("Never add words. Mine."));

    // " Two." waits to be saved while a line is appended to the file.
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Two.") }));
    {
        QFile file(fix);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("Appended elsewhere.\n");
    }
    savedAs(first + QStringLiteral("Never add words. Mine. Two.\nAppended elsewhere."));
    EXPECT_EQ(shown(), prompt());

    // A line at the prompt's start: the caret stays after "Two.".
    ASSERT_NO_FATAL_FAILURE(writeElsewhere(
        QStringLiteral("Inserted elsewhere.\n") + prompt(), QStringLiteral("Inserted elsewhere.\n") + prompt()));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Three.") }));
    savedAs(QStringLiteral("Inserted elsewhere.\n") + first
        + QStringLiteral("Never add words. Mine. Two. Three.\nAppended elsewhere."));

    // A blank typed last, then a line appended after it: the next words follow the blank.
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("ctrl+End") }));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" ") }));
    pump(650); // its save, which the file's trimming makes no change
    const QString beforeLast = prompt();
    ASSERT_NO_FATAL_FAILURE(writeElsewhere(beforeLast + QStringLiteral("\nLast line elsewhere."),
        QStringLiteral("Inserted elsewhere.\n") + first
            + QStringLiteral("Never add words. Mine. Two. Three.\nAppended elsewhere. \nLast line elsewhere.")));
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral("Four.") }));
    savedAs(beforeLast + QStringLiteral(" Four.\nLast line elsewhere."));

    // The line being typed changed elsewhere as well: the person's text wins, the other version
    // is kept beside the helper and the window names it.
    ASSERT_FALSE(QFileInfo::exists(kept));
    const QString beforeClash = prompt();
    ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Five.") }));
    const QString theirs = QString(beforeClash)
                               .replace(QStringLiteral("Appended elsewhere. Four."),
                                   QStringLiteral("Appended elsewhere. Four, and changed."));
    {
        QFile file(fix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((header + theirs + u'\n').toUtf8());
    }
    savedAs(
        QString(beforeClash)
            .replace(QStringLiteral("Appended elsewhere. Four."), QStringLiteral("Appended elsewhere. Four. Five.")));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(kept); }, 5000)) << "no other version beside the helper";
    EXPECT_EQ(QString::fromUtf8(readFile(kept)).toStdString(), (theirs + u'\n').toStdString());
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList texts = accessibleReadableTexts(pid(), editE2ETitle);
            return texts.contains(QStringLiteral("Another program changed the same lines of this prompt"))
                && texts.join(u'\n').contains(kept);
        },
        5000))
        << accessibleReadableTexts(pid(), editE2ETitle).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(storedHelper(QStringLiteral("fix.md")).name, QStringLiteral("Fix")) << "no second Fix was read";
    EXPECT_EQ(helperFiles(), QStringList({ QStringLiteral("fix.md"), QStringLiteral("summarize.md") }));
}

// Another program writes settings.json in place and pauses 0.9 s half way through, the status's time
// changed in what it writes; meanwhile the person types " Mine" at the end of Fix's name and closes
// the window with Escape, or takes the name back once its save waits and then closes the window,
// or the app is ended (SIGTERM, as at a log-out) with the window open, half a second or only 0.2 s
// into the pause. Once the other program has finished, Fix's file has the name the window showed
// last and settings.json the other program's write, nothing set aside.
TEST_F(HelperEditWindowE2ETest, ANameChangedWhileAnotherProgramPausesHalfWayThroughTheSettingsFileIsSavedOnceFinished)
{
    const QString fix = helperFile(QStringLiteral("fix.md"));
    const QString settings = app->configFolder() + QStringLiteral("/settings.json");
    const QByteArray named = QByteArray(editE2EFixFile).replace("name: Fix\n", "name: Fix Mine\n");
    const QString waits = QStringLiteral(" waits for the settings file to be read (");
    const struct {
        const char *name;
        std::optional<std::chrono::milliseconds> sigterm; // into the pause; else Escape
        bool takenBack; // the name, once its save waits
        int dismissAfter; // what the other program writes
    } cases[] = {
        { "Escape", std::nullopt, false, 8 },
        { "taken back, Escape", std::nullopt, true, 10 },
        { "SIGTERM half a second into the pause", std::chrono::milliseconds(500), false, 9 },
        { "SIGTERM 0.2 s into the pause", std::chrono::milliseconds(200), false, 11 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(fix, editE2EFixFile);
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(editFixByKeyboard());
        ASSERT_TRUE(clickElement(QStringLiteral("Name")));
        ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("Name"); }, 5000));
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("End") }));
        pump(2500); // the quiet time after the launch's own writes is over

        WriterPausingHalfWay writer(
            settings, settingsWithTheirStatusTime(settings, c.dismissAfter), std::chrono::milliseconds(900));
        const qsizetype waited = app->logSinceStart().count(waits);
        const QDateTime writtenBefore = QFileInfo(fix).lastModified();
        ASSERT_TRUE(writer.start());
        QElapsedTimer sinceHalf;
        sinceHalf.start();
        ASSERT_TRUE(keys({ QStringLiteral("type"), QStringLiteral(" Mine") }));
        if (c.takenBack) {
            // The name's save comes 450 ms after its last key, and waits.
            ASSERT_TRUE(waitUntil([&] { return app->logSinceStart().count(waits) == waited + 1; }, 2000))
                << "the name's save did not wait";
            ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("--repeat"), QStringLiteral("5"),
                QStringLiteral("BackSpace") }));
        }
        if (c.sigterm) {
            ASSERT_TRUE(endedIntoThePause(app->process(), sinceHalf, *c.sigterm));
        } else {
            ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("Escape") }));
            ASSERT_TRUE(waitUntil([&] { return visibleWindowTitled(editE2ETitle).isEmpty(); }, 5000))
                << "Escape left the window open";
        }
        if (c.takenBack)
            ASSERT_TRUE(waitUntil([&] { return app->logSinceStart().count(waits) == waited + 2; }, 2000))
                << "the name taken back did not wait behind its change: " << sinceHalf.elapsed()
                << " ms into the pause";
        ASSERT_TRUE(writer.waitUntilFinished());
        // A name taken back leaves the file as it was: it is looked at once the saves have been made.
        if (c.takenBack)
            EXPECT_TRUE(waitUntil([&] { return QFileInfo(fix).lastModified() != writtenBefore; }, 5000))
                << "Fix's file was not written";
        const QByteArray expected = c.takenBack ? editE2EFixFile : named;
        EXPECT_TRUE(waitUntil([&] { return readFile(fix) == expected; }, 5000)) << readFile(fix).toStdString();
        EXPECT_TRUE(theirWriteStayed(settings, c.dismissAfter));
        std::printf("[measure] %s: the name in Fix's file %lld ms after the other program's first half\n", c.name,
            static_cast<long long>(sinceHalf.elapsed()));
        if (!c.sigterm)
            app->stop();
    }
}
