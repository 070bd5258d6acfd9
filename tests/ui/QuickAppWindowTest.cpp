// The window base, offscreen: nothing is built before the first show, a closed window is let go
// after its delay unless shown again, its model lives on, its position is remembered, and Escape
// reaches its handler. The fake that controller tests use keeps the same lifecycle.
#include "ui/QuickAppWindow.h"
#include "platform/UserDefaults.h"
#include "support/AccessibleTree.h"
#include "support/FakeAppWindow.h"
#include "support/VirtualClock.h"
#include "ui/UiEngine.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace std::chrono_literals;

namespace {

// A model with a draft that must outlive the window.
class DraftModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString draft MEMBER draft NOTIFY draftChanged)
public:
    QString draft;
Q_SIGNALS:
    void draftChanged();
};

class QuickAppWindowTest : public ::testing::Test {
protected:
    QuickAppWindowTest()
    {
        QFile file(folder.filePath(QStringLiteral("Window.qml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Types a draft into the model as a view would, and uses the kit.
        file.write("import QtQuick\n"
                   "import Quillmot.Ui\n"
                   "Item {\n"
                   "    required property QtObject model\n"
                   "    TextField { objectName: \"field\"; width: 200; text: \"from the view\" }\n"
                   "    MenuField { objectName: \"menu\"; y: 60; width: 200; model: [\"one\", \"two\"] }\n"
                   "    Component.onCompleted: if (model.draft === \"\") model.draft = \"typed\"\n"
                   "}\n");
    }

    std::unique_ptr<QuickAppWindow> window(
        const QString &autosaveName = QStringLiteral("Test Window"), QSize contentSize = QSize(320, 200))
    {
        QuickAppWindow::Options options;
        options.source = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Window.qml")));
        options.title = QStringLiteral("Test");
        options.contentSize = contentSize;
        options.fixedSize = true;
        options.autosaveName = autosaveName;
        options.releaseDelay = 5s;
        return std::make_unique<QuickAppWindow>(options, &model, clock, &defaults);
    }

    QTemporaryDir folder;
    UserDefaults defaults { folder.filePath(QStringLiteral("defaults.conf")) };
    test::VirtualClock clock;
    DraftModel model;
};

// The lifecycle every AppWindow keeps; `release` lets the clock run past the delay.
void checkLifecycle(AppWindow &window, test::VirtualClock &clock)
{
    int closes = 0;
    window.onClose = [&] { ++closes; };
    EXPECT_FALSE(window.isBuilt()) << "nothing exists before the first show";
    window.show();
    EXPECT_TRUE(window.isBuilt());
    EXPECT_TRUE(window.isVisible());

    window.close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.isBuilt()) << "kept a while after the close";
    clock.advance(4s);
    window.show();
    clock.advance(10s);
    EXPECT_TRUE(window.isBuilt()) << "shown again before the delay ran out: kept";
    EXPECT_TRUE(window.isVisible());

    window.close();
    window.close();
    EXPECT_EQ(closes, 2) << "a closed window closes once";
    clock.advance(4999ms);
    EXPECT_TRUE(window.isBuilt());
    clock.advance(1ms);
    EXPECT_FALSE(window.isBuilt()) << "let go once the delay ran out";
    window.show();
    EXPECT_TRUE(window.isBuilt()) << "built anew";
    EXPECT_TRUE(window.isVisible());
    window.close();
}

} // namespace

TEST_F(QuickAppWindowTest, IsBuiltOnShowLetGoAfterCloseAndItsModelLivesOn)
{
    auto appWindow = window();
    checkLifecycle(*appWindow, clock);
    EXPECT_EQ(model.draft, QString("typed")) << "the view wrote into the model";
    model.draft = QStringLiteral("kept");
    clock.advance(5s);
    EXPECT_EQ(appWindow->quickWindow(), nullptr);

    appWindow->show();
    ASSERT_TRUE(appWindow->hasContent());
    auto *view = qobject_cast<QQuickView *>(appWindow->quickWindow());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->rootObject(), nullptr);
    EXPECT_EQ(view->rootObject()->property("model").value<QObject *>(), &model);
    EXPECT_EQ(model.draft, QString("kept")) << "the model outlives every build of its window";
    appWindow->close();

    test::FakeAppWindow fake(clock);
    checkLifecycle(fake, clock);
    EXPECT_EQ(fake.record().builds, 2);
}

TEST_F(QuickAppWindowTest, OpensWhereItLastClosedWhileAScreenShowsThatPlaceElseCentred)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto first = window();
    first->show();
    EXPECT_EQ(first->frame().center(), area.center()) << "nothing remembered: centred";
    EXPECT_EQ(first->frame().size(), QSize(320, 200));
    first->setFrame(QRect(area.topLeft() + QPoint(40, 30), QSize(320, 200)));
    first->close();
    first.reset();

    auto second = window();
    second->show();
    EXPECT_EQ(second->frame().topLeft(), area.topLeft() + QPoint(40, 30));
    second->close();
    EXPECT_NE(window(QStringLiteral("Another Window"))->positionKey(), second->positionKey());

    for (const QString &kept :
        { QStringLiteral("99999 99999 320 200"), QStringLiteral("forty thirty"), QStringLiteral("10 10 -5 200") }) {
        SCOPED_TRACE(kept.toStdString());
        defaults.setString(second->positionKey(), kept);
        auto again = window();
        again->show();
        EXPECT_EQ(again->frame().center(), area.center()) << "off every screen or unreadable: centred";
        again->close();
    }
}

// A fixed window larger than the screen's usable area (a small screen, a large scale) takes the
// room there is, whole on the screen; its content keeps the size it was laid out for and scrolls,
// and a field that takes the keyboard at the far corner is scrolled into view.
TEST_F(QuickAppWindowTest, AWindowLargerThanTheScreenTakesTheRoomAndItsContentScrolls)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *name;
        QSize size;
    } rows[] = {
        { "taller", QSize(320, area.height() + 150) },
        { "wider and taller", area.size() + QSize(200, 150) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto large = window(QString::fromLatin1(row.name), row.size);
        large->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(large->quickWindow()));
        // The platform may draw a frame around the content: that is on the screen too.
        const QRect framed = large->quickWindow()->frameGeometry();
        EXPECT_TRUE(area.contains(framed)) << "whole on the screen";
        EXPECT_EQ(framed.size(), row.size.grownBy(large->quickWindow()->frameMargins()).boundedTo(area.size()));
        auto *field = large->quickWindow()->contentItem()->findChild<QQuickItem *>(QStringLiteral("field"));
        ASSERT_NE(field, nullptr);
        auto *content = field->parentItem();
        EXPECT_EQ(QSizeF(content->size()).toSize(), row.size) << "laid out at its own size";

        // The field moves to the far corner and takes the keyboard, as Tab would give it. (The
        // window's only control, it has held the keyboard since the window opened.)
        field->setPosition(QPointF(row.size.width() - field->width(), row.size.height() - field->height()));
        field->setFocus(false, Qt::OtherFocusReason);
        field->forceActiveFocus(Qt::TabFocusReason);
        const QRectF seen = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(large->frame().size())).contains(seen))
            << "the field is in view at " << seen.x() << "," << seen.y();
        large->close();
    }
}

// A page that scrolls, with a text area (a view of its own) and a list inside it: each stop Tab
// reaches is brought into the window, through both views where it sits in two; a click that
// focuses a field half out of view leaves the page where the person put it.
TEST_F(QuickAppWindowTest, TabBringsEachStopIntoViewThroughEveryViewAroundIt)
{
    QFile file(folder.filePath(QStringLiteral("Window.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"(import QtQuick
import Quillmot.Ui
Item {
    required property QtObject model
    Flickable {
        objectName: "page"
        anchors.fill: parent
        clip: true
        contentHeight: 1400
        TextField { objectName: "top"; y: 10; width: 200; label: "Top" }
        TextArea { objectName: "area"; y: 500; width: 200; height: 90; label: "Notes"
                   text: Array(60).fill("a line of notes").join("\n") }
        ListView {
            objectName: "list"; y: 800; width: 200; height: 100; clip: true
            model: 30
            delegate: Button { required property int index; text: "Row " + index }
        }
        TextField { objectName: "bottom"; y: 1300; width: 200; label: "Bottom" }
    }
})");
    file.close();
    auto appWindow = window(QStringLiteral("Page"), QSize(320, 300));
    appWindow->show();
    QQuickWindow *quick = appWindow->quickWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick));
    auto *page = quick->contentItem()->findChild<QQuickItem *>(QStringLiteral("page"));
    ASSERT_NE(page, nullptr);

    QStringList reached;
    for (int tab = 0; tab < 40; ++tab) {
        QTest::keyClick(quick, Qt::Key_Tab);
        QQuickItem *focused = quick->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        const QString name
            = focused->objectName().isEmpty() ? focused->property("text").toString() : focused->objectName();
        if (reached.contains(name))
            break;
        reached << name;
        EXPECT_TRUE(test::detail::inView(focused)) << name.toStdString() << " out of view";
    }
    for (const char *stop : { "top", "Row 0", "Row 5", "bottom" })
        EXPECT_TRUE(reached.contains(QString::fromLatin1(stop)))
            << stop << " never reached: " << reached.join(u',').toStdString();

    // A click: the page stays.
    auto *bottom = quick->contentItem()->findChild<QQuickItem *>(QStringLiteral("bottom"));
    ASSERT_NE(bottom, nullptr);
    page->setProperty("contentY", 1300 + bottom->height() / 2 - 300);
    quick->contentItem()->forceActiveFocus();
    const qreal before = page->property("contentY").toReal();
    QTest::mouseClick(quick, Qt::LeftButton, {}, bottom->mapToScene(QPointF(20, 5)).toPoint());
    EXPECT_TRUE(bottom->hasActiveFocus());
    EXPECT_EQ(page->property("contentY").toReal(), before);
    appWindow->close();
}

TEST_F(QuickAppWindowTest, EscapeGoesToItsHandlerOnlyWhenThereIsOne)
{
    auto appWindow = window();
    appWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(appWindow->quickWindow()));
    QTest::keyClick(appWindow->quickWindow(), Qt::Key_Escape);
    int escapes = 0;
    appWindow->escapeHandler = [&] { ++escapes; };
    QTest::keyClick(appWindow->quickWindow(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(appWindow->isVisible()) << "Escape closes nothing by itself";

    // An open menu takes the first Escape to close itself; the next one is the window's.
    auto *view = qobject_cast<QQuickView *>(appWindow->quickWindow());
    auto *menu = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    auto *popup = menu->property("popup").value<QObject *>();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, menu->mapToScene(QPointF(20, menu->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); })) << "the menu stayed open";
    EXPECT_EQ(escapes, 1) << "the window took the menu's Escape";
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);

    // The window manager's close goes through close(): the position is kept and the handler told.
    int closes = 0;
    appWindow->onClose = [&] { ++closes; };
    appWindow->quickWindow()->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(appWindow->isVisible());
    EXPECT_TRUE(defaults.string(appWindow->positionKey()).has_value());
}

#include "QuickAppWindowTest.moc"
