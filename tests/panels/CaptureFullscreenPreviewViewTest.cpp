// The full-screen preview's QML on the real panel window, offscreen: it draws without a QML
// warning in light and dark (scripts/screenshots keeps the pictures), the picture fits inside its
// margin in proportion, and a click closes it on the dimmed part and on the button, not on the
// picture.
#include "panels/Ask/CaptureFullscreenPreviewModel.h"
#include "panels/PanelViewSupport.h"
#include "panels/PanelViews.h"
#include "panels/QuickPanelWindow.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using quillmot::test::findItem;

namespace {

// A wide capture with something to see: a window of a known colour on a desktop.
QImage previewViewPicture()
{
    QImage image(1600, 900, QImage::Format_RGB32);
    image.fill(QColor(96, 112, 138));
    QPainter painter(&image);
    painter.fillRect(QRect(200, 150, 900, 560), QColor(236, 239, 244));
    painter.fillRect(QRect(200, 150, 900, 40), QColor(94, 129, 172));
    painter.setBrush(QColor(235, 203, 139));
    painter.drawEllipse(QPoint(1300, 300), 120, 120);
    painter.end();
    return image;
}

class CaptureFullscreenPreviewViewTest : public ::testing::Test {
protected:
    CaptureFullscreenPreviewViewTest()
    {
        Theme::instance()->setDark(false);
        model.viewClose = [this] { ++closes; };
        model.setImage(previewViewPicture());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window = std::make_unique<QuickPanelWindow>(QuickPanelWindow::Kind::nonActivating,
            panelViewUrl(QStringLiteral("CaptureFullscreenPreviewView.qml")), &model, screen.size(),
            QStringLiteral("Capture Preview"), 0);
        window->setFrame(screen);
    }
    ~CaptureFullscreenPreviewViewTest() override
    {
        window->orderOut();
        Theme::instance()->setDark(false);
    }

    QQuickItem *item(const QString &name) { return findItem(window->quickWindow()->contentItem(), name); }

    QImage show(const QString &name)
    {
        window->orderFrontRegardless();
        QQuickWindow *quick = window->quickWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(quick));
        QTest::qWait(200); // the picture decodes off the main thread
        QCoreApplication::processEvents();
        return test::grabForReview(quick, name);
    }

    test::QmlWarnings qmlWarnings;
    CaptureFullscreenPreviewModel model;
    std::unique_ptr<QuickPanelWindow> window;
    int closes = 0;
};

} // namespace

TEST_F(CaptureFullscreenPreviewViewTest, ThePictureFitsInsideItsMarginOnTheDimmedScreenInLightAndDark)
{
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        const QImage drawn
            = show(QStringLiteral("capture-preview-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        ASSERT_TRUE(window->hasContent());
        QQuickItem *picture = item(QStringLiteral("previewImage"));
        ASSERT_TRUE(picture);
        const QRectF frame = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height()));
        const QRectF inside = QRectF(QPointF(0, 0), window->quickWindow()->size())
                                  .adjusted(Theme::capturePreviewMargin(), Theme::capturePreviewMargin(),
                                      -Theme::capturePreviewMargin(), -Theme::capturePreviewMargin());
        EXPECT_TRUE(inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame));
        EXPECT_TRUE(qFuzzyCompare(frame.width() / frame.height(), 16.0 / 9.0));
        EXPECT_TRUE(qAbs(frame.width() - inside.width()) < 1 || qAbs(frame.height() - inside.height()) < 1)
            << "as large as the margin allows";
        // The corner is dimmed; the picture's light window shows as it is.
        EXPECT_LT(qGray(drawn.pixel(4, drawn.height() - 4)), 60);
        const QPointF windowMiddle = frame.topLeft() + QPointF(frame.width() * 650 / 1600, frame.height() * 430 / 900);
        EXPECT_GT(qGray(drawn.pixel(windowMiddle.toPoint())), 200);
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CaptureFullscreenPreviewViewTest, AClickClosesItOnTheDimmedPartAndTheButtonButNotOnThePicture)
{
    show(QString());
    QQuickWindow *quick = window->quickWindow();
    QQuickItem *picture = item(QStringLiteral("previewImage"));
    QQuickItem *button = item(QStringLiteral("closePreview"));
    ASSERT_TRUE(picture && button);
    const auto middle
        = [](QQuickItem *of) { return of->mapToScene(QPointF(of->width() / 2, of->height() / 2)).toPoint(); };
    struct Case {
        const char *name;
        QPoint at;
        int closes;
    };
    const Case cases[] = {
        { "the picture", middle(picture), 0 },
        { "the dimmed corner", QPoint(4, quick->height() - 4), 1 },
        { "the close button", middle(button), 1 },
    };
    // The button sits in the top-right corner, a fixed inset in from both edges.
    EXPECT_EQ(button->mapToScene(QPointF(button->width(), 0)).toPoint(),
        QPoint(quick->width() - Theme::captureCloseInset(), Theme::captureCloseInset()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closes = 0;
        QTest::mouseClick(quick, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(closes, c.closes);
    }
    EXPECT_TRUE(qmlWarnings.list().isEmpty()) << qmlWarnings.list().join(QLatin1Char('\n')).toStdString();
}
