// The kit's controls, offscreen: each loads in the light and the dark appearance without a QML
// warning, and a text field's context menu cuts, copies, pastes and selects all.
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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

    // Shows `qml` (a root item's body, with the kit imported) in a window of the kit's engine.
    QQuickItem *show(const QByteArray &qml)
    {
        QFile file(folder.filePath(QStringLiteral("View.qml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("import QtQuick\nimport Quillmot.Ui\nItem {\n    id: root\n    width: 420\n    height: 420\n" + qml
            + "\n}\n");
        file.close();
        UiEngine::engine()->clearComponentCache();
        view = std::make_unique<QQuickView>(UiEngine::engine(), nullptr);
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
    std::unique_ptr<QQuickView> view;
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
