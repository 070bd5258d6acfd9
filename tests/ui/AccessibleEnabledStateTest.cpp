// A disabled item as the accessibility bus sees it: disabled (itself or under a disabled parent),
// with nothing to press, and enabled again once the item is.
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
    Column {
        Button { objectName: "verify"; text: "Verify"; enabled: root.ready; onClicked: root.presses += 1 }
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
    ASSERT_TRUE(button && field);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Verify"));
    EXPECT_TRUE(button->state().disabled);
    EXPECT_TRUE(field->state().disabled) << "disabled through its parent";
    EXPECT_TRUE(button->actionInterface()->actionNames().isEmpty()) << "nothing to press";
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(root->property("presses").toInt(), 0);

    root->setProperty("ready", true);
    EXPECT_FALSE(button->state().disabled);
    EXPECT_FALSE(field->state().disabled);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(verify), button) << "one node per item";
    EXPECT_TRUE(test::pressAccessible(*test::findAccessible(&view, QStringLiteral("Verify"))));
    EXPECT_EQ(root->property("presses").toInt(), 1);
    EXPECT_EQ(field->textInterface()->text(0, 2), QStringLiteral("sk")) << "its text still read";
}
