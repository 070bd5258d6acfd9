// The Screenshot action of the real binary on a test desktop with two screens side by side: its
// shortcut brings up the region overlay, a drag over a window of a known colour captures that
// region into the Ask panel, and the instruction goes to a fake model on 127.0.0.1 with the
// region as an image. An image file dropped on the panel, or chosen in its "Add Image" dialog,
// takes the same road. Run inside the test desktop with two screens (tests/CMakeLists.txt).
#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "e2e/support/DesktopWindows.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

using namespace quillmot;
using namespace quillmot::test;

namespace {

const QString screenshotPanelTitle = QStringLiteral("Quillmot Assistant");
const QColor screenshotWindowColour(30, 160, 90);

// Screenshot on Super+Shift+S and Ask on Super+Shift+K, both typed to.
const QByteArray screenshotSettings = R"({"askHelperMigrationCompleted": true,
    "windowHotkeys": {"ask": {"key": "k", "modifiers": ["command", "shift"], "enabled": true},
                      "capture": {"key": "s", "modifiers": ["command", "shift"], "enabled": true}},
    "singletons": {"ask": {"name": "Ask AI", "symbolName": "sparkles", "accent": "amber", "baselinePrompt": "",
        "lastInputMode": "keyboard", "lastCompactView": false},
        "capture": {"includeCursor": false, "defaultInputMode": "keyboard"}}})";

// A window of one colour, exactly where asked (no window manager in between).
class ScreenshotColourWindow final : public QWidget {
public:
    explicit ScreenshotColourWindow(QRect geometry)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(geometry);
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), screenshotWindowColour); }
};

// Stands in for a file manager: a press on it starts dragging `file` as a file URL, as a file
// manager's drag offers it; `onDragStarted` moves the pointer on from there.
class ScreenshotFileDragSource final : public QWidget {
public:
    ScreenshotFileDragSource(QRect geometry, QString file, std::function<void()> onDragStarted)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
        , m_file(std::move(file))
        , m_onDragStarted(std::move(onDragStarted))
    {
        setGeometry(geometry);
        show();
    }
    Qt::DropAction result = Qt::IgnoreAction;
    bool dragged = false;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(200, 200, 220)); }
    void mousePressEvent(QMouseEvent *) override
    {
        dragged = true;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile(m_file) });
        drag->setMimeData(data);
        m_onDragStarted();
        result = drag->exec(Qt::CopyAction);
    }

private:
    QString m_file;
    std::function<void()> m_onDragStarted;
};

// JPEG and the X server's colour depth leave a few levels of difference.
bool nearScreenshotColour(QColor colour)
{
    return std::abs(colour.red() - screenshotWindowColour.red()) <= 10
        && std::abs(colour.green() - screenshotWindowColour.green()) <= 10
        && std::abs(colour.blue() - screenshotWindowColour.blue()) <= 10;
}

// The image a Responses request carries: the data URL of its input_image, split.
struct SentImage {
    QString mimeType;
    QByteArray bytes;
};

std::optional<SentImage> sentImage(const QByteArray &body)
{
    const QJsonArray input = QJsonDocument::fromJson(body).object().value(QStringLiteral("input")).toArray();
    for (const QJsonValue &message : input) {
        for (const QJsonValue &part : message.toObject().value(QStringLiteral("content")).toArray()) {
            const QJsonObject object = part.toObject();
            if (object.value(QStringLiteral("type")).toString() != QStringLiteral("input_image"))
                continue;
            static const QRegularExpression dataUrl(QStringLiteral("^data:([^;,]+);base64,(.*)$"));
            const QRegularExpressionMatch match = dataUrl.match(object.value(QStringLiteral("image_url")).toString());
            if (!match.hasMatch())
                return std::nullopt;
            return SentImage { match.captured(1), QByteArray::fromBase64(match.captured(2).toLatin1()) };
        }
    }
    return std::nullopt;
}

class ScreenshotE2ETest : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs two screens (QUILLMOT_TEST_SCREENS=\"2560x1440 1920x1080\")";
        writeFile(configFolder() + QStringLiteral("/settings.json"), screenshotSettings);
        sealKeyAndFinishOnboarding(configFolder());
    }

    void TearDown() override
    {
        if (HasFailure())
            printLogTail(log(), 150);
        field.reset();
        app.stop();
    }

    QString configFolder() const { return app.configFolder(); }
    // The log written since the latest launch.
    QString log() const { return app.logSinceStart(); }
    bool waitForLog(const QString &text, int timeoutMs = 15000) const { return app.waitForLog(text, timeoutMs); }

    void launch()
    {
        app.start(server.url());
        ASSERT_TRUE(app.process().waitForStarted(10000));
        ASSERT_TRUE(waitForLog(QStringLiteral("window:capture=Super+Shift+S")));
        ASSERT_TRUE(waitForLog(QStringLiteral("title=Ready to Help")));
    }

    // A GTK entry in front holding the keyboard with `text` in it, all of it selected.
    void openFieldInFront(const QString &text)
    {
        field.reset();
        field = std::make_unique<TargetApplication>(
            TargetApplication::Options { text, 0, int(text.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field->waitUntilReady()) << field->output().toStdString();
    }

    // Runs xdotool in a process of its own while our event loop (and the fake server) keeps running.
    void xdo(const QStringList &arguments) { ASSERT_TRUE(runXdotool(arguments)); }

    QString panelWindow() const { return visibleWindowsNamed(QLatin1Char('^') + screenshotPanelTitle + '$').value(0); }
    // Gives the panel the keyboard, once the desktop lists it.
    void activatePanel()
    {
        QString panel;
        ASSERT_TRUE(waitUntil([&] { return !(panel = panelWindow()).isEmpty(); }, 5000)) << "no panel to activate";
        xdo({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), panel });
    }
    // The panel's frame on the display, as the X server has it.
    QRect panelGeometry() const
    {
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"),
            { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), panelWindow() });
        waitUntil([&] { return geometry.state() == QProcess::NotRunning; }, 5000);
        QHash<QString, int> values;
        for (const QString &line : QString::fromUtf8(geometry.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                values.insert(line.left(equals), line.mid(equals + 1).toInt());
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
            values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    // The Screenshot shortcut, then a drag of 300 x 200 inside `window` from 100, 80 on: the overlay
    // shows on both screens and goes once the region is taken.
    void captureRegionOf(const QWidget &window)
    {
        xdo({ QStringLiteral("key"), QStringLiteral("super+shift+s") });
        ASSERT_TRUE(waitUntil(
            [&] { return visibleWindowsNamed(QStringLiteral("^Quillmot Capture Region$")).size() == 2; }, 10000))
            << "the overlay is not on both screens";
        pump(500); // past the overlay's Escape grace and its grabs
        const QPoint from = window.geometry().topLeft() + QPoint(100, 80);
        const QPoint to = from + QPoint(300, 200);
        xdo({ QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
            QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousedown"), QStringLiteral("1"),
            QStringLiteral("mousemove"), QString::number(from.x() + 40), QString::number(from.y() + 40),
            QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove"), QString::number(to.x()),
            QString::number(to.y()), QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mouseup"),
            QStringLiteral("1") });
        ASSERT_TRUE(waitUntil(
            [&] { return visibleWindowsNamed(QStringLiteral("^Quillmot Capture Region$")).isEmpty(); }, 10000));
    }

    // The panel in Screenshot mode (the `shows`-th time since the launch), on screen with a
    // thumbnail of a picture in the window's colour.
    ::testing::AssertionResult waitForScreenshotPanel(int shows)
    {
        if (!waitUntil([&] { return log().count(QStringLiteral("] ask panel show: mode=capture")) >= shows; }, 15000))
            return ::testing::AssertionFailure() << "the panel did not show in Screenshot mode";
        if (!waitUntil([&] { return !panelWindow().isEmpty(); }, 5000))
            return ::testing::AssertionFailure() << "the panel is not on screen";
        int coloured = 0;
        waitUntil(
            [&] {
                const QRect frame = panelGeometry();
                QScreen *screen = QGuiApplication::screenAt(frame.center());
                if (!screen)
                    return false;
                const QImage shot = screen
                                        ->grabWindow(0, frame.x() - screen->geometry().x(),
                                            frame.y() - screen->geometry().y(), frame.width(), frame.height())
                                        .toImage();
                coloured = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        coloured += nearScreenshotColour(shot.pixelColor(x, y)) ? 1 : 0;
                return coloured > 600; // a 44 x 44 thumbnail less its corners and badge
            },
            5000);
        if (coloured <= 600)
            return ::testing::AssertionFailure() << "no preview of the picture on the panel: " << coloured << " pixels";
        return ::testing::AssertionSuccess();
    }

    QList<RecordedRequest> responsesRequests() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (request.path == QStringLiteral("/v1/responses"))
                found << request;
        }
        return found;
    }

    // The Activity Log entry of `instruction` once it has left processing. A Screenshot run keeps
    // the instruction as its input; an image taken into an open Ask, as the Ask's prompt.
    QJsonObject finishedEntryOf(const QString &instruction)
    {
        QJsonObject found;
        waitUntil(
            [&] {
                for (const QJsonValue &value : storedHistory(configFolder())) {
                    const QJsonObject entry = value.toObject();
                    const bool ofInstruction = entry.value(QStringLiteral("userPromptText")).toString() == instruction
                        || entry.value(QStringLiteral("inputText")).toString() == instruction;
                    if (ofInstruction
                        && entry.value(QStringLiteral("pipelineState")).toString() != QStringLiteral("processing")) {
                        found = entry;
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

    // Types `instruction`, sends it with Return, and checks the answer's road: one more request
    // carrying an image, a completed entry named `entryName` (an image taken into an open Ask runs as
    // that Ask), the answer in the result window (closed
    // again) and nothing pasted into the field. Gives the image sent and the entry.
    std::pair<SentImage, QJsonObject> sendAndExpectResultWindow(
        const QString &instruction, int requestsBefore, const QString &entryName)
    {
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("A green square.")));
        xdo({ QStringLiteral("type"), instruction });
        xdo({ QStringLiteral("key"), QStringLiteral("Return") });
        if (!waitUntil([&] { return responsesRequests().size() > requestsBefore; }, 15000)) {
            ADD_FAILURE() << "no request reached the model";
            return {};
        }
        const QByteArray body = responsesRequests().constLast().body;
        EXPECT_TRUE(body.contains(instruction.toUtf8())) << body.left(400).toStdString();
        const std::optional<SentImage> image = sentImage(body);
        if (!image) {
            ADD_FAILURE() << "no input_image data URL in " << body.left(400).toStdString();
            return {};
        }

        const QJsonObject entry = finishedEntryOf(instruction);
        EXPECT_EQ(entry.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"))
            << QJsonDocument(entry).toJson().toStdString();
        EXPECT_EQ(entry.value(QStringLiteral("helperName")).toString(), entryName);
        const QString output = entry.value(QStringLiteral("outputFilePath")).toString();
        EXPECT_TRUE(QFileInfo::exists(output)) << output.toStdString();
        const QString result = QStringLiteral("^Quillmot Result - ")
            + QRegularExpression::escape(QFileInfo(output).completeBaseName()) + '$';
        // One lookup, kept: a second one can come back empty on a loaded desktop.
        QString resultWindow;
        EXPECT_TRUE(waitUntil([&] { return !(resultWindow = visibleWindowsNamed(result).value(0)).isEmpty(); }, 30000))
            << result.toStdString();
        if (!resultWindow.isEmpty()) {
            xdo({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), resultWindow, QStringLiteral("key"),
                QStringLiteral("Escape") });
            EXPECT_TRUE(waitUntil([&] { return visibleWindowsNamed(result).isEmpty(); }, 10000));
        }
        EXPECT_EQ(field->text(), fieldText) << "the answer was pasted";
        return { *image, entry };
    }

    const QString fieldText = QStringLiteral("Leave me as I am.");
    FakeOpenAIServer server;
    AppProcess app { home.documents() };
    std::unique_ptr<TargetApplication> field;
};

} // namespace

// The shortcut shows the overlay on both screens; a drag over a green window on the second
// screen opens the panel in Screenshot mode with its preview, and the instruction goes out with
// a JPEG of exactly that region. The image sent is kept as "…_screenshot_<8 hex>-source.jpg"
// beside the answer, byte for byte.
TEST_F(ScreenshotE2ETest, AShortcutDragSendsTheRegionAndTheAnswerOpensInTheResultWindow)
{
    launch();
    const QRect second = QGuiApplication::screens().at(1)->geometry();
    ScreenshotColourWindow colour(QRect(second.topLeft() + QPoint(200, 200), QSize(500, 400)));
    ASSERT_TRUE(waitUntil([&] { return colour.isVisible(); }));
    pump(300); // painted before the overlay takes its still
    openFieldInFront(fieldText);

    captureRegionOf(colour);
    ASSERT_TRUE(waitForScreenshotPanel(1));

    const auto [image, entry]
        = sendAndExpectResultWindow(QStringLiteral("What is this?"), 0, QStringLiteral("Screenshot"));
    ASSERT_FALSE(image.bytes.isEmpty());
    EXPECT_EQ(image.mimeType, QStringLiteral("image/jpeg"));
    const QImage region = QImage::fromData(image.bytes, "JPEG");
    ASSERT_FALSE(region.isNull());
    EXPECT_EQ(region.size(), QSize(300, 200));
    for (const QPoint point : { QPoint(2, 2), QPoint(150, 100), QPoint(297, 197) })
        EXPECT_TRUE(nearScreenshotColour(region.pixelColor(point))) << region.pixelColor(point).name().toStdString();

    const QFileInfo output(entry.value(QStringLiteral("outputFilePath")).toString());
    const QStringList sources
        = output.dir().entryList({ QStringLiteral("*_screenshot_*-source.jpg") }, QDir::Files, QDir::Name);
    ASSERT_EQ(sources.size(), 1) << output.dir().entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^.+_screenshot_[0-9a-f]{8}-source\\.jpg$"))
                    .match(sources.constFirst())
                    .hasMatch())
        << sources.constFirst().toStdString();
    EXPECT_EQ(readFile(output.dir().filePath(sources.constFirst())), image.bytes);
}

// In the Ask panel an image file dropped on "Add File" (dragged from a stand-in file manager) and
// one chosen in the "Add Image" dialog each put the panel in Screenshot mode with its preview;
// the instruction then goes out with the file's own bytes.
TEST_F(ScreenshotE2ETest, AnImageDroppedOnThePanelOrChosenInAddImageIsSentAsItIs)
{
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(screenshotWindowColour);
    const QString dropped = home.path() + QStringLiteral("/dropped.png");
    const QString chosen = home.path() + QStringLiteral("/chosen.JPG");
    ASSERT_TRUE(picture.save(dropped, "PNG"));
    ASSERT_TRUE(picture.save(chosen, "JPEG"));
    launch();
    openFieldInFront(fieldText);

    const auto openAskPanel = [&](int shows) {
        xdo({ QStringLiteral("key"), QStringLiteral("super+shift+k") });
        return waitUntil([&] { return log().count(QStringLiteral("] ask panel show: mode=ask")) >= shows; }, 10000)
            && waitUntil([&] { return !panelWindow().isEmpty(); }, 5000);
    };
    const auto element = [&](const QString &name) {
        std::optional<QPoint> centre;
        waitUntil(
            [&] {
                return (centre = accessibleElementCentre(app.process().processId(), screenshotPanelTitle, name))
                    .has_value();
            },
            10000);
        return centre;
    };

    // Dropped.
    ASSERT_TRUE(openAskPanel(1));
    const std::optional<QPoint> addFile = element(QStringLiteral("Add File"));
    ASSERT_TRUE(addFile) << "no Add File button on the panel";
    const QRect second = QGuiApplication::screens().at(1)->geometry();
    std::unique_ptr<QProcess> carry;
    ScreenshotFileDragSource source(QRect(second.topLeft() + QPoint(100, 100), QSize(120, 80)), dropped, [&] {
        // Moves on in steps, as a hand does, and lets go over the button.
        carry = startXdotool({ QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousemove"),
            QString::number(addFile->x() - 30), QString::number(addFile->y() - 20), QStringLiteral("sleep"),
            QStringLiteral("0.2"), QStringLiteral("mousemove"), QString::number(addFile->x()),
            QString::number(addFile->y()), QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousemove"),
            QString::number(addFile->x() + 2), QString::number(addFile->y() + 1), QStringLiteral("sleep"),
            QStringLiteral("0.3"), QStringLiteral("mouseup"), QStringLiteral("1") });
    });
    pump(300);
    xdo({ QStringLiteral("mousemove"), QString::number(source.geometry().center().x()),
        QString::number(source.geometry().center().y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
        QStringLiteral("mousedown"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return source.dragged && carry && carry->state() == QProcess::NotRunning; }, 10000));
    ASSERT_TRUE(waitForScreenshotPanel(1)) << "the drop was " << int(source.result);
    EXPECT_TRUE(waitForLog(QStringLiteral("image file selected ext=png")));
    activatePanel();
    const SentImage fromDrop
        = sendAndExpectResultWindow(QStringLiteral("Describe the dropped one"), 0, QStringLiteral("Ask AI")).first;
    EXPECT_EQ(fromDrop.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(fromDrop.bytes, readFile(dropped));

    // Chosen.
    pump(600); // past the shortcut's debounce
    ASSERT_TRUE(openAskPanel(2));
    const std::optional<QPoint> addFileAgain = element(QStringLiteral("Add File"));
    ASSERT_TRUE(addFileAgain);
    xdo({ QStringLiteral("mousemove"), QString::number(addFileAgain->x()), QString::number(addFileAgain->y()),
        QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return !visibleWindowsNamed(QStringLiteral("^Add Image$")).isEmpty(); }, 10000))
        << "no Add Image dialog";
    // The dialog takes the keyboard from the panel under it, as a person expects, and its Return
    // is its own.
    EXPECT_TRUE(
        waitUntil([&] { return activeWindow() == visibleWindowsNamed(QStringLiteral("^Add Image$")).value(0); }, 5000))
        << "the Add Image dialog does not hold the keyboard";
    xdo({ QStringLiteral("type"), chosen });
    xdo({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitForScreenshotPanel(2));
    EXPECT_TRUE(waitForLog(QStringLiteral("image file selected ext=JPG")));
    activatePanel();
    const SentImage fromDialog
        = sendAndExpectResultWindow(QStringLiteral("Describe the chosen one"), 1, QStringLiteral("Ask AI")).first;
    EXPECT_EQ(fromDialog.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(fromDialog.bytes, readFile(chosen));
}

// An answer of text and an image while the outputs folder cannot be written: no "Screenshot
// completed" for an image that is nowhere. The status warns, the text opens in a result window
// and the image is on the clipboard, as another program reads it.
TEST_F(ScreenshotE2ETest, AnAnswerWithTextAndAnImageThatCannotBeSavedShowsTheTextAndCopiesTheImage)
{
    launch();
    const QString outputs = configFolder() + QStringLiteral("/outputs");
    ASSERT_TRUE(QDir(outputs).removeRecursively());
    writeFile(outputs, QByteArray("not a folder"));
    const QRect second = QGuiApplication::screens().at(1)->geometry();
    ScreenshotColourWindow colour(QRect(second.topLeft() + QPoint(200, 200), QSize(500, 400)));
    ASSERT_TRUE(waitUntil([&] { return colour.isVisible(); }));
    pump(300);
    openFieldInFront(fieldText);
    captureRegionOf(colour);
    ASSERT_TRUE(waitForScreenshotPanel(1));

    QImage drawn(24, 16, QImage::Format_RGB32);
    drawn.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    drawn.save(&buffer, "PNG");
    const QString answer = QStringLiteral("A green square, drawn again in yellow.");
    server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesMixed(answer, { png }));
    xdo({ QStringLiteral("type"), QStringLiteral("Draw it yellow") });
    xdo({ QStringLiteral("key"), QStringLiteral("Return") });
    ASSERT_TRUE(waitUntil([&] { return responsesRequests().size() == 1; }, 15000)) << "no request reached the model";

    const QJsonObject entry = finishedEntryOf(QStringLiteral("Draw it yellow"));
    EXPECT_EQ(entry.value(QStringLiteral("pipelineState")).toString(), QStringLiteral("completed"));
    EXPECT_EQ(entry.value(QStringLiteral("outputText")).toString(), answer);
    EXPECT_TRUE(waitForLog(QStringLiteral("phase=warning title=Completed with warning")));
    EXPECT_FALSE(log().contains(QStringLiteral("title=Screenshot completed")));

    QString resultWindow;
    ASSERT_TRUE(waitUntil(
        [&] { return !(resultWindow = visibleWindowsNamed(QStringLiteral("^Quillmot Result - ")).value(0)).isEmpty(); },
        30000))
        << "the text did not open";
    const qint64 viewer = xdotoolOutput({ QStringLiteral("getwindowpid"), resultWindow }).toLongLong();
    const QString title = xdotoolOutput({ QStringLiteral("getwindowname"), resultWindow }).trimmed();
    EXPECT_TRUE(
        waitUntil([&] { return accessibleTexts(viewer, title).join(QLatin1Char('\n')).contains(answer); }, 15000))
        << accessibleTexts(viewer, title).join(QStringLiteral(" | ")).toStdString();

    QImage copied;
    EXPECT_TRUE(waitUntil(
        [&] {
            copied = QImage::fromData(
                xclipRead(QStringLiteral("clipboard"), QStringLiteral("image/png")).value_or(QByteArray()));
            return copied.size() == drawn.size();
        },
        10000))
        << "the clipboard holds no " << drawn.width() << "x" << drawn.height() << " image";
    EXPECT_EQ(field->text(), fieldText) << "nothing is pasted";
}
