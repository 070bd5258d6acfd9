// The kit keeps the keyboard on a control in every window: a control that hides or turns itself off
// while it has the keyboard hands it to what it names or else to the next control Tab reaches, a
// window that opens with no control holding it gives it to its first, and a focused control that
// fits the view scrolling it is shown whole. Offscreen, on small probe windows.
#include "support/AccessibleTree.h"
#include "ui/UiEngine.h"
#include "ui/WindowView.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace quillmot;

namespace {

class KeyboardFocusViewTest : public ::testing::Test {
protected:
    KeyboardFocusViewTest()
    {
        QObject::connect(UiEngine::engine(), &QQmlEngine::warnings, &sink, [this](const QList<QQmlError> &list) {
            for (const QQmlError &warning : list)
                warnings << warning.toString();
        });
    }

    // Shows `qml` (a root item's body, with the kit imported) in a window of the kit, in front.
    void show(const QByteArray &qml, QSize size = QSize(420, 480))
    {
        QFile file(folder.filePath(QStringLiteral("View.qml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("import QtQuick\nimport Quillmot.Ui\nItem {\n    id: root\n" + qml + "\n}\n");
        file.close();
        UiEngine::engine()->clearComponentCache();
        view = std::make_unique<WindowView>(UiEngine::engine());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setSource(QUrl::fromLocalFile(file.fileName()));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        view->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    QQuickItem *item(const QString &name) { return view->rootObject()->findChild<QQuickItem *>(name); }
    // What has the keyboard: a control by its name (one dimmed that the window keeps it for), else
    // what Qt left it with.
    std::string focusedName()
    {
        const QQuickItem *focused = view->keyboardKeptFor() ? view->keyboardKeptFor() : view->activeFocusItem();
        if (!focused)
            return "<nothing>";
        if (focused->objectName().isEmpty())
            return std::string("<unnamed ") + focused->metaObject()->className() + '>';
        return focused->objectName().toStdString();
    }

    QTemporaryDir folder;
    QObject sink;
    QStringList warnings;
    std::unique_ptr<WindowView> view;
};

} // namespace

TEST_F(KeyboardFocusViewTest, AControlThatGoesAwayWithTheKeyboardHandsItOn)
{
    // The controls stand in a page that scrolls, a scope of its own, as a wizard's or a settings
    // window's do: Qt leaves the keyboard there.
    const QByteArray page = R"(
    width: 420; height: 480
    Flickable {
        anchors.fill: parent
        contentHeight: column.height
        Column {
            id: column
            spacing: 8
            TextField { id: nameField; objectName: "name"; width: 200; label: "Name" }
            Button { objectName: "enable"; text: "Enable"; onClicked: visible = false }
            Button { objectName: "verify"; text: "Verify"; onClicked: enabled = false }
            Row {
                spacing: 8
                Rectangle { objectName: "recorder"; width: 120; height: 24; activeFocusOnTab: true
                            Accessible.role: Accessible.Button; Accessible.name: "Shortcut" }
                IconButton { objectName: "clear"; symbol: "xmark"; hint: "Clear shortcut"
                             KeyboardFocus.replacement: parent.children[0]; onClicked: visible = false }
            }
            Button { objectName: "next"; text: "Next" }
            // A check that ends at once, before the window settles.
            Button { objectName: "quick"; text: "Check"; KeyboardFocus.replacement: nameField
                     onClicked: { enabled = false; Qt.callLater(() => enabled = true) } }
        }
    })";
    const struct {
        const char *pressed;
        const char *then; // where the keyboard is after the press
        const char *afterTab; // and after one Tab more
    } cases[] = {
        { "enable", "verify", "recorder" }, // hidden: on to the next control
        { "verify", "verify", "recorder" }, // dimmed: kept there, Tab going on from it
        { "clear", "recorder", "next" }, // hidden, naming its replacement
        { "quick", "name", "enable" }, // dimmed, naming its replacement, back before the window settled
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pressed);
        ASSERT_NO_FATAL_FAILURE(show(page));
        // Reached with Tab and left a moment, as a person does, then pressed with Return.
        QQuickItem *pressed = test::tabTo(view.get(), QString::fromLatin1(c.pressed));
        ASSERT_NE(pressed, nullptr);
        QTest::qWait(20);
        QTest::keyClick(view.get(), Qt::Key_Return);
        ASSERT_TRUE(c.pressed == std::string("quick") || !(pressed->isVisible() && pressed->isEnabled()))
            << "the press took the control away";
        EXPECT_TRUE(QTest::qWaitFor([&] { return focusedName() == c.then; }, 1000)) << focusedName();
        QTest::keyClick(view.get(), Qt::Key_Tab);
        EXPECT_EQ(focusedName(), c.afterTab);
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(KeyboardFocusViewTest, AWindowThatOpensWithNothingFocusedGivesTheKeyboardToItsFirstControl)
{
    const struct {
        const char *name;
        QByteArray qml;
        const char *focused;
    } cases[] = {
        { "the first of the Tab chain", R"(
    Column {
        ReadableText { text: "Nothing here takes the keyboard by itself" }
        Button { objectName: "first"; text: "First" }
        Button { objectName: "second"; text: "Second" }
    })",
            "first" },
        { "the one the content names", R"(
    KeyboardFocus.first: second
    Column {
        Button { objectName: "first"; text: "First" }
        Button { id: second; objectName: "second"; text: "Second" }
    })",
            "second" },
        { "the one the content names, once it works", R"(
    KeyboardFocus.first: second
    Timer { interval: 30; running: true; onTriggered: second.enabled = true }
    Column {
        Button { objectName: "first"; text: "First" }
        Button { id: second; objectName: "second"; text: "Second"; enabled: false }
    })",
            "second" },
        { "a control that took it itself keeps it", R"(
    Column {
        Button { objectName: "first"; text: "First" }
        Button { objectName: "second"; text: "Second"; focus: true }
    })",
            "second" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(show(c.qml));
        // Held by the control itself, not merely kept for it while it is dimmed.
        const auto holdsIt = [&] { return !view->keyboardKeptFor() && focusedName() == c.focused; };
        if (!QTest::qWaitFor(holdsIt, 5000)) {
            ADD_FAILURE() << focusedName() << (view->keyboardKeptFor() ? ", kept for it" : "");
            continue;
        }
        QTest::qWait(50);
        EXPECT_TRUE(holdsIt()) << focusedName() << ": the keyboard moved on";
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(KeyboardFocusViewTest, AFocusedControlThatFitsTheViewScrollingItIsShownWhole)
{
    // A text area below the fold of a page: its text, its frame and the ring around it fit the
    // page's height, so all of them show once Tab reaches it, not only the text inside.
    ASSERT_NO_FATAL_FAILURE(show(R"(
    Flickable {
        objectName: "page"
        anchors.fill: parent
        clip: true
        contentHeight: column.height
        Column {
            id: column
            x: 8
            spacing: 8
            Button { text: "Before" }
            Item { width: 10; height: 300 }
            TextArea { objectName: "area"; width: 300; height: 150; label: "Prompt"; text: "Correct the spelling." }
            Item { width: 10; height: 300 }
        }
    })",
        QSize(420, 240)));
    auto *area = item(QStringLiteral("area"));
    ASSERT_NE(area, nullptr);
    auto *editor = area->property("editor").value<QQuickItem *>();
    ASSERT_EQ(test::tabUntil(view.get(), [&](const QQuickItem *at) { return at == editor; }), editor);
    QTest::qWait(20);
    QQuickItem *ring = nullptr;
    for (QQuickItem *candidate : area->findChildren<QQuickItem *>()) {
        if (QByteArray(candidate->metaObject()->className()).startsWith("FocusRing") && candidate->isVisible())
            ring = candidate;
    }
    ASSERT_NE(ring, nullptr) << "the area rings its focus";
    EXPECT_TRUE(test::detail::inView(area)) << "the frame shows whole";
    EXPECT_TRUE(test::detail::inView(ring)) << "and the ring around it";
    // Back up with Shift+Tab and down again: from above, the same.
    QTest::keyClick(view.get(), Qt::Key_Backtab);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    QTest::qWait(20);
    EXPECT_TRUE(test::detail::inView(ring)) << "reached from above";
}

// A control that dims because of the person's own key (its work runs, its end is reached) keeps
// the keyboard: the same key pressed again, as a person holding it does, changes no other control
// and presses neither the next one nor the window's default button; Tab goes on from its place;
// and a control that works again has the keyboard back, its ring showing, so that the key presses
// it again. One that hides while it works, naming itself, waits the same way.
TEST_F(KeyboardFocusViewTest, AControlThatDimsWithTheKeyboardKeepsItAndItsKeyChangesNothingElse)
{
    const QByteArray page = R"(
    property int runs: 0
    property int saves: 0
    property bool working: false
    Timer { id: work; interval: 300; onTriggered: root.working = false }
    Column {
        spacing: 8
        Button { objectName: "run"; text: "Run"; enabled: !root.working
                 onClicked: { root.runs += 1; root.working = true; work.start() } }
        Button { objectName: "decrease"; text: "Decrease"; property int value: 1; enabled: value > 0
                 onClicked: value -= 1 }
        Toggle { objectName: "duck"; text: "Duck Output"; checked: true; onToggled: checked = !checked }
        Button { id: generate; objectName: "generate"; text: "Generate"; visible: !root.working
                 KeyboardFocus.replacement: generate
                 onClicked: { root.runs += 1; root.working = true; work.start() } }
        Button { objectName: "save"; text: "Save"; isDefault: true; onClicked: root.saves += 1 }
    })";
    const struct {
        const char *control;
        Qt::Key key;
        bool worksAgain; // whether its work ends and it takes the key once more
        const char *afterTab;
    } cases[] = {
        { "run", Qt::Key_Return, true, "decrease" },
        { "run", Qt::Key_Space, true, "decrease" },
        { "decrease", Qt::Key_Return, false, "duck" },
        { "decrease", Qt::Key_Space, false, "duck" },
        { "generate", Qt::Key_Return, true, "save" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.control) + (c.key == Qt::Key_Return ? " Return" : " Space"));
        ASSERT_NO_FATAL_FAILURE(show(page));
        ASSERT_NE(test::tabTo(view.get(), QString::fromLatin1(c.control)), nullptr);
        const QStringList faults = test::repeatedKeyFaults(view.get(), c.key);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        EXPECT_EQ(focusedName(), c.control);
        EXPECT_EQ(view->rootObject()->property("saves").toInt(), 0) << "the default button was pressed";
        if (QQuickItem *kept = view->keyboardKeptFor(); kept && kept->isVisible()) {
            const QList<QQuickItem *> parts = kept->findChildren<QQuickItem *>();
            EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const QQuickItem *part) {
                return QByteArray(part->metaObject()->className()).startsWith("FocusRing") && part->isVisible();
            })) << "no ring shows where the keyboard is kept";
        }
        if (c.worksAgain) {
            QQuickItem *control = item(QString::fromLatin1(c.control));
            ASSERT_TRUE(QTest::qWaitFor([&] { return control->isVisible() && control->isEnabled(); }, 2000));
            test::letTheWindowSettle();
            EXPECT_TRUE(control->hasActiveFocus()) << focusedName();
            EXPECT_TRUE(control->property("visualFocus").toBool()) << "its ring shows again";
            EXPECT_EQ(view->keyboardKeptFor(), nullptr);
            QTest::keyClick(view.get(), c.key);
            EXPECT_EQ(view->rootObject()->property("runs").toInt(), 2);
        } else {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            EXPECT_EQ(focusedName(), c.afterTab);
            QTest::keyClick(view.get(), Qt::Key_Backtab);
            EXPECT_EQ(focusedName(), "run") << "Shift+Tab goes back from its place too";
        }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}
