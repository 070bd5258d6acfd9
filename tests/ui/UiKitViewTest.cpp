// The kit's controls, offscreen: each loads in the light and the dark appearance without a QML
// warning, a screen reader can name, read and press each one, the keyboard reaches each with Tab
// and presses it, and a text field's context menu cuts, copies, pastes and selects all.
#include "support/AccessibleTree.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"
#include "ui/WindowView.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quillmot;

namespace {

class UiKitViewTest : public ::testing::Test {
protected:
    UiKitViewTest()
    {
        QObject::connect(UiEngine::engine(), &QQmlEngine::warnings, &sink, [this](const QList<QQmlError> &list) {
            for (const QQmlError &warning : list)
                warnings << warning.toString();
        });
    }
    ~UiKitViewTest() override { Theme::instance()->setDark(false); }

    // Shows `qml` (a root item's body, with the kit imported) in a window of the kit's engine, tall
    // enough for the longest column of controls: a control below the window is out of reach.
    QQuickItem *show(const QByteArray &qml)
    {
        QFile file(folder.filePath(QStringLiteral("View.qml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("import QtQuick\nimport Quillmot.Ui\nItem {\n    id: root\n    width: 420\n    height: 640\n" + qml
            + "\n}\n");
        file.close();
        UiEngine::engine()->clearComponentCache();
        view = std::make_unique<WindowView>(UiEngine::engine());
        view->setSource(QUrl::fromLocalFile(file.fileName()));
        EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view->rootObject();
    }

    QObject *child(const char *name) { return view->rootObject()->findChild<QObject *>(QLatin1String(name)); }

    QTemporaryDir folder;
    QObject sink;
    QStringList warnings;
    std::unique_ptr<WindowView> view;
};

} // namespace

TEST_F(UiKitViewTest, EveryControlLoadsInBothAppearancesWithoutWarnings)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        QQuickItem *root = show(R"(
    Column {
        spacing: Theme.spacingMedium
        TextField { objectName: "field"; width: 300; text: "hello"; warning: true }
        TextArea { width: 300; height: 80; text: "first line\nsecond line" }
        Row {
            spacing: Theme.spacingMedium
            Button { text: "Save"; accent: true }
            Button { text: "Delete"; symbol: "trash"; destructive: true }
            Button { text: "Off"; enabled: false }
        }
        Toggle { text: "Launch at login"; checked: true }
        Card { SectionHeader { text: "General" } }
        KeyCaps { tokens: ["Ctrl", "K"]; showHold: true }
        KeyCap { text: "esc" }
        GlassBackground { width: 60; height: 30; cornerRadius: Theme.radiusPanel }
        HoverHint { text: "A hint"; shown: true }
        Banner { width: 360; title: "Settings save failed"; detail: "The disk is full"; error: true }
        SegmentedPicker { model: ["Auto", "Light", "Dark"]; currentIndex: 2 }
        DecimalSpinBox { value: 0.5; to: 5; stepSize: 0.1; suffix: "sec" }
        ValueRow { width: 400; title: "Hold Delay"; detail: "Delay before hold shortcuts start"; Toggle { } }
        Row {
            spacing: Theme.spacingMedium
            IconButton { symbol: "trash"; hint: "Delete" }
            MenuField { model: ["System Default", "USB Microphone"]; currentIndex: 1 }
            MenuField { model: ["System Default", "USB Microphone"]; symbol: "mic.fill"; dividerAfter: 0 }
            DecimalSpinBox { value: 0.18; from: 0.02; to: 0.6; stepSize: 0.02; decimals: 2; displayText: "18%"; textWidth: 36 }
        }
    })");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(child("field")->property("color").value<QColor>(), Theme::instance()->text());
        const QImage picture = view->grabWindow();
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(UiKitViewTest, EveryControlIsNamedAndPressedByAScreenReaderAndReachedWithTheKeyboard)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        QQuickItem *root = show(R"(
    property int saves: 0
    property int deletes: 0
    property int dismissals: 0
    property int picked: 0
    property real delay: 0.5
    Column {
        spacing: Theme.spacingMedium
        TextField { objectName: "name"; width: 300; label: "Name"; placeholderText: "Helper name" }
        TextArea { objectName: "prompt"; width: 300; height: 60; label: "Prompt" }
        Button { objectName: "save"; text: "Save"; accent: true; isDefault: true; onClicked: root.saves += 1 }
        Toggle { objectName: "toggle"; text: "Launch at login" }
        SegmentedPicker { model: ["Auto", "Light", "Dark"]; currentIndex: root.picked; onActivated: index => root.picked = index }
        DecimalSpinBox { label: "Hold Delay"; value: root.delay; to: 5; stepSize: 0.5; suffix: "sec"; onEdited: v => root.delay = v }
        MenuField { objectName: "menu"; label: "Microphone"; model: ["System Default", "USB Microphone"]; currentIndex: 1 }
        IconButton { objectName: "deleteIcon"; symbol: "trash"; hint: "Delete"; onClicked: root.deletes += 1 }
        Banner { width: 360; title: "Settings save failed"; detail: "The disk is full"; onDismissed: root.dismissals += 1 }
        ValueRow { width: 400; title: "Hold Delay"; detail: "Delay before hold shortcuts start" }
        Row { SectionHeader { text: "General" } KeyCaps { tokens: ["Ctrl", "K"]; showHold: true } }
        HelperSegmentedPicker { titles: ["Popup", "Paste"]; currentIndex: root.picked; onActivated: index => root.picked = index }
        HelperDeleteButton { onDeleteConfirmed: root.deletes += 10 }
    })");
        ASSERT_NE(root, nullptr);
        const QStringList faults = test::accessibilityFaults(view.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();

        // Each press through the reader does what a click does, toggles and segments included.
        const auto value = [root](const char *name) { return root->property(name).toDouble(); };
        const struct {
            const char *name;
            std::function<double()> observe;
            double after;
        } presses[] = {
            { "Save", [&] { return value("saves"); }, 1 },
            { "Launch at login", [&] { return child("toggle")->property("checked").toDouble(); }, 1 },
            { "Dark", [&] { return value("picked"); }, 2 },
            { "Paste", [&] { return value("picked"); }, 1 },
            { "Delete", [&] { return value("deletes"); }, 1 },
            { "Close", [&] { return value("dismissals"); }, 1 },
            { "Microphone",
                [&] { return child("menu")->property("popup").value<QObject *>()->property("visible").toDouble(); },
                1 },
        };
        for (const auto &press : presses) {
            SCOPED_TRACE(press.name);
            const std::optional<test::AccessibleNode> node
                = test::findAccessible(view.get(), QString::fromLatin1(press.name));
            ASSERT_TRUE(node);
            EXPECT_TRUE(test::pressAccessible(*node));
            EXPECT_TRUE(QTest::qWaitFor([&] { return press.observe() == press.after; }, 2000)) << press.observe();
        }
        // The spin button is one node: its value read, stepped by its own actions and written
        // (onto its grid) through the bus, its text as its description; its − and + are not on it.
        const std::optional<test::AccessibleNode> spin = test::findAccessible(view.get(), QStringLiteral("Hold Delay"));
        ASSERT_TRUE(spin);
        EXPECT_EQ(spin->role, QAccessible::SpinBox);
        ASSERT_NE(spin->accessible->valueInterface(), nullptr);
        EXPECT_EQ(spin->accessible->valueInterface()->currentValue().toDouble(), 0.5);
        EXPECT_EQ(spin->accessible->valueInterface()->maximumValue().toDouble(), 5);
        spin->accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        EXPECT_EQ(value("delay"), 1);
        EXPECT_EQ(spin->accessible->valueInterface()->currentValue().toDouble(), 1);
        spin->accessible->valueInterface()->setCurrentValue(2.2);
        EXPECT_EQ(value("delay"), 2);
        EXPECT_EQ(spin->accessible->text(QAccessible::Description).toStdString(), "2.0 sec");
        spin->accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        EXPECT_EQ(value("delay"), 1.5);
        for (const char *part : { "Increase Hold Delay", "Decrease Hold Delay", "+", "−" })
            EXPECT_FALSE(test::findAccessible(view.get(), QString::fromUtf8(part))) << part;
        // The menu field is read by its label, its choice as its description.
        EXPECT_EQ(test::findAccessible(view.get(), QStringLiteral("Microphone"))->description,
            QStringLiteral("USB Microphone"));
        QTest::keyClick(view.get(), Qt::Key_Escape);

        // Tab goes through every control and out of the text area again; the button it reaches
        // wears its ring, Space and Return press the focused control, and Return where the focus
        // takes no Return presses the default button.
        child("name")->setProperty("focus", true);
        qobject_cast<QQuickItem *>(child("name"))->forceActiveFocus(Qt::TabFocusReason);
        QSet<QQuickItem *> reached;
        for (int tab = 0; tab < 24; ++tab) {
            reached << view->activeFocusItem();
            QTest::keyClick(view.get(), Qt::Key_Tab);
        }
        EXPECT_GE(reached.size(), 11)
            << "text field, text area, button, toggle, a stop in each picker, the spin button, "
               "menu, icon button, banner close, delete";
        QQuickItem *save = qobject_cast<QQuickItem *>(child("save"));
        QQuickItem *prompt = qobject_cast<QQuickItem *>(child("prompt"))->property("editor").value<QQuickItem *>();
        prompt->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(view.get(), Qt::Key_Tab);
        EXPECT_EQ(view->activeFocusItem(), save) << "Tab leaves the text area";
        const QList<QQuickItem *> parts = save->findChildren<QQuickItem *>();
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](QQuickItem *ring) {
            return ring->property("shown").toBool() && ring->isVisible();
        })) << "the focused button wears a ring";
        const double saves = value("saves");
        QQuickItem *toggle = qobject_cast<QQuickItem *>(child("toggle"));
        toggle->forceActiveFocus(Qt::TabFocusReason);
        const bool checked = toggle->property("checked").toBool();
        QTest::keyClick(view.get(), Qt::Key_Space);
        EXPECT_NE(toggle->property("checked").toBool(), checked) << "Space presses the focused control";
        EXPECT_EQ(value("saves"), saves);
        QTest::keyClick(view.get(), Qt::Key_Return);
        EXPECT_EQ(toggle->property("checked").toBool(), checked) << "Return turns the focused switch back";
        const double deletes = value("deletes");
        qobject_cast<QQuickItem *>(child("deleteIcon"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(view.get(), Qt::Key_Return);
        EXPECT_EQ(value("deletes"), deletes + 1) << "Return presses the focused button";
        EXPECT_EQ(value("saves"), saves) << "and not the default one";
        qobject_cast<QQuickItem *>(child("name"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(view.get(), Qt::Key_Return);
        EXPECT_EQ(value("saves"), saves + 1) << "a single-line field lets Return through to the default button";
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(UiKitViewTest, ReturnOnAFocusedButtonOfTheWindowsOwnMakingPressesItNotTheDefaultOne)
{
    // A pressable of a window's own making that takes no Return itself: the window presses it.
    show(R"(
    property int saves: 0
    property int skips: 0
    Column {
        Rectangle { objectName: "skip"; width: 60; height: 20; activeFocusOnTab: true
                    Accessible.role: Accessible.Button; Accessible.name: "Skip"
                    Accessible.onPressAction: root.skips += 1 }
        TextField { objectName: "name"; width: 200; label: "Name" }
        Button { objectName: "apply"; text: "Apply"; onClicked: root.skips += 10 }
        Button { text: "Save"; isDefault: true; onClicked: root.saves += 1 }
    })");
    test::AccessibilityOn on;
    qobject_cast<QQuickItem *>(child("skip"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->rootObject()->property("skips").toInt(), 1);
    EXPECT_EQ(view->rootObject()->property("saves").toInt(), 0);
    qobject_cast<QQuickItem *>(child("name"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->rootObject()->property("skips").toInt(), 1);
    EXPECT_EQ(view->rootObject()->property("saves").toInt(), 1);

    // A kit button takes plain Return itself, and leaves Ctrl+Return to the window.
    qobject_cast<QQuickItem *>(child("apply"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(view->rootObject()->property("skips").toInt(), 1);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(view->rootObject()->property("skips").toInt(), 21);
    EXPECT_EQ(view->rootObject()->property("saves").toInt(), 1);
}

TEST_F(UiKitViewTest, ATextFieldsContextMenuCutsCopiesPastesAndSelectsAll)
{
    show(R"(
    TextField { objectName: "field"; width: 300; text: "hello world" })");
    QObject *field = child("field");
    ASSERT_NE(field, nullptr);
    QObject *cut = child("cutItem");
    QObject *copy = child("copyItem");
    QObject *paste = child("pasteItem");
    QObject *selectAll = child("selectAllItem");
    ASSERT_TRUE(cut && copy && paste && selectAll);
    EXPECT_FALSE(cut->property("enabled").toBool()) << "nothing selected";
    EXPECT_FALSE(copy->property("enabled").toBool());

    // The right button opens the menu.
    auto *fieldItem = qobject_cast<QQuickItem *>(field);
    QTest::mouseClick(view.get(), Qt::RightButton, {}, fieldItem->mapToScene(QPointF(20, 10)).toPoint());
    QObject *menu = child("contextMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("visible").toBool(); }, 30000)) << "the menu shows";

    QMetaObject::invokeMethod(selectAll, "triggered");
    EXPECT_EQ(field->property("selectedText").toString(), QString("hello world"));
    EXPECT_TRUE(copy->property("enabled").toBool());
    QMetaObject::invokeMethod(copy, "triggered");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("hello world"));

    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QMetaObject::invokeMethod(selectAll, "triggered");
    QMetaObject::invokeMethod(cut, "triggered");
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("hello world"));
    EXPECT_TRUE(paste->property("enabled").toBool());
    QMetaObject::invokeMethod(paste, "triggered");
    EXPECT_EQ(field->property("text").toString(), QString("hello world"));

    field->setProperty("readOnly", true);
    QMetaObject::invokeMethod(selectAll, "triggered");
    EXPECT_FALSE(cut->property("enabled").toBool()) << "a read-only field keeps its text";
    EXPECT_TRUE(copy->property("enabled").toBool());
    EXPECT_FALSE(paste->property("enabled").toBool());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// A secure field typed in, pasted into (by key and from its menu), edited in the middle, typed
// over and given an input method's text: the secret is what was typed, a screen reader is told it is a password field,
// and the field's node never reads four characters in a row of the secret. (Qt tells changes only to a bus, which this
// platform has not: the end-to-end test of Settings listens to those.)
TEST_F(UiKitViewTest, ASecureFieldKeepsWhatIsTypedAndGivesTheBusOnlyBullets)
{
    show(R"(
    property int edits: 0
    SecureTextField { objectName: "field"; width: 300; label: "API Key"; onSecretEdited: root.edits += 1 })");
    auto *field = qobject_cast<QQuickItem *>(child("field"));
    ASSERT_NE(field, nullptr);
    QObject *paste = child("pasteItem");
    ASSERT_NE(paste, nullptr);
    test::AccessibilityOn on;
    QStringList read;
    const auto secret = [&] { return field->property("secret").toString().toStdString(); };
    const auto type = [&](const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
        read << test::accessibleNodeTexts(QAccessible::queryAccessibleInterface(field));
    };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view.get(), key, modifiers);
        read << test::accessibleNodeTexts(QAccessible::queryAccessibleInterface(field));
    };
    field->forceActiveFocus();
    ASSERT_TRUE(field->hasActiveFocus());

    type(QStringLiteral("sk-proj-Ab3"));
    EXPECT_EQ(secret(), "sk-proj-Ab3");
    QGuiApplication::clipboard()->setText(QStringLiteral("Xy9Qw"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(secret(), "sk-proj-Ab3Xy9Qw");
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Backspace);
    EXPECT_EQ(secret(), "sk-proj-Ab3XyQw");
    press(Qt::Key_Delete);
    EXPECT_EQ(secret(), "sk-proj-Ab3Xyw");
    press(Qt::Key_Left, Qt::ShiftModifier);
    type(QStringLiteral("Z"));
    EXPECT_EQ(secret(), "sk-proj-Ab3XZw");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(secret(), "sk-proj-Ab3XZw") << "nothing to undo";
    EXPECT_EQ(field->property("text").toString(), QString(14, QChar(0x2022)));

    // All of it replaced from the menu.
    press(Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("Mn7Rt4"));
    QMetaObject::invokeMethod(paste, "triggered");
    EXPECT_EQ(secret(), "Mn7Rt4");
    read << test::accessibleNodeTexts(QAccessible::queryAccessibleInterface(field));
    // An input method's composing is never shown; what it commits is typed.
    QInputMethodEvent composing(QStringLiteral("Pq8"), {});
    QCoreApplication::sendEvent(field, &composing);
    read << test::accessibleNodeTexts(QAccessible::queryAccessibleInterface(field));
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("Pq8Lw"));
    QCoreApplication::sendEvent(field, &committed);
    EXPECT_EQ(secret(), "Mn7Rt4Pq8Lw");
    EXPECT_EQ(view->rootObject()->property("edits").toInt(), 17);
    read << test::accessibleNodeTexts(QAccessible::queryAccessibleInterface(field));

    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::EditableText);
    EXPECT_TRUE(node->state().passwordEdit);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("API Key"));
    ASSERT_NE(node->textInterface(), nullptr);
    EXPECT_EQ(node->textInterface()->characterCount(), 11) << "the length may be told";

    QStringList leaks;
    for (const QString &typed :
        { QStringLiteral("sk-proj-Ab3"), QStringLiteral("Xy9Qw"), QStringLiteral("Mn7Rt4"), QStringLiteral("Pq8Lw") }) {
        for (qsizetype at = 0; at + 4 <= typed.size(); ++at) {
            for (const QString &text : std::as_const(read)) {
                if (text.contains(typed.mid(at, 4)))
                    leaks << QStringLiteral("\"%1\" in \"%2\"").arg(typed.mid(at, 4), text);
            }
        }
    }
    leaks.removeDuplicates();
    EXPECT_EQ(leaks.join(u'\n').toStdString(), "");

    // A secret set from outside (a window clearing its draft) shows as bullets and is no edit.
    field->setProperty("secret", QStringLiteral("abc"));
    EXPECT_EQ(field->property("text").toString(), QString(3, QChar(0x2022)));
    EXPECT_EQ(view->rootObject()->property("edits").toInt(), 17);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// The same edits made in a secure field and in a plain one, each holding at most 12 characters:
// the secret is the plain field's text, with one bullet for each of its characters and the caret
// where the plain field has it. An input method's commit over text it composed before, or over the
// text beside the caret, replaces that text. A paste or commit too long for the field goes in not
// at all, where the plain field keeps its beginning.
TEST_F(UiKitViewTest, ASecureFieldEditsItsSecretAsAPlainFieldEditsItsText)
{
    using Step = std::function<void(QQuickItem *)>;
    const auto keys = [this](const char *text) -> Step {
        return [this, text](QQuickItem *) {
            for (const char *c = text; *c; ++c)
                QTest::keyClick(view.get(), *c);
        };
    };
    const auto press
        = [this](Qt::Key key) -> Step { return [this, key](QQuickItem *) { QTest::keyClick(view.get(), key); }; };
    const auto caret
        = [](int at) -> Step { return [at](QQuickItem *field) { field->setProperty("cursorPosition", at); }; };
    const auto select = [](int start, int end) -> Step {
        return [start, end](QQuickItem *field) {
            QMetaObject::invokeMethod(field, "select", Q_ARG(int, start), Q_ARG(int, end));
        };
    };
    const auto paste = [this](const char *text) -> Step {
        return [this, text](QQuickItem *) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
            QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        };
    };
    const auto compose = [](const char *text) -> Step {
        return [text](QQuickItem *field) {
            QInputMethodEvent composing(QString::fromLatin1(text), {});
            QCoreApplication::sendEvent(field, &composing);
        };
    };
    const auto commit = [](const char *text, int from = 0, int length = 0) -> Step {
        return [text, from, length](QQuickItem *field) {
            QInputMethodEvent committed;
            committed.setCommitString(QString::fromLatin1(text), from, length);
            QCoreApplication::sendEvent(field, &committed);
        };
    };
    struct Case {
        const char *name;
        QString start;
        QList<Step> steps;
        QString kept;
        int cursor;
        bool plainKeepsPart = false; // the plain field takes what fits of the last step
    };
    const QString six = QStringLiteral("abcdef");
    const QList<Case> cases {
        { "typed at the caret", six, { caret(3), keys("XY") }, QStringLiteral("abcXYdef"), 5 },
        { "typed over a selection", six, { select(1, 4), keys("Z") }, QStringLiteral("aZef"), 2 },
        { "deleted back, forward and a selection", six,
            { caret(3), press(Qt::Key_Backspace), press(Qt::Key_Delete), select(0, 2), press(Qt::Key_Backspace) },
            QStringLiteral("ef"), 0 },
        { "pasted over a selection", six, { select(2, 5), paste("12345") }, QStringLiteral("ab12345f"), 7 },
        { "composed, then committed", six, { caret(2), compose("k"), compose("ka"), commit("KA") },
            QStringLiteral("abKAcdef"), 4 },
        { "a commit replacing what was committed before it", six,
            { compose("x"), compose("x9"), commit("x9"), commit("X9", -2, 2) }, QStringLiteral("abcdefX9"), 8 },
        { "a commit replacing text after the caret", six, { caret(2), commit("Q", 1, 2) }, QStringLiteral("abcQf"), 4 },
        { "text around the caret taken away with nothing committed", six, { caret(3), commit("", -1, 2) },
            QStringLiteral("abef"), 2 },
        { "composing over a selection, then given up", six, { select(1, 3), compose("k"), compose("") },
            QStringLiteral("adef"), 1 },
        { "a paste that fits in place of its selection", six, { select(0, 4), paste("1234567890") },
            QStringLiteral("1234567890ef"), 10 },
        { "a key typed into a full field", QStringLiteral("abcdefghijkl"), { caret(4), keys("X") },
            QStringLiteral("abcdefghijkl"), 4 },
        { "a paste too long for the field", six, { caret(3), paste("1234567") }, six, 3, true },
        { "a commit too long for the field", six, { caret(3), commit("1234567") }, six, 3, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(R"(
    Column {
        TextField { objectName: "plain"; width: 300; maximumLength: 12 }
        SecureTextField { objectName: "secure"; width: 300; maximumLength: 12 }
    })");
        auto *plain = qobject_cast<QQuickItem *>(child("plain"));
        auto *secure = qobject_cast<QQuickItem *>(child("secure"));
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(secure, nullptr);
        plain->setProperty("text", c.start);
        secure->setProperty("secret", c.start);
        for (QQuickItem *field : { plain, secure }) {
            field->forceActiveFocus();
            ASSERT_TRUE(field->hasActiveFocus());
            for (const Step &step : c.steps)
                step(field);
        }
        const QString secret = secure->property("secret").toString();
        EXPECT_EQ(secret.toStdString(), c.kept.toStdString());
        EXPECT_EQ(
            secure->property("text").toString().toStdString(), QString(secret.size(), QChar(0x2022)).toStdString());
        EXPECT_EQ(secure->property("cursorPosition").toInt(), c.cursor);
        if (c.plainKeepsPart) {
            EXPECT_EQ(plain->property("text").toString().size(), 12) << "the plain field cuts it short";
        } else {
            EXPECT_EQ(plain->property("text").toString().toStdString(), secret.toStdString());
            EXPECT_EQ(plain->property("cursorPosition").toInt(), c.cursor);
        }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(UiKitViewTest, ADecimalSpinBoxNeverRewritesAStoredValueItCannotShow)
{
    struct Case {
        const char *name;
        const char *qml;
        QString shown;
        double stepDown;
        std::optional<double> stepUp; // none: the button is off
    };
    const QList<Case> cases {
        { "off the step's grid", "value: 0.25; to: 5; stepSize: 0.1; decimals: 1", QStringLiteral("0.3"), 0.2, 0.4 },
        { "beyond the maximum", "value: 400; from: 1; to: 365; stepSize: 1; decimals: 0", QStringLiteral("365"), 364,
            std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(QByteArray(R"(
    property int editCount: 0
    property real lastEdit: -1
    DecimalSpinBox {
        objectName: "spin"; )")
            + c.qml + R"(
        onEdited: newValue => { root.lastEdit = newValue; root.editCount += 1 }
    })");
        QObject *spin = child("spin");
        ASSERT_NE(spin, nullptr);
        QObject *root = view->rootObject();
        const double stored = spin->property("value").toDouble();
        EXPECT_EQ(child("spinText")->property("text").toString(), c.shown);
        EXPECT_EQ(root->property("editCount").toInt(), 0) << "showing it reports nothing";

        QMetaObject::invokeMethod(child("spinDown"), "clicked");
        EXPECT_EQ(root->property("editCount").toInt(), 1);
        EXPECT_DOUBLE_EQ(root->property("lastEdit").toDouble(), c.stepDown);
        EXPECT_EQ(child("spinUp")->property("enabled").toBool(), c.stepUp.has_value());
        if (c.stepUp) {
            QMetaObject::invokeMethod(child("spinUp"), "clicked");
            EXPECT_DOUBLE_EQ(root->property("lastEdit").toDouble(), *c.stepUp);
        }
        // The owner decides what is stored; the box itself wrote nothing.
        EXPECT_EQ(spin->property("value").toDouble(), stored);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }
}

// A spin button, a decimal one and one its owner words, is one Tab stop: Up and Down step it up to
// its ends and no further, Return and Space change nothing, and the keyboard stays on it however
// often the key is pressed (a held key repeats), never passing to the next control, where the same
// key would press or turn over something else.
TEST_F(UiKitViewTest, KeysPressedPastASpinButtonsEndsChangeNothingAndLeaveTheKeyboardOnIt)
{
    show(R"(
    property real delay: 0.2
    property int days: 2
    property int presses: 0
    Column {
        Button { objectName: "before"; text: "Before" }
        DecimalSpinBox { objectName: "delay"; label: "Hold Delay"; value: root.delay; to: 0.3; stepSize: 0.1
                         suffix: "sec"; onEdited: v => root.delay = v }
        SpinButton { objectName: "days"; label: "Keep Log History For"; text: root.days + " days"
                     canDecrease: root.days > 1; canIncrease: root.days < 3; onStepped: direction => root.days += direction }
        Toggle { objectName: "next"; text: "Duck Output While Recording" }
        Button { text: "View documentation"; onClicked: root.presses += 1 }
    })");
    QObject *root = view->rootObject();
    auto *before = qobject_cast<QQuickItem *>(child("before"));
    auto *next = qobject_cast<QQuickItem *>(child("next"));
    auto *delay = qobject_cast<QQuickItem *>(child("delay"));
    auto *days = qobject_cast<QQuickItem *>(child("days"));
    ASSERT_TRUE(before && next && delay && days);
    // Everything the keys could change, of every control.
    const auto state = [&] {
        return QStringList { QStringLiteral("delay ") + root->property("delay").toString(),
            QStringLiteral("days ") + root->property("days").toString(),
            QStringLiteral("ducking ") + next->property("checked").toString(),
            QStringLiteral("presses ") + root->property("presses").toString() }
            .join(u", ")
            .toStdString();
    };
    const auto holds = [&](QQuickItem *control) {
        QQuickItem *focused = view->activeFocusItem();
        return focused && (focused == control || control->isAncestorOf(focused));
    };
    struct Case {
        const char *name;
        QQuickItem *control;
        const char *property;
        double start;
        Qt::Key key;
        double after; // after 6 presses
    };
    const Case cases[] {
        { "Down past the lowest delay", delay, "delay", 0.2, Qt::Key_Down, 0 },
        { "Up past the highest delay", delay, "delay", 0.2, Qt::Key_Up, 0.3 },
        { "Return at the lowest delay", delay, "delay", 0, Qt::Key_Return, 0 },
        { "Space at the highest delay", delay, "delay", 0.3, Qt::Key_Space, 0.3 },
        { "Space between the ends", delay, "delay", 0.1, Qt::Key_Space, 0.1 },
        { "Down past the fewest days", days, "days", 3, Qt::Key_Down, 1 },
        { "Up past the most days", days, "days", 2, Qt::Key_Up, 3 },
        { "Return at the most days", days, "days", 3, Qt::Key_Return, 3 },
        { "Space at the fewest days", days, "days", 1, Qt::Key_Space, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root->setProperty("delay", 0.2);
        root->setProperty("days", 2);
        root->setProperty(c.property, c.start);
        next->setProperty("checked", false);
        // Reached as a person reaches it, with Tab from the control before it.
        before->forceActiveFocus(Qt::TabFocusReason);
        test::tabUntil(
            view.get(), [&](const QQuickItem *) { return holds(c.control); }, 2);
        ASSERT_TRUE(holds(c.control)) << "Tab did not reach it";
        const QVariant wasStart = root->property(c.property);
        root->setProperty(c.property, c.after);
        const std::string expected = state();
        root->setProperty(c.property, wasStart);
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(view.get(), c.key);
            test::letTheWindowSettle();
            EXPECT_TRUE(holds(c.control)) << "the keyboard left it after press " << press + 1;
        }
        EXPECT_EQ(state(), expected);
    }
    // Tab goes from one spin button to the next, and on to the switch: − and + are no stops.
    before->forceActiveFocus(Qt::TabFocusReason);
    for (QQuickItem *stop : { delay, days, next }) {
        QTest::keyClick(view.get(), Qt::Key_Tab);
        EXPECT_TRUE(holds(stop)) << stop->objectName().toStdString();
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}
