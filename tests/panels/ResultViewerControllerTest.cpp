// A result viewer without its window: edits written back on time and never lost, copy, export,
// hand-off and the page messages it accepts.
#include "panels/ResultViewerWindow/ResultViewerController.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;
namespace Renderer = quillmot::MarkdownResultRenderer;

namespace {

// Drives a ResultViewerController through the same entry points its window uses: page messages
// come in by name with a JSON payload, and what the controller wants done goes out through hooks
// that Recorder writes down. Edits wait as pending text until a delay on the virtual clock runs
// out or prepareToClose() writes them, and the tests read the file in a temporary folder to see
// which has happened. Recorder's close hook only notes the request, so a test must call
// prepareToClose() itself to play the window's part. Calls are kept in one list because their
// order is often what is being tested.
const QString header = QStringLiteral("> **Quillmot output** · Ask\n> Question: Make it short");

// Records what the controller asks of its window and of the application.
struct Recorder {
    QStringList calls;
    QString copiedText;
    // Holds the answer the save dialog will give; no value stands for a cancelled dialog.
    std::optional<QString> exportPath;
    std::optional<QString> continuedMarkdown;
    QString failureDetail;
    QList<double> heights;
    QList<QUrl> opened;

    // The hooks capture this, so the recorder must outlive each controller given them. The fixture
    // owns the recorder and the tests hold controllers in local variables, which keeps that order.
    ResultViewerHooks hooks()
    {
        ResultViewerHooks hooks;
        hooks.reloadPage = [this] { calls << QStringLiteral("reload"); };
        hooks.closeWindow = [this] { calls << QStringLiteral("close"); };
        hooks.applyContentHeight = [this](double height) { heights << height; };
        hooks.chooseExportPath = [this](const QString &name, std::function<void(std::optional<QString>)> done) {
            calls << QStringLiteral("choose ") + name;
            // The answer is given at once, inside the request, so the whole export has finished by
            // the time handlePageMessage returns.
            done(exportPath);
        };
        hooks.copy = [this](const QString &text, const QString &confirmation) {
            copiedText = text;
            calls << confirmation;
        };
        hooks.htmlSaved = [this] { calls << QStringLiteral("HTML saved"); };
        hooks.continueInChat = [this](const QString &markdown, const QString &) {
            continuedMarkdown = markdown;
            calls << QStringLiteral("continue");
        };
        hooks.openURL = [this](const QUrl &url) { opened << url; };
        hooks.failure = [this](const QString &title, const QString &detail) {
            calls << title;
            failureDetail = detail;
        };
        hooks.log = [](const QString &) {};
        return hooks;
    }
};

class ResultViewerControllerTest : public ::testing::Test {
protected:
    // The window title, the proposed export name and the fallback document title are all expected
    // to come from this file name without its extension.
    QString resultPath() const { return folder.filePath(QStringLiteral("2026-03-05_14-07-09_ask_1a2b3c4d.md")); }
    std::unique_ptr<ResultViewerController> open(const QString &path)
    {
        return std::make_unique<ResultViewerController>(path, QStringLiteral("light"), recorder.hooks(), clock);
    }
    void edit(ResultViewerController &viewer, const QString &text)
    {
        // Edits take the page's own route, as a change message, rather than setting the
        // controller's state directly.
        viewer.handlePageMessage(QStringLiteral("quillmotMarkdownChanged"), text);
    }

    QTemporaryDir folder;
    VirtualClock clock;
    Recorder recorder;
};

} // namespace

TEST_F(ResultViewerControllerTest, EditIsWrittenOnce700MillisecondsAfterTheLastChange)
{
    writeFile(resultPath(), "original");
    auto viewer = open(resultPath());
    EXPECT_EQ(viewer->currentMarkdown(), QStringLiteral("original"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Quillmot Result - 2026-03-05_14-07-09_ask_1a2b3c4d"));

    // The first edit at 0 ms would be written at 700. The second at 400 ms starts the wait again,
    // so the write is due at 1100: at 1099 the file still holds the original, and one millisecond
    // later it holds "ed".
    edit(*viewer, QStringLiteral("e"));
    clock.advance(400ms);
    edit(*viewer, QStringLiteral("ed"));
    clock.advance(699ms);
    EXPECT_EQ(readFile(resultPath()), "original");
    clock.advance(1ms);
    EXPECT_EQ(readFile(resultPath()), "ed");
    // No pending text and no timer left mean that the write was completed and is not going to be
    // repeated.
    EXPECT_EQ(viewer->pendingMarkdown(), std::nullopt);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ResultViewerControllerTest, ClosingWithinTheDelayWritesAtOnce)
{
    writeFile(resultPath(), "original");
    auto viewer = open(resultPath());
    edit(*viewer, QStringLiteral("typed"));
    clock.advance(100ms);
    // Closing does not wait for the remaining 600 ms: the text is on disk when the call returns,
    // and true tells the window that it may close.
    EXPECT_TRUE(viewer->prepareToClose());
    EXPECT_EQ(readFile(resultPath()), "typed");
    viewer.reset();
    clock.advance(1s); // the cancelled delayed write does not come back
    EXPECT_EQ(readFile(resultPath()), "typed");
}

TEST_F(ResultViewerControllerTest, TheEditorsTextAtCloseCarriesKeysWhoseMessagesAreStillOnTheWay)
{
    writeFile(resultPath(), "line one\r\nline two");
    auto viewer = open(resultPath());

    // Untouched: the text area's LF line ends are no edit, and the file is not rewritten.
    viewer->takeTextAtClose(QStringLiteral("line one\nline two"));
    // With nothing pending there is nothing to write, so closing is allowed and the CRLF file
    // keeps its exact bytes.
    EXPECT_TRUE(viewer->prepareToClose());
    EXPECT_EQ(readFile(resultPath()), "line one\r\nline two");

    // The last key's change message had not arrived when the window closed.
    edit(*viewer, QStringLiteral("line one\nline two mor"));
    // The editor's text replaces the pending "mor", which is one key behind. As a real edit it is
    // written as the editor holds it, so the file now has LF line ends.
    viewer->takeTextAtClose(QStringLiteral("line one\nline two more"));
    EXPECT_TRUE(viewer->prepareToClose());
    EXPECT_EQ(readFile(resultPath()), "line one\nline two more");
}

TEST_F(ResultViewerControllerTest, FailedWriteKeepsTheEditRetriesAtCloseAndTellsTheUser)
{
    // The folder is missing, so every write fails until it exists again.
    const QString path = folder.filePath(QStringLiteral("gone/result.md"));
    auto viewer = open(path);
    EXPECT_EQ(viewer->currentMarkdown(), QString()); // unreadable opens empty

    edit(*viewer, QStringLiteral("my edit"));
    clock.advance(700ms);
    // A failed write leaves the edit pending; clearing it here would lose the user's text, as the
    // retry at close writes from it.
    EXPECT_EQ(viewer->pendingMarkdown(), QStringLiteral("my edit"));
    EXPECT_EQ(recorder.calls, QStringList { QStringLiteral("Could not save the result") });
    // The detail begins with the path, so the user can tell which file could not be written.
    EXPECT_TRUE(recorder.failureDetail.startsWith(path + QStringLiteral(": ")));

    // Closing cannot write either: the window stays open, the user is told.
    EXPECT_FALSE(viewer->prepareToClose());
    // The attempt at close reports its own failure, making two notices: one for the delayed write
    // and one for this.
    EXPECT_EQ(recorder.calls.size(), 2);
    EXPECT_TRUE(recorder.failureDetail.contains(QStringLiteral("stays open")));

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("gone")));
    // No new edit is made after the folder appears: the same pending text is tried again and now
    // succeeds.
    EXPECT_TRUE(viewer->prepareToClose());
    EXPECT_EQ(readFile(path), "my edit");
}

TEST_F(ResultViewerControllerTest, CopyTakesTheEditedAnswerWithoutItsHeader)
{
    writeFile(resultPath(), (header + QStringLiteral("\n\n# Old\n")).toUtf8());
    auto viewer = open(resultPath());
    const QString edited = header + QStringLiteral("\n\n# New\n\n- **bold** point\n");
    edit(*viewer, edited);
    viewer->handlePageMessage(QStringLiteral("quillmotCopyPlain"), edited);
    // The header, the heading and bold marks, the list dash and the last line break are all gone.
    // The text is the edited one, though the file still holds "# Old" at this point.
    EXPECT_EQ(recorder.copiedText, QStringLiteral("New\n\nbold point"));
    EXPECT_EQ(recorder.calls, (QStringList { QStringLiteral("Text copied"), QStringLiteral("close") }));
    // No time has passed since the edit, so it is still pending when copying asks to close. It
    // reaches the file through this call.
    ASSERT_TRUE(viewer->prepareToClose()); // what the window's close does
    EXPECT_EQ(readFile(resultPath()), edited.toUtf8());

    // Without a header the whole text is copied; a payload that is not text keeps the current one.
    writeFile(resultPath(), "plain *answer*");
    auto second = open(resultPath());
    // 42 is not text, so the controller falls back to the answer it loaded. The Markdown copy
    // keeps the asterisks that the plain copy above removes.
    second->handlePageMessage(QStringLiteral("quillmotCopyMarkdown"), QJsonValue(42));
    EXPECT_EQ(recorder.copiedText, QStringLiteral("plain *answer*"));
}

TEST_F(ResultViewerControllerTest, ExportWritesTheDocumentThenCloses)
{
    writeFile(resultPath(), "answer");
    auto viewer = open(resultPath());
    // A title of spaces counts as missing, and the document takes the result's file name instead.
    const QJsonObject payload { { QStringLiteral("title"), QStringLiteral("  ") },
        { QStringLiteral("contentHTML"), QStringLiteral("<h1>Answer</h1>") } };

    recorder.exportPath = folder.filePath(QStringLiteral("missing/out.html"));
    viewer->handlePageMessage(QStringLiteral("quillmotSaveHTML"), payload);
    // There is no "close" in the list: after a failed export the viewer stays open, so the user
    // can choose another place.
    EXPECT_EQ(recorder.calls,
        (QStringList {
            QStringLiteral("choose 2026-03-05_14-07-09_ask_1a2b3c4d.html"), QStringLiteral("Could not save HTML") }));

    recorder.calls.clear();
    recorder.exportPath = folder.filePath(QStringLiteral("out.html"));
    viewer->handlePageMessage(QStringLiteral("quillmotSaveHTML"), payload);
    // The document is built with "system" although the viewer was opened as "light", so an
    // exported file does not carry the viewer's own theme.
    EXPECT_EQ(readFile(*recorder.exportPath),
        Renderer::exportHTMLDocument(QStringLiteral("2026-03-05_14-07-09_ask_1a2b3c4d"),
            QStringLiteral("<h1>Answer</h1>"), QStringLiteral("system"))
            .toUtf8());
    // The first entry is the dialog, skipped here. Closing comes before the confirmation.
    EXPECT_EQ(recorder.calls.mid(1), (QStringList { QStringLiteral("close"), QStringLiteral("HTML saved") }));

    // Cancelling the dialog does nothing; a payload that is not an object is ignored.
    recorder.calls.clear();
    recorder.exportPath.reset();
    viewer->handlePageMessage(QStringLiteral("quillmotSaveHTML"), payload);
    viewer->handlePageMessage(QStringLiteral("quillmotSaveHTML"), QStringLiteral("<h1>x</h1>"));
    // The single call is the cancelled dialog; the payload that is plain text never gets as far as
    // asking for a path.
    EXPECT_EQ(recorder.calls.size(), 1);
}

TEST_F(ResultViewerControllerTest, HandOffClosesFirstSoTheTextIsOnDisk)
{
    writeFile(resultPath(), "original");
    auto viewer = open(resultPath());
    viewer->handlePageMessage(QStringLiteral("quillmotContinueInChatGPT"), QStringLiteral("pressed with this text"));
    // The close request has to come first, because a real window writes the pending text while
    // closing and the hand-off then starts with the file up to date.
    EXPECT_EQ(recorder.calls, (QStringList { QStringLiteral("close"), QStringLiteral("continue") }));
    EXPECT_EQ(recorder.continuedMarkdown, QStringLiteral("pressed with this text"));
    // The text sent with the button press becomes the pending edit even though no change message
    // came before it.
    EXPECT_EQ(viewer->pendingMarkdown(), QStringLiteral("pressed with this text"));
    ASSERT_TRUE(viewer->prepareToClose());
    EXPECT_EQ(readFile(resultPath()), "pressed with this text");
}

TEST_F(ResultViewerControllerTest, PageMessagesOfTheWrongKindAreIgnored)
{
    writeFile(resultPath(), "answer");
    auto viewer = open(resultPath());
    for (const QString &address : { QStringLiteral("https://example.org/a?b=1"), QStringLiteral("HTTP://example.org"),
             QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"), QStringLiteral("other.md"),
             QStringLiteral("mailto:a@b.c") })
        viewer->handlePageMessage(QStringLiteral("quillmotOpenURL"), address);
    // Only http and https addresses are opened, whatever the case of their scheme; the file,
    // script, relative and mail addresses leave no trace.
    EXPECT_EQ(recorder.opened,
        (QList<QUrl> {
            QUrl(QStringLiteral("https://example.org/a?b=1")), QUrl(QStringLiteral("HTTP://example.org")) }));

    viewer->handlePageMessage(QStringLiteral("quillmotContentHeight"), 50);
    viewer->handlePageMessage(QStringLiteral("quillmotContentHeight"), 120.5);
    viewer->handlePageMessage(QStringLiteral("quillmotContentHeight"), QStringLiteral("50"));
    // Numbers are passed on as they come, even 50, which is below the smallest window height:
    // limiting is left to the geometry. The "50" sent as text is dropped.
    EXPECT_EQ(recorder.heights, (QList<double> { 50, 120.5 }));

    // A null payload must not be read as empty text, or it would become an edit that wipes the
    // file.
    viewer->handlePageMessage(QStringLiteral("quillmotMarkdownChanged"), QJsonValue());
    viewer->handlePageMessage(QStringLiteral("quillmotInteraction"), QStringLiteral("pin"));
    EXPECT_EQ(viewer->pendingMarkdown(), std::nullopt);

    // A theme change reloads; the same theme (or one that reads as it) does not.
    viewer->setThemeMode(QStringLiteral("light"));
    viewer->setThemeMode(QStringLiteral("dark"));
    viewer->setThemeMode(QStringLiteral("sepia"));
    viewer->setThemeMode(QStringLiteral("system"));
    // The viewer was opened as "light", so the first call changes nothing. "dark" reloads, "sepia"
    // is unknown, reads as "system" and reloads, and the last call then finds "system" already
    // set: two reloads in all.
    EXPECT_EQ(recorder.calls, (QStringList { QStringLiteral("reload"), QStringLiteral("reload") }));
    EXPECT_EQ(viewer->themeMode(), QStringLiteral("system"));
}
