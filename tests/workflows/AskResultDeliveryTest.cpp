// The delivery of an Ask answer by output mode, with a fake desktop: every row of the outcome
// table, what the user is told, what opens, and the log line that says why.
#include "workflows/AskCapture/AskResultDelivery.h"
#include "core/DebugLogger.h"
#include "support/TempHome.h"
#include "system/AutoPasteService.h"

#include <QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

namespace quillmot::test {
namespace {

using Mode = Helper::OutputMode;

// Runs AskResultDelivery against a fake desktop, one table row at a time. A row sets the output
// mode, how the desktop behaves and whether there is an output file, and lists the calls expected
// in order. The fake writes each call to `calls`, answers from its flags and throws from the paste
// coroutines when pasteFails is set. Every row gets a fresh desk and delivery; the log is shared,
// so a row searches just the part written since it began. The coroutines here never suspend, which
// lets run() expect a finished task.
struct FakeAskDesk final : AskDeliveryPorts {
    bool editable = true;
    bool pasteFails = false;
    bool copyWorks = true;
    QStringList calls; // in order

    QCoro::Task<bool> focusedEditableTargetAvailable() override
    {
        // Recorded so that a row without "probe" proves that the mode did not ask about the focus.
        calls << QStringLiteral("probe");
        co_return editable;
    }
    QCoro::Task<void> pasteText(QString text, std::optional<quint64>) override
    {
        // Written before the failure is thrown, so a failed paste still shows as an attempt in its
        // place among the calls.
        calls << "paste:" + text;
        if (pasteFails)
            throw AutoPasteService::Error(AutoPasteService::Error::Kind::eventCreationFailed);
        co_return;
    }
    bool copyText(const QString &text) override
    {
        // Recorded whatever the outcome; a refused copy shows in what follows, such as "fallback"
        // without "+copied".
        calls << "copy:" + text;
        return copyWorks;
    }
    QCoro::Task<void> pasteImage(ClipboardImage, std::optional<quint64>) override
    {
        calls << QStringLiteral("pasteImage");
        // Text and image pastes fail with different kinds of error, so both tables do not lean on
        // the same one.
        if (pasteFails)
            throw AutoPasteService::Error(AutoPasteService::Error::Kind::clipboardWriteFailed);
        co_return;
    }
    bool copyImage(const ClipboardImage &) override
    {
        calls << QStringLiteral("copyImage");
        return copyWorks;
    }
    void showResult(const QString &filePath) override { calls << "viewer:" + filePath; }
    void applying(const QString &) override { calls << QStringLiteral("applying"); }
    void success(const QString &title, const QString &detail, const QString &, bool playsSound) override
    {
        // The sound is part of the line, as in "success:Ask AI completed/Result ready+sound", so a
        // row fails if it plays when it should not or stays silent.
        calls << QStringLiteral("success:%1/%2%3").arg(title, detail, playsSound ? "+sound" : "");
    }
    void resultAvailable(const QString &, const QString &filePath, bool playsSound) override
    {
        calls << QStringLiteral("resultAvailable:%1%2").arg(filePath, playsSound ? "+sound" : "");
    }
    void outputWindow(const QString &, bool didCopy) override
    {
        calls << QStringLiteral("outputWindow%1").arg(didCopy ? "+copied" : "");
    }
    void autoPasteFallback(const std::exception_ptr &, const QString &, bool didCopy) override
    {
        calls << QStringLiteral("fallback%1").arg(didCopy ? "+copied" : "");
    }
    void notDelivered(const QString &) override { calls << QStringLiteral("notDelivered"); }
    void imageNotSaved(const QString &, bool didCopy) override
    {
        calls << QStringLiteral("imageNotSaved%1").arg(didCopy ? "+copied" : "");
    }
};

class AskResultDeliveryTest : public ::testing::Test {
protected:
    AskResultDeliveryTest() { DebugLogger::configure(home.path() + QStringLiteral("/config")); }
    // Flushes while `home` still exists; the folder is removed when the fixture is destroyed.
    void TearDown() override { DebugLogger::flush(); }

    QString log() const
    {
        DebugLogger::flush();
        QFile file(home.path() + QStringLiteral("/config/logs/quillmot.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static void run(QCoro::Task<void> task)
    {
        bool done = false;
        // The callback writes to a local variable, so the task has to finish before run() returns.
        // A finished task calls it at once.
        task.then([&done] { done = true; });
        // ASSERT leaves run() alone: the test body goes on and compares whatever calls were made.
        ASSERT_TRUE(done) << "the fake desktop never waits";
    }

    TempHome home;
};

// The tests create no file here; the path is only compared as text in the recorded calls.
const QString askDeliveryOutputPath = QStringLiteral("/out/answer.md");

TEST_F(AskResultDeliveryTest, TextOutcomesFollowTheModeTheFocusThePasteAndTheClipboard)
{
    struct Row {
        const char *name;
        Mode mode;
        // The rows give these four by position: true, true, false, false means a focused field, a
        // failing paste, a failing copy and no file.
        bool editable;
        bool pasteFails;
        bool copyWorks;
        bool file;
        QStringList calls;
        // A piece of the log expected from this row. The pieces differ, so that together the rows
        // cover many fields of the log lines.
        QString logged;
    };
    const QString ready = QStringLiteral("success:Ask AI completed/Result ready+sound");
    const QString paste = QStringLiteral("paste:Answer");
    const QString copy = QStringLiteral("copy:Answer");
    const QString viewer = "viewer:" + askDeliveryOutputPath;
    // A popup never pastes. The automatic mode asks about the focus but pastes either way: with no
    // field in focus it cannot tell whether the text arrived, so it also opens the window if there
    // is a file. autoPaste skips the question. A copy is made only after a failed paste, and a
    // plain successful paste plays no sound.
    const Row rows[] = {
        { "popup with a file", Mode::popupWindow, true, false, true, true, { ready, viewer },
            "deliveryPlan=popupOnly" },
        { "popup without a file", Mode::popupWindow, true, false, true, false, { ready }, "deliveryPlan=popupOnly" },
        { "auto, field, pasted, file", Mode::automatic, true, false, true, true,
            { "applying", "probe", paste, "resultAvailable:" + askDeliveryOutputPath }, "text auto-paste succeeded" },
        { "auto, field, pasted, no file", Mode::automatic, true, false, true, false,
            { "applying", "probe", paste, "success:Pasted answer/Ask AI completed" }, "smartEditableTarget=true" },
        { "auto, field, failed, file", Mode::automatic, true, true, true, true,
            { "applying", "probe", paste, copy, "resultAvailable:" + askDeliveryOutputPath + "+sound" },
            "didCopyFallback=true" },
        { "auto, field, failed, no file", Mode::automatic, true, true, true, false,
            { "applying", "probe", paste, copy, "success:Ask AI completed/Result copied+sound" },
            "errorType=AutoPasteService.Error" },
        { "auto, field, failed, copy failed, no file", Mode::automatic, true, true, false, false,
            { "applying", "probe", paste, copy, "notDelivered" }, "didCopyFallback=false" },
        { "auto, no field, pasted, file", Mode::automatic, false, false, true, true,
            { "applying", "probe", paste, "outputWindow", viewer }, "smart fallback window after text paste attempt" },
        { "auto, no field, failed, file", Mode::automatic, false, true, true, true,
            { "applying", "probe", paste, copy, "outputWindow+copied", viewer }, "didPaste=false" },
        { "auto, no field, failed, copy failed, file", Mode::automatic, false, true, false, true,
            { "applying", "probe", paste, copy, "outputWindow", viewer }, "didCopyFallback=false" },
        { "auto, no field, pasted, no file", Mode::automatic, false, false, true, false,
            { "applying", "probe", paste, "success:Pasted answer/Ask AI completed" }, "smartWindowPlanned=true" },
        { "autoPaste pasted", Mode::autoPaste, false, false, true, true,
            { "applying", paste, "resultAvailable:" + askDeliveryOutputPath }, "deliveryPlan=pasteAttempt" },
        { "autoPaste failed, file", Mode::autoPaste, true, true, true, true,
            { "applying", paste, copy, "fallback+copied" }, "outputMode=autoPaste" },
        { "autoPaste failed, copy failed", Mode::autoPaste, true, true, false, false,
            { "applying", paste, copy, "fallback" }, "outputPath=nil" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAskDesk desk;
        desk.editable = row.editable;
        desk.pasteFails = row.pasteFails;
        desk.copyWorks = row.copyWorks;
        AskResultDelivery delivery(desk);
        // The log only grows, so its length now marks where this row's lines begin. Without it, a
        // line from an earlier row could satisfy the check.
        const qsizetype logged = log().size();
        run(delivery.deliverText(QStringLiteral("Answer"), row.mode,
            row.file ? std::optional(askDeliveryOutputPath) : std::nullopt, QStringLiteral("Ask AI")));
        EXPECT_EQ(desk.calls, row.calls);
        EXPECT_TRUE(log().mid(logged).contains(row.logged)) << row.logged.toStdString();
    }
    // The whole decision line is checked once, over the full log: the automatic mode is written as
    // "auto", and "Answer" counts as 6 characters.
    EXPECT_TRUE(log().contains(QStringLiteral("ask delivery decision: helper=Ask AI, outputMode=auto, textChars=6, "
                                              "deliveryPlan=smartPasteAttempt")));
}

// These rows have no focus flag, because images are not probed for a target: the automatic mode
// shows them just as the popup does.
TEST_F(AskResultDeliveryTest, ImagesArePastedOnlyInAutoPasteModeAndAnUnsavedImageIsNotASuccess)
{
    struct Row {
        const char *name;
        Mode mode;
        bool pasteFails;
        bool copyWorks;
        bool file;
        QStringList calls;
        QString logged;
    };
    const QString ready = QStringLiteral("success:Ask AI completed/Result ready+sound");
    const QString viewer = "viewer:" + askDeliveryOutputPath;
    // Without a file a shown image has nowhere to be opened from, so it goes to the clipboard and
    // the user is told that it was not saved. In autoPaste mode a successful paste counts as a
    // success even without a file. After a failed one, the file decides between the window with
    // the viewer and the plain fallback message.
    const Row rows[] = {
        { "auto shows", Mode::automatic, false, true, true, { ready, viewer }, "outputMode=auto, imageBytes=3" },
        { "popup shows", Mode::popupWindow, false, true, true, { ready, viewer },
            "showing image result panel without paste attempt" },
        { "popup, not saved", Mode::popupWindow, false, true, false, { "copyImage", "imageNotSaved+copied" },
            "image result not saved" },
        { "auto, not saved, not copied", Mode::automatic, false, false, false, { "copyImage", "imageNotSaved" },
            "didCopyFallback=false" },
        { "autoPaste pasted, file", Mode::autoPaste, false, true, true,
            { "applying", "pasteImage", "resultAvailable:" + askDeliveryOutputPath }, "image auto-paste succeeded" },
        { "autoPaste pasted, no file", Mode::autoPaste, false, true, false,
            { "applying", "pasteImage", "success:Pasted image/Ask AI completed" }, "deliveryPlan=pasteAttempt" },
        // The clipboard refused the image: nothing was pasted, the fallback says so.
        { "autoPaste failed, file", Mode::autoPaste, true, true, true,
            { "applying", "pasteImage", "copyImage", "outputWindow+copied", viewer }, "image auto-paste failed" },
        { "autoPaste failed, no file", Mode::autoPaste, true, false, false,
            { "applying", "pasteImage", "copyImage", "fallback" }, "outputPath=nil" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAskDesk desk;
        desk.pasteFails = row.pasteFails;
        desk.copyWorks = row.copyWorks;
        AskResultDelivery delivery(desk);
        const qsizetype logged = log().size();
        // The three bytes are no real picture; the delivery hands them on without decoding, and
        // the log counts them as imageBytes=3.
        run(delivery.deliverImage(ClipboardImage { QByteArray("png"), QStringLiteral("image/png"), "png" }, row.mode,
            row.file ? std::optional(askDeliveryOutputPath) : std::nullopt, QStringLiteral("Ask AI")));
        // The lists are compared whole, so an extra call or a changed order fails the row as a
        // missing call does.
        EXPECT_EQ(desk.calls, row.calls);
        EXPECT_TRUE(log().mid(logged).contains(row.logged)) << row.logged.toStdString();
    }
}

} // namespace
} // namespace quillmot::test
