// A helper's shortcut recorded in a real window on the test desktop: clicks and keys come from
// xdotool, key events through the X11 key monitor, registered shortcuts through the X11 hot-key
// center, whose presses during a recording become the collision notice.
#include "DesktopSupport.h"

#include "core/Clock.h"
#include "model/HelperMarkdownParser.h"
#include "platform/HotKeyCenter.h"
#include "platform/KeyEventMonitor.h"
#include "platform/x11/X11Platform.h"
#include "support/QmlWarnings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "system/HotKeyManager.h"
#include "system/HotkeyCaptureShield.h"
#include "triggers/KeyMapper.h"
#include "ui/UiEngine.h"
#include "windows/HelperAuthoring/HelperHotkeyEditorModel.h"

#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

// Drives the helper shortcut editor with real clicks and keys, then checks the edited Helper, the
// status message and the depth of HotkeyCaptureShield. In each test show() comes first, since it
// builds the model and its window; clickRecorder() then starts a recording, and press() sends a
// combination and waits for a condition showing that the editor answered. The shield is a
// singleton shared by the tests of the process, so the fixture checks that its depth is 0 before
// and after each one. The function declared here is handed to UiEngine::registerTypes before the
// QML of the test window is compiled.
void qml_register_types_Quillmot_Windows();

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Lists are compared in order, so command has to stand before shift here, as the recorder reports
// them.
const QList<HotkeyModifier> superShift { HotkeyModifier::command, HotkeyModifier::shift };

// Blocks until the program ends, for ten seconds at most, and returns its standard output. A
// program that cannot start yields an empty string, which LayoutGuard turns into its fallback.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The keyboard layout the desktop had, put back whatever the test does.
class LayoutGuard {
public:
    LayoutGuard()
    {
        // The query prints one setting per line. From "layout:  de" the part after the first colon
        // is taken and trimmed to "de"; a list such as "us,de" is kept whole.
        const QString query = run(QStringLiteral("setxkbmap"), { QStringLiteral("-query") });
        for (const QString &line : query.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("layout:")))
                m_layout = line.section(QLatin1Char(':'), 1).trimmed();
        }
        // The destructor passes this value as the only argument, so it must not be empty.
        if (m_layout.isEmpty())
            m_layout = QStringLiteral("us");
    }
    // A failed ASSERT returns from the test body, and the destructor still runs then, so a test
    // that stops halfway does not leave its layout to the next one.
    ~LayoutGuard() { run(QStringLiteral("setxkbmap"), { m_layout }); }

private:
    QString m_layout;
};

// The item named `name` among the items drawn under `item`.
QQuickItem *drawnItem(QQuickItem *item, const QString &name)
{
    // Depth first, the item itself before its children, so the first match in drawing-tree order
    // wins. The walk follows childItems() because an item's visual parent need not be its QObject
    // parent. Without a match the result is null, which callers must check.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = drawnItem(child, name))
            return found;
    }
    return nullptr;
}

// Combines the modifiers into the bit mask that registration takes: command and option give the
// two flags joined by OR, an empty list gives 0, and a repeated modifier changes nothing. Whatever
// is not command, shift or option counts as control.
quint32 carbonOf(const QList<HotkeyModifier> &modifiers)
{
    quint32 value = 0;
    for (const HotkeyModifier modifier : modifiers) {
        value |= modifier == HotkeyModifier::command ? CarbonModifier::command
            : modifier == HotkeyModifier::shift      ? CarbonModifier::shift
            : modifier == HotkeyModifier::option     ? CarbonModifier::option
                                                     : CarbonModifier::control;
    }
    return value;
}

// Owns the X11 monitor, the hot-key center and the editor with its window. The monitor is declared
// before the editor, which is built on a reference to it, so it is destroyed later.
class HelperHotkeyRecorderE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves the test body out, but TearDown() still runs, with the pointers still
        // null; resetting those does nothing.
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        monitor = x11::createKeyEventMonitor();
        hotKeys = x11::createHotKeyCenter();
        // A depth left over from an earlier test would shift the exact depths the tests expect.
        ASSERT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    }

    void TearDown() override
    {
        // The window goes first because its QML holds a plain pointer to the editor. The depth is
        // checked after both are gone, so a test that stopped in the middle of a recording must
        // have let go of the shield as well.
        window.reset();
        editor.reset();
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    }

    // The editor of `helper` in a window of its own, in front.
    void show(const Helper &helper)
    {
        HelperHotkeyEditorModel::Callbacks callbacks;
        // Stands in for the save: nullopt accepts the changed copy, a problem refuses it. The only
        // refusal is a copy whose signature equals that of the other helper, and it carries that
        // helper's name for the message.
        callbacks.onChange = [this](const Helper &copy) -> std::optional<HelperSaveProblem> {
            // The other helper holds Super+Alt+T.
            if (copy.hotkeyValidationSignature() == other.hotkeyValidationSignature())
                return HelperSaveProblem::shortcut(
                    ShortcutRecordingIssue::duplicateShortcut(*copy.hotkeyDisplay(), other.name));
            return std::nullopt;
        };
        // Counts how often a recording was left, whether by a recorded shortcut or by Escape.
        callbacks.onRecorderExit = [this] { ++exits; };
        editor = std::make_unique<HelperHotkeyEditorModel>(*monitor, Clock::system(), helper, callbacks);

        UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
        QQmlComponent component(UiEngine::engine());
        // The editor is a required property, so the window cannot be created without the initial
        // value passed below. The source is this string; the URL only gives it a location.
        component.setData(R"(
            import QtQuick
            import Quillmot.Ui
            import Quillmot.Windows
            Window {
                id: host
                required property HelperHotkeyEditorModel editor
                title: "Quillmot hotkey recorder test"
                width: 700
                height: 160
                color: Theme.windowBackground
                HelperHotkeyEditor {
                    objectName: "editor"
                    x: 20
                    y: 20
                    editor: host.editor
                    columnWidth: 320
                }
            })",
            QUrl::fromLocalFile(home.file(QStringLiteral("RecorderHost.qml"))));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The cast gives null when creation fails or the root is no QQuickWindow, and the next
        // assertion catches both. From here on the unique_ptr owns the window.
        window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            { { QStringLiteral("editor"), QVariant::fromValue(editor.get()) } })));
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
        // Keys sent without a window id go to the focused window, so nothing may be typed before
        // this one is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // xdotool takes the window as a decimal id. Each show() makes a new window, so the id is
        // renewed with it.
        windowID = QString::number(window->winId());
    }

    // A click on the press field, as a person makes it.
    void clickRecorder()
    {
        // The middle of the field is mapped to scene coordinates, which takes in the editor's
        // offset of 20, 20 inside the window. Returning only once the recorder records keeps the
        // next key from arriving too early. An ASSERT in here leaves only this function, so
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        QQuickItem *recorder = drawnItem(window->contentItem(), QStringLiteral("pressRecorder"));
        ASSERT_TRUE(recorder);
        const QPointF point = recorder->mapToScene(QPointF(recorder->width() / 2, recorder->height() / 2));
        ASSERT_TRUE(clickInWindow(windowID, point.toPoint()));
        ASSERT_TRUE(waitUntil([this] { return editor->recorder()->isRecording(); }, 3000));
    }

    // Presses a combination and waits until the field has answered it.
    void press(const QString &combination, const std::function<bool()> &answered)
    {
        // The condition must be false before the key is sent; one that already holds would end the
        // wait at once and prove nothing.
        ASSERT_TRUE(keys({ QStringLiteral("key"), combination }));
        ASSERT_TRUE(waitUntil(answered, 3000)) << combination.toStdString();
    }

    std::unique_ptr<KeyEventMonitor> monitor;
    std::unique_ptr<HotKeyCenter> hotKeys;
    TempHome home;
    QmlWarnings warnings;
    std::unique_ptr<HelperHotkeyEditorModel> editor;
    std::unique_ptr<QQuickWindow> window;
    QString windowID;
    int exits = 0;
    // Never shown in a window: it is the rival whose shortcut and name the collision test expects
    // to see in the message.
    Helper other = HelperMarkdownParser::parse(
        QStringLiteral("---\nhotkey: super+alt+t\n---\nTranslate."), QStringLiteral("Translate"));
};

TEST_F(HelperHotkeyRecorderE2E, AClickRecordsAndTheKeyRulesAnswerRealKeys)
{
    ASSERT_NO_FATAL_FAILURE(
        show(HelperMarkdownParser::parse(QStringLiteral("---\n---\nFix it."), QStringLiteral("Fix"))));
    ASSERT_NO_FATAL_FAILURE(clickRecorder());
    // One recording holds the shield exactly once; the depth has to be back at 0 when the
    // recording ends.
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 1);

    press(QStringLiteral("super+shift+k"), [this] { return !editor->recorder()->isRecording(); });
    EXPECT_EQ(editor->helper().pressKey, QStringLiteral("k"));
    EXPECT_EQ(editor->helper().pressModifiers, superShift);
    EXPECT_EQ(editor->recorder()->keyCaps(),
        (QStringList { QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("K") }));
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    EXPECT_EQ(exits, 1);

    // The second recording starts with K already stored, so the end of the test can show that
    // neither the refusals nor Escape changed it.
    ASSERT_NO_FATAL_FAILURE(clickRecorder());
    struct Refusal {
        const char *combination;
        const char *message;
    };
    // A refusal keeps the recorder running, so one click serves all four rows. Space and Left come
    // without a modifier too, yet they get the message about the key, not the one asking for a
    // modifier.
    for (const Refusal &refusal : { Refusal { "k", "Add Super, Alt, Ctrl, or Shift" },
             Refusal { "super+k", "Super-only shortcuts are not allowed" },
             Refusal { "space", "This key is not supported yet" },
             Refusal { "Left", "This key is not supported yet" } }) {
        SCOPED_TRACE(refusal.combination);
        // Clears the previous refusal. Otherwise isErrorStatus() would still be true and press()
        // would not wait for the answer to this key.
        editor->showIssue(std::nullopt);
        press(QString::fromLatin1(refusal.combination), [this] { return editor->isErrorStatus(); });
        EXPECT_EQ(editor->statusMessage(), QString::fromLatin1(refusal.message));
        EXPECT_TRUE(editor->recorder()->isRecording());
    }
    press(QStringLiteral("Escape"), [this] { return !editor->recorder()->isRecording(); });
    pump(200);
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    // One exit for the recorded shortcut and one for Escape; the four refusals in between add
    // none.
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(editor->helper().pressKey, QStringLiteral("k")); // unchanged
    EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
}

TEST_F(HelperHotkeyRecorderE2E, AKeySentStraightToTheWindowKeepsItsOwnModifiers)
{
    // Sent to the window, the keys pass no keyboard: only the event itself says Super and Shift
    // were down.
    ASSERT_NO_FATAL_FAILURE(
        show(HelperMarkdownParser::parse(QStringLiteral("---\n---\nFix it."), QStringLiteral("Fix"))));
    ASSERT_NO_FATAL_FAILURE(clickRecorder());
    // Another window of ours in front: xdotool then sends the keys to the recorder's window
    // instead of typing them.
    QWindow front;
    front.resize(200, 100);
    front.show();
    front.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    // Losing the front must not end the recording, and checking it here keeps that failure apart
    // from one caused by the key.
    ASSERT_TRUE(editor->recorder()->isRecording());
    ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("--window"), windowID, QStringLiteral("super+shift+k") }));
    // Waits for either outcome, so a refused key fails on the message below instead of running
    // into the timeout.
    ASSERT_TRUE(waitUntil([this] { return !editor->recorder()->isRecording() || editor->isErrorStatus(); }, 3000));
    EXPECT_EQ(editor->statusMessage(),
        QStringLiteral("Works globally in any app. Some apps may use the same keys, so conflicts are possible."));
    EXPECT_EQ(editor->helper().pressKey, QStringLiteral("k"));
    EXPECT_EQ(editor->helper().pressModifiers, superShift);
}

TEST_F(HelperHotkeyRecorderE2E, AVoiceHelperTakesAKeyAlone)
{
    ASSERT_NO_FATAL_FAILURE(
        show(HelperMarkdownParser::parse(QStringLiteral("---\nsource: voice\n---\n"), QStringLiteral("Dictate"))));
    // The rule under test depends on the source, so the parsed helper is checked before any key is
    // sent. The same bare K is refused for the helper without a source in the first test.
    ASSERT_EQ(editor->helper().source, Helper::Source::voice);
    ASSERT_NO_FATAL_FAILURE(clickRecorder());
    press(QStringLiteral("k"), [this] { return !editor->recorder()->isRecording(); });
    EXPECT_EQ(editor->helper().pressKey, QStringLiteral("k"));
    EXPECT_TRUE(editor->helper().pressModifiers.isEmpty());
    EXPECT_EQ(editor->recorder()->keyCaps(), QStringList { QStringLiteral("K") });
}

TEST_F(HelperHotkeyRecorderE2E, ACombinationAnotherHelperHoldsEndsTheRecordingWithItsOwner)
{
    ASSERT_NO_FATAL_FAILURE(
        show(HelperMarkdownParser::parse(QStringLiteral("---\n---\nFix it."), QStringLiteral("Fix"))));
    // The other helper's shortcut is registered; while a recorder records, its press becomes the
    // notice instead of a run, as the application's dispatcher does it.
    HotKeyManager manager(*hotKeys);
    int runs = 0;
    int notices = 0;
    manager.registerHotKeys(
        { { KeyMapper::keyCodes().value(*other.pressKey), carbonOf(other.effectivePressModifiers()) } },
        [&](quint32, HotKeyEventKind kind) {
            // Other kinds of event, such as a release, must not count, or one key press could be
            // counted twice.
            if (kind != HotKeyEventKind::pressed)
                return;
            // The depth decides what a press means: above 0 a recorder is listening and gets the
            // owner's name and shortcut, at 0 the helper would run.
            if (HotkeyCaptureShield::instance().depth() > 0) {
                ++notices;
                HotkeyCaptureShield::instance().postCollision({ other.name, *other.hotkeyDisplay() });
            } else {
                ++runs;
            }
        });
    ASSERT_NO_FATAL_FAILURE(clickRecorder());
    press(QStringLiteral("super+alt+t"), [this] { return !editor->recorder()->isRecording(); });
    EXPECT_EQ(editor->statusMessage(), QStringLiteral("Super+Alt+T is already used by Translate"));
    // One press gives one notice and no run, so the shield must still be held when the hot key is
    // delivered.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(runs, 0);
    // The helper started without a shortcut, and the refused one must not have been stored.
    EXPECT_FALSE(editor->helper().pressKey);
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
}

TEST_F(HelperHotkeyRecorderE2E, TheSameShortcutRecordedUnderTwoLayoutsRegistersAndFires)
{
    // Created before the first layout change, so that it reads the layout the desktop came with.
    LayoutGuard guard;
    // Z sits where Y is on a US keyboard: the layout decides which key is Z.
    const Helper written
        = HelperMarkdownParser::parse(QStringLiteral("---\nhotkey: super+shift+z\n---\n"), QStringLiteral("f"));
    for (const char *layout : { "de", "us" }) {
        SCOPED_TRACE(layout);
        run(QStringLiteral("setxkbmap"), { QString::fromLatin1(layout) });
        // The layout change reaches this process as events, which need time to be handled before
        // keys are sent.
        pump(200);
        ASSERT_NO_FATAL_FAILURE(
            show(HelperMarkdownParser::parse(QStringLiteral("---\n---\nFix it."), QStringLiteral("Fix"))));
        ASSERT_NO_FATAL_FAILURE(clickRecorder());
        press(QStringLiteral("super+shift+z"), [this] { return !editor->recorder()->isRecording(); });
        const Helper recorded = editor->helper();
        // What was recorded has to equal the shortcut written as text in key, modifiers, signature
        // and serialized form, whichever physical key gave the Z.
        EXPECT_EQ(recorded.effectiveKey(), written.effectiveKey());
        EXPECT_EQ(recorded.effectivePressModifiers(), written.effectivePressModifiers());
        EXPECT_EQ(recorded.hotkeyValidationSignature(), written.hotkeyValidationSignature());
        EXPECT_EQ(
            HelperMarkdownParser::serializePressHotkey(recorded), HelperMarkdownParser::serializePressHotkey(written));

        // Made anew in each round and only after the recording, so the shortcut is registered
        // under the layout in force and cannot catch the press meant for the recorder.
        HotKeyManager manager(*hotKeys);
        int fired = 0;
        // The comparison adds 1 for a press and 0 for any other kind.
        manager.registerHotKeys(
            { { KeyMapper::keyCodes().value(*recorded.pressKey), carbonOf(recorded.pressModifiers) } },
            [&](quint32, HotKeyEventKind kind) { fired += kind == HotKeyEventKind::pressed; });
        ASSERT_TRUE(keys({ QStringLiteral("key"), QStringLiteral("super+shift+z") }));
        EXPECT_TRUE(waitUntil([&] { return fired == 1; }, 3000));
        // Same order as in TearDown(). It is needed here too, because the next show() replaces the
        // editor, and the old window must not outlive the one it points to.
        window.reset();
        editor.reset();
    }
}

} // namespace
