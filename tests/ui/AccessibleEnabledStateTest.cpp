// A disabled item as the accessibility bus sees it: disabled (itself or under a disabled parent),
// with nothing to press or step, and enabled again once the item is; a label is never focusable.
#include "support/AccessibleTree.h"
#include "ui/UiEngine.h"

#include <QAccessible>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;

TEST(AccessibleEnabledStateTest, ADisabledControlIsDisabledOnTheBusAndItsPressDoesNothing)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("View.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(import QtQuick
import Quillmot.Ui
Item {
    id: root
    width: 300; height: 200
    property int presses: 0
    property bool ready: false
    property real stepped: -1
    Column {
        Button { objectName: "verify"; text: "Verify"; enabled: root.ready; onClicked: root.presses += 1 }
        ReadableText { objectName: "label"; text: "Ducked Output Volume" }
        DecimalSpinBox {
            objectName: "spin"; label: "Ducked Output Volume"; enabled: root.ready
            value: 0.2; from: 0; to: 1; stepSize: 0.1; onEdited: newValue => root.stepped = newValue
        }
        SpinButton { objectName: "worded"; label: "Keep Log History For"; text: "3 days" }
        Item {
            objectName: "group"
            width: 200; height: 40
            enabled: root.ready
            TextField { objectName: "key"; width: 200; label: "API Key"; text: "sk" }
        }
    }
}
)");
    file.close();
    QQuickView view(UiEngine::engine(), nullptr);
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    test::AccessibilityOn on;
    QObject *root = view.rootObject();
    auto *verify = root->findChild<QQuickItem *>(QStringLiteral("verify"));
    auto *key = root->findChild<QQuickItem *>(QStringLiteral("key"));

    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(verify);
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(key);
    QAccessibleInterface *spin = QAccessible::queryAccessibleInterface(
        root->findChild<QQuickItem *>(QStringLiteral("spin"))->findChild<QQuickItem *>(QStringLiteral("spinButton")));
    ASSERT_TRUE(button && field && spin);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Verify"));
    EXPECT_TRUE(button->state().disabled);
    EXPECT_TRUE(field->state().disabled) << "disabled through its parent";
    EXPECT_TRUE(button->actionInterface()->actionNames().isEmpty()) << "nothing to press";
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(root->property("presses").toInt(), 0);
    // The bus would add Increase and Decrease to anything with a value, and answer them itself.
    EXPECT_TRUE(spin->state().disabled);
    EXPECT_EQ(test::detail::busActionsOf(spin), QStringList());

    root->setProperty("ready", true);
    EXPECT_FALSE(button->state().disabled);
    EXPECT_FALSE(field->state().disabled);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(verify), button) << "one node per item";
    EXPECT_TRUE(test::pressAccessible(*test::findAccessible(&view, QStringLiteral("Verify"))));
    EXPECT_EQ(root->property("presses").toInt(), 1);
    EXPECT_EQ(field->textInterface()->text(0, 2), QStringLiteral("sk")) << "its text still read";
    ASSERT_TRUE(test::detail::busActionsOf(spin).contains(QAccessibleActionInterface::increaseAction()));
    spin->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(root->property("stepped").toDouble(), 0.3);
    // A number written over the bus reaches the owner; the shown value stays the owner's.
    ASSERT_NE(spin->valueInterface(), nullptr);
    spin->valueInterface()->setCurrentValue(0.66);
    EXPECT_DOUBLE_EQ(root->property("stepped").toDouble(), 0.7);
    EXPECT_DOUBLE_EQ(spin->valueInterface()->currentValue().toDouble(), 0.2);
    // A spin button its owner words without a number has none to read or write, only its steps.
    QAccessibleInterface *worded
        = QAccessible::queryAccessibleInterface(root->findChild<QQuickItem *>(QStringLiteral("worded")));
    ASSERT_TRUE(worded);
    EXPECT_EQ(worded->valueInterface(), nullptr);
    EXPECT_EQ(worded->text(QAccessible::Description), QStringLiteral("3 days"));
    EXPECT_TRUE(test::detail::busActionsOf(worded).contains(QAccessibleActionInterface::decreaseAction()));
}

// Qt gives every text with the label's role the focusable state and a SetFocus action: a tool
// asking the first node of a name for the keyboard would land on the label beside its control.
TEST(AccessibleEnabledStateTest, ALabelIsNeitherFocusableNorFocusedThroughTheBus)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("View.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(import QtQuick
import Quillmot.Ui
Column {
    width: 300; height: 200
    ReadableText { objectName: "readable"; text: "Hold Delay" }
    Text { objectName: "roled"; text: "Dictionary"; Accessible.role: Accessible.StaticText; Accessible.name: text }
}
)");
    file.close();
    QQuickView view(UiEngine::engine(), nullptr);
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    test::AccessibilityOn on;
    for (const char *name : { "readable", "roled" }) {
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(
            view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name)));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->role(), QAccessible::StaticText) << name;
        EXPECT_FALSE(label->state().focusable) << name;
        EXPECT_FALSE(test::detail::busActionsOf(label).contains(QAccessibleActionInterface::setFocusAction())) << name;
        label->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        EXPECT_FALSE(label->object()->property("activeFocus").toBool()) << name;
    }
}
