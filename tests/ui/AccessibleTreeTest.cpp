// The walk the view tests hold every window to: it finds each fault a screen reader or the keyboard
// runs into, passes a window that has none, and a press through it reaches the item's own code.
#include "support/AccessibleTree.h"
#include "ui/UiEngine.h"

#include <QAccessibleValueInterface>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class AccessibleTreeTest : public ::testing::Test {
protected:
    // Shows the body in a window that opens, as the kit's windows do, with the keyboard on its first
    // control (or, with `focusFirst` false, wherever the body leaves it).
    QQuickWindow *show(const QByteArray &body, bool focusFirst = true)
    {
        QFile file(folder.filePath(QStringLiteral("View.qml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("import QtQuick\nimport QtQuick.Controls.Basic as Basic\nimport Quillmot.Ui\n"
                   "Item {\n    id: root\n    width: 400\n    height: 400\n    property int presses: 0\n"
                   "    Column {\n"
            + body + "\n    }\n}\n");
        file.close();
        UiEngine::engine()->clearComponentCache();
        view = std::make_unique<QQuickView>(UiEngine::engine(), nullptr);
        view->setSource(QUrl::fromLocalFile(file.fileName()));
        EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        QQuickItem *first = view->contentItem()->nextItemInFocusChain(true);
        if (focusFirst && first && first != view->contentItem())
            first->forceActiveFocus(Qt::OtherFocusReason);
        view->show();
        view->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view.get();
    }

    QTemporaryDir folder;
    std::unique_ptr<QQuickView> view;
};

} // namespace

TEST_F(AccessibleTreeTest, EachFaultAPersonRunsIntoIsListedOnce)
{
    QQuickWindow *window = show(R"(
        Basic.Button { objectName: "unnamed"; text: "" }
        Basic.Button { objectName: "bare"; text: "Cancel"; Accessible.name: text }
        Rectangle { objectName: "dead"; width: 40; height: 20; activeFocusOnTab: true
                    Accessible.role: Accessible.Button; Accessible.name: "Next" }
        Rectangle { objectName: "mouseOnly"; width: 40; height: 20
                    Accessible.role: Accessible.Button; Accessible.name: "Verify"
                    Accessible.onPressAction: root.presses += 1 }
        Text { text: "How to get key" }
        Text { text: "Hidden"; visible: false }
        Text { text: "Faded"; opacity: 0 })");

    const QStringList faults = accessibilityFaults(window);
    const QStringList expected { QStringLiteral("#unnamed) can be pressed but has no name"),
        QStringLiteral("\"Next\" (QQuickRectangle#dead) does nothing when pressed"),
        QStringLiteral("#bare) does nothing when pressed"), QStringLiteral("#unnamed) does nothing when pressed"),
        QStringLiteral("\"Verify\" (QQuickRectangle#mouseOnly) takes no focus with Tab"),
        QStringLiteral("\"Next\" (QQuickRectangle#dead) draws no focus"),
        QStringLiteral("the text \"How to get key\" is shown but never read"),
        // Controls buttons take Space but not Return; a bare rectangle takes neither.
        QStringLiteral("#unnamed) lets Return go past it"), QStringLiteral("#bare) lets Return go past it"),
        QStringLiteral("#dead) lets Return go past it"), QStringLiteral("#dead) lets Space go past it") };
    for (const QString &fault : expected) {
        EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                  << faults.join(u'\n').toStdString();
    }
    EXPECT_EQ(faults.size(), expected.size()) << faults.join(u'\n').toStdString();
}

TEST_F(AccessibleTreeTest, AWindowWithoutFaultsPassesAndItsPressesReachTheirCode)
{
    QQuickWindow *window = show(R"(
        Basic.Button { text: "Save"; onClicked: root.presses += 1
                       Accessible.name: text; Accessible.onPressAction: clicked(); Keys.onReturnPressed: clicked() }
        Rectangle { width: 40; height: 20; activeFocusOnTab: true; border.width: activeFocus ? 2 : 0
                    signal activated; onActivated: root.presses += 10
                    Accessible.role: Accessible.Button; Accessible.name: "Verify"
                    Accessible.onPressAction: activated()
                    Keys.onReturnPressed: activated(); Keys.onSpacePressed: activated() }
        Text { text: "How to get key"; Accessible.role: Accessible.StaticText; Accessible.name: text })");

    const QStringList faults = accessibilityFaults(window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    const auto presses = [&] { return view->rootObject()->property("presses").toInt(); };
    for (const auto &[name, added] : { std::pair { "Save", 1 }, std::pair { "Verify", 10 } }) {
        const int before = presses();
        const std::optional<AccessibleNode> node = findAccessible(window, QString::fromLatin1(name));
        ASSERT_TRUE(node) << name;
        EXPECT_TRUE(pressChanges(*node, presses)) << name;
        EXPECT_EQ(presses(), before + added) << name;
    }
    EXPECT_FALSE(pressAccessible(window, QStringLiteral("No such control")));
}

// Focus a person can follow: a stop Tab leaves out of sight, or that looks the same with the focus
// as without it, is listed; the kit's field and the caret it blinks do not count as either.
TEST_F(AccessibleTreeTest, AStopOutOfViewOrDrawingNoFocusIsListed)
{
    QQuickWindow *window = show(R"(
        TextField { objectName: "field"; label: "Name"; width: 200 }
        Basic.TextField { objectName: "bareField"; width: 200; background: null
                          Accessible.name: "Plain" }
        Flickable {
            width: 200; height: 60; clip: true; contentHeight: 400
            Rectangle { objectName: "below"; y: 300; width: 40; height: 20; activeFocusOnTab: true
                        border.width: activeFocus ? 2 : 0 }
        })");

    const QStringList faults = focusFaults(window);
    const QStringList expected { QStringLiteral("#bareField) draws no focus"),
        QStringLiteral("(QQuickRectangle#below) has the focus out of view") };
    for (const QString &fault : expected)
        EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                  << faults.join(u'\n').toStdString();
    EXPECT_EQ(faults.size(), expected.size()) << faults.join(u'\n').toStdString();
}

TEST_F(AccessibleTreeTest, AFocusedButtonThatLetsItsKeysGoOnOrADimmedControlReportedEnabledIsAFault)
{
    QQuickWindow *window = show(R"(
        Basic.Button { objectName: "plain"; text: "Enable"; onClicked: root.presses += 1
                       Accessible.name: text; Accessible.onPressAction: clicked() }
        Rectangle { objectName: "spaceless"; width: 40; height: 20; activeFocusOnTab: true
                    border.width: activeFocus ? 2 : 0
                    signal activated; onActivated: root.presses += 10
                    Accessible.role: Accessible.Button; Accessible.name: "Skip"
                    Accessible.onPressAction: activated(); Keys.onReturnPressed: activated() }
        Rectangle { objectName: "pale"; width: 40; height: 20; activeFocusOnTab: true; opacity: 0.45
                    border.width: activeFocus ? 2 : 0
                    signal activated; onActivated: root.presses += 100
                    Accessible.role: Accessible.Button; Accessible.name: "Verify"
                    Accessible.onPressAction: activated()
                    Keys.onReturnPressed: activated(); Keys.onSpacePressed: activated() }
        Button { objectName: "save"; text: "Save"; onClicked: root.presses += 1000 }
        Toggle { objectName: "toggle"; text: "Start on login" }
        Button { objectName: "next"; text: "Next"; enabled: false; onClicked: root.presses += 10000 }
        Basic.TextField { objectName: "field"; Accessible.name: "Name" })");

    const QStringList faults = accessibilityFaults(window);
    const QStringList expected { QStringLiteral("#plain) lets Return go past it"),
        QStringLiteral("#spaceless) lets Space go past it"),
        QStringLiteral("#pale) is drawn dimmed but reports itself enabled") };
    for (const QString &fault : expected) {
        EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                  << faults.join(u'\n').toStdString();
    }
    EXPECT_EQ(faults.size(), expected.size()) << faults.join(u'\n').toStdString();

    // The check presses nothing, leaves the switch as it was and gives the focus back.
    EXPECT_EQ(view->rootObject()->property("presses").toInt(), 0);
    EXPECT_FALSE(view->rootObject()->findChild<QQuickItem *>(QStringLiteral("toggle"))->property("checked").toBool());
    auto *field = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("field"));
    field->forceActiveFocus();
    EXPECT_TRUE(accessibilityFaults(window).size() == expected.size());
    EXPECT_EQ(window->activeFocusItem(), field);
}

// Choices: a group is one Tab stop, at the chosen choice, and its arrows move the choice with the
// focus (the kit's group does); every choice a Tab stop, the Tab stop at a choice not chosen, arrows
// that do nothing or that move the focus alone are each listed, whatever role the choices report.
// Switches side by side are no group. The walk leaves every group's choice as it found it.
TEST_F(AccessibleTreeTest, AGroupOfChoicesIsOneTabStopMovedByTheArrows)
{
    // Three choices of `root.presses` (0, 1, 2) with the role given, drawn with a ring while
    // focused; Space, Return and the bus choose through a signal, as the kit's choices do. An `@`
    // in `extra` stands for the choice's own number.
    const auto choices = [](const char *extra, const char *role = "RadioButton") {
        QByteArray body;
        for (int at = 0; at < 3; ++at) {
            const QByteArray n = QByteArray::number(at);
            body += "Rectangle { id: c" + n + "; objectName: \"c" + n + "\"; width: 40; height: 20\n"
                + "  border.width: activeFocus ? 2 : 0; signal picked; onPicked: root.presses = " + n + "\n"
                + "  Accessible.role: Accessible." + role + "; Accessible.name: \"Choice " + n + "\"\n"
                + "  Accessible.checkable: true; Accessible.checked: root.presses === " + n + "\n"
                + "  Accessible.onPressAction: picked(); Keys.onSpacePressed: picked(); Keys.onReturnPressed: "
                  "picked()\n"
                + "  " + QByteArray(extra).replace('@', n) + " }\n";
        }
        return body;
    };
    // Arrows that choose the next choice and take the focus there.
    const char *arrows
        = "; Keys.onDownPressed: { root.presses = (@ + 1) % 3; [c0, c1, c2][root.presses].forceActiveFocus() }";
    struct Case {
        QByteArray name;
        QByteArray body;
        QStringList expected;
    };
    QList<Case> cases {
        { "the kit's group", R"(
            ChoiceGroup { id: choices }
            Repeater { model: 3
                RadioChoice { required property int index; objectName: "c" + index; width: 40; height: 20
                              group: choices; order: index; title: "Choice " + index
                              selected: root.presses === index; onChosen: root.presses = index } })",
            {} },
        // The Tab stop follows the choice (a focused choice stays one, as Qt keeps it so).
        { "one Tab stop, at the chosen choice",
            choices(QByteArray("activeFocusOnTab: root.presses === @ || activeFocus") + arrows), {} },
        { "every choice a Tab stop", choices(QByteArray("activeFocusOnTab: true") + arrows),
            { QStringLiteral("a group of choices has 3 Tab stops") } },
        { "one Tab stop, at a choice not chosen",
            choices(QByteArray("activeFocusOnTab: objectName === \"c1\"") + arrows),
            { QStringLiteral("#c1) of a group of choices, not at the chosen \"Choice 0\"") } },
        { "arrows that move the focus alone",
            choices("activeFocusOnTab: objectName === \"c0\"; KeyNavigation.down: c1"),
            { QStringLiteral("an arrow moves the focus from \"Choice 0\""),
                QStringLiteral("#c2) is reached neither with Tab nor with the arrows") } },
        // Two switches side by side: choosing one lets go of nothing, so they are no group.
        { "switches side by side", R"(
            Rectangle { width: 40; height: 20; activeFocusOnTab: true; border.width: activeFocus ? 2 : 0
                        signal picked; onPicked: root.presses ^= 1
                        Accessible.role: Accessible.Button; Accessible.name: "Bold"
                        Accessible.checkable: true; Accessible.checked: !(root.presses & 1)
                        Accessible.onPressAction: picked(); Keys.onSpacePressed: picked(); Keys.onReturnPressed: picked() }
            Rectangle { width: 40; height: 20; activeFocusOnTab: true; border.width: activeFocus ? 2 : 0
                        signal picked; onPicked: root.presses ^= 2
                        Accessible.role: Accessible.Button; Accessible.name: "Italic"
                        Accessible.checkable: true; Accessible.checked: root.presses & 2
                        Accessible.onPressAction: picked(); Keys.onSpacePressed: picked(); Keys.onReturnPressed: picked() })",
            {} },
    };
    // Whatever role the choices report (cards, page tabs, rows of a list), each a Tab stop whose
    // arrows do nothing: the group is found by its shared choice, and each fault is listed.
    for (const char *role : { "RadioButton", "Button", "PageTab", "ListItem" }) {
        cases.append({ QByteArray("arrows that do nothing, as ") + role, choices("activeFocusOnTab: true", role),
            { QStringLiteral("a group of choices has 3 Tab stops"),
                QStringLiteral("the arrows do not move the choice from \"Choice 0\""),
                QStringLiteral("the arrows do not move the choice from \"Choice 1\""),
                QStringLiteral("the arrows do not move the choice from \"Choice 2\"") } });
    }
    // Qt's own radio buttons and tabs: each a Tab stop, none moved by the arrows.
    for (const char *control : { "RadioButton", "TabButton" }) {
        QByteArray body;
        for (const char *name : { "General", "Keys", "Voice" }) {
            const QByteArray id = QByteArray(name).toLower();
            body += QByteArray("Basic.") + control + " { id: " + id + "; text: \"" + name + "\"\n"
                + "  checked: text === \"General\"; Accessible.name: text; Accessible.onPressAction: checked = true\n"
                + "  Keys.onReturnPressed: checked = true\n"
                + "  background: Rectangle { implicitWidth: 60; implicitHeight: 20; border.width: " + id
                + ".activeFocus ? 2 : 0 } }\n";
        }
        cases.append({ QByteArray("Qt's ") + control, body,
            { QStringLiteral("a group of choices has 3 Tab stops"),
                QStringLiteral("the arrows do not move the choice from \"General\""),
                QStringLiteral("the arrows do not move the choice from \"Keys\""),
                QStringLiteral("the arrows do not move the choice from \"Voice\"") } });
    }
    for (const Case &c : std::as_const(cases)) {
        SCOPED_TRACE(c.name.toStdString());
        QQuickWindow *window = show(c.body);
        const QStringList faults = accessibilityFaults(window);
        for (const QString &fault : c.expected)
            EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                      << faults.join(u'\n').toStdString();
        EXPECT_EQ(faults.size(), c.expected.size()) << faults.join(u'\n').toStdString();
        EXPECT_EQ(view->rootObject()->property("presses").toInt(), 0) << "the walk did not put the choice back";
    }
}

// The keyboard after a press through the bus: a button that hides or disables itself leaves
// nothing with the focus (listed, with the press; Qt gives a disabled item's keyboard to the scope
// around it), one that hands the focus to the field taking its place does not.
TEST_F(AccessibleTreeTest, APressThatLeavesNothingWithTheFocusIsListed)
{
    struct Case {
        const char *name;
        QByteArray button;
        QStringList expected;
    };
    const QString leftNothing = QStringLiteral("pressing \"Change Key\" left nothing in the window with the focus");
    const QList<Case> cases {
        { "hides itself", "visible: root.presses === 0; onClicked: root.presses = 1", { leftNothing } },
        { "disables itself", "enabled: root.presses === 0; onClicked: root.presses = 1", { leftNothing } },
        { "hides itself and hands the focus on",
            "visible: root.presses === 0; onClicked: { root.presses = 1; field.forceActiveFocus() }", {} },
        { "disables itself and hands the focus on",
            "enabled: root.presses === 0; onClicked: { root.presses = 1; field.forceActiveFocus() }", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQuickWindow *window = show("Button { objectName: \"change\"; text: \"Change Key\"; " + c.button + " }\n"
            + "TextField { id: field; objectName: \"field\"; label: \"Key\" }");
        ASSERT_TRUE(pressAccessible(window, QStringLiteral("Change Key")));
        ASSERT_EQ(view->rootObject()->property("presses").toInt(), 1);
        const QStringList faults = accessibilityFaults(window);
        for (const QString &fault : c.expected)
            EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                      << faults.join(u'\n').toStdString();
        EXPECT_EQ(faults.size(), c.expected.size()) << faults.join(u'\n').toStdString();
    }
}

// A window opens with the keyboard on a control: opened with nothing focused, or with only its root,
// it is listed once; a panel that never takes the keyboard is let off.
TEST_F(AccessibleTreeTest, AWindowThatOpensWithNothingFocusedIsListed)
{
    struct Case {
        const char *name;
        QByteArray body;
        bool focusFirst;
        AccessibilityCheck check;
        QStringList expected;
    };
    const QByteArray controls = R"(
        Button { text: "Save" }
        TextField { label: "Name" })";
    const QString opened = QStringLiteral("the window opened with nothing focused");
    const QList<Case> cases {
        { "nothing focused", controls, false, {}, { opened } },
        { "its root focused", controls + "\nItem { Component.onCompleted: root.forceActiveFocus() }", false, {},
            { opened + QStringLiteral(" (the keyboard was with \"\" (View_QMLTYPE") } },
        { "its first control focused", controls, true, {}, {} },
        { "a panel that never takes the keyboard", controls, false, { .pressablesTakeTabFocus = false }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQuickWindow *window = show(c.body, c.focusFirst);
        const QStringList faults = accessibilityFaults(window, c.check);
        for (const QString &fault : c.expected)
            EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                      << faults.join(u'\n').toStdString();
        EXPECT_EQ(faults.size(), c.expected.size()) << faults.join(u'\n').toStdString();
        EXPECT_TRUE(accessibilityFaults(window, c.check).isEmpty()) << "listed again";
    }
}

// A window narrower than its page: a control cut at the right edge, or wholly beyond it, is listed
// wherever it stands (a Tab stop or not); one inside, or hidden, is not.
TEST_F(AccessibleTreeTest, AControlBeyondTheWindowsWidthIsAFault)
{
    QQuickWindow *window = show(R"(
        Row {
            spacing: 8
            Button { objectName: "inside"; text: "Copy"; width: 260 }
            Button { objectName: "cut"; text: "Run Prompt"; width: 160 }
            Button { objectName: "beyond"; text: "Delete"; width: 120 }
            Button { objectName: "hidden"; text: "Retry"; visible: false }
        }
        Rectangle { objectName: "busOnly"; x: 380; width: 60; height: 20
                    Accessible.role: Accessible.Button; Accessible.name: "Play"
                    Accessible.onPressAction: root.presses += 1 })");

    const QStringList faults = widthFaults(window, accessibleNodes(window));
    const QStringList expected { QStringLiteral("#cut) lies at x 268..428, beyond the window's width 400"),
        QStringLiteral("#beyond) lies at x 436..556"), QStringLiteral("#busOnly) lies at x 380..440") };
    for (const QString &fault : expected)
        EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                  << faults.join(u'\n').toStdString();
    EXPECT_EQ(faults.size(), expected.size()) << faults.join(u'\n').toStdString();

    EXPECT_EQ(accessibilityFaults(window).filter(QStringLiteral("beyond the window's width")).size(), expected.size());
}

namespace {

// A slider that says it is disabled yet keeps its value on the bus, as Qt's own node does.
class DisabledSlider final : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return QStringLiteral("Volume"); }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.disabled = true;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this) : nullptr;
    }
    QVariant currentValue() const override { return 0.5; }
    void setCurrentValue(const QVariant &) override { }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.1; }
};

} // namespace

// A disabled value control the bus could still step, and a label that takes the keyboard, are
// faults; the kit's dimmed spin box and its labels are not.
TEST_F(AccessibleTreeTest, ADisabledValueControlThatStillStepsOrAFocusableLabelIsAFault)
{
    QQuickWindow *window = show(R"(
        ReadableText { text: "Ducked Output Volume" }
        DecimalSpinBox { label: "Ducked Output Volume"; enabled: false; value: 0.2; from: 0; to: 1; stepSize: 0.1 }
        Text { objectName: "tabbed"; text: "Tabbed"; activeFocusOnTab: true
               Accessible.role: Accessible.StaticText; Accessible.name: text })");

    const QStringList faults = accessibilityFaults(window);
    const QStringList expected { QStringLiteral(
                                     "\"Tabbed\" (QQuickText#tabbed) is a label but reports itself focusable"),
        QStringLiteral("\"Tabbed\" (QQuickText#tabbed) draws no focus") };
    for (const QString &fault : expected) {
        EXPECT_EQ(faults.filter(fault).size(), 1) << fault.toStdString() << "\nin:\n"
                                                  << faults.join(u'\n').toStdString();
    }
    EXPECT_EQ(faults.size(), expected.size()) << faults.join(u'\n').toStdString();

    DisabledSlider slider;
    AccessibleNode node { &slider, nullptr, slider.role(), slider.text(QAccessible::Name) };
    EXPECT_EQ(disabledValueFaults({ node }),
        QStringList { QStringLiteral("role %1 \"Volume\" (?) is disabled but still offers Increase, Decrease")
                          .arg(int(QAccessible::Slider)) });
}

// A key repeated on a control it dimmed (a stepper at its end) changes nothing else: a control
// that then hands the keyboard to a switch or a button is listed with what the repeat did there.
TEST_F(AccessibleTreeTest, AKeyThatDimmedItsControlAndThenChangesAnotherIsListed)
{
    struct Case {
        const char *name;
        QByteArray handOver; // what the stepper does with the keyboard as it dims
        QString expected;
    };
    const QString repeated = QStringLiteral("Return pressed again after it dimmed \"Decrease Delay\" ");
    const QList<Case> cases {
        { "to the switch beside it", "duck.forceActiveFocus()", repeated + QStringLiteral("pressed \"Duck Output\"") },
        { "to the next button", "docs.forceActiveFocus()",
            repeated + QStringLiteral("pressed \"View documentation\"") },
        { "nowhere a key acts", "", QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQuickWindow *window = show(R"(
        Button { objectName: "decrease"; text: "Decrease Delay"; property int value: 1; enabled: value > 0
                 onClicked: value -= 1; onEnabledChanged: if (!enabled) { )"
            + c.handOver + R"( } }
        Toggle { id: duck; text: "Duck Output"; checked: true; onToggled: checked = !checked }
        Button { id: docs; text: "View documentation"; onClicked: root.presses += 1 })");
        const QStringList faults = repeatedKeyFaults(window, Qt::Key_Return);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
            continue;
        }
        EXPECT_FALSE(faults.filter(c.expected).isEmpty()) << c.expected.toStdString() << "\nin:\n"
                                                          << faults.join(u'\n').toStdString();
    }
}
