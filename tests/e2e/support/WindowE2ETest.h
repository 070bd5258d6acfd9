#pragma once

// What the end-to-end tests of one window share: the fake service on 127.0.0.1, the real binary
// started against it in a fresh home, a GTK field to act on, and, when a test fails, what the
// window showed on the accessibility bus with the end of the application's log. A fixture that
// adds to SetUp calls this one's first and stops when it skipped or failed.

#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"
#include "platform_e2e/DesktopSupport.h"
#include "support/FakeOpenAIServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace quillmot::test {

class WindowE2ETest : public TempHomeTest {
protected:
    // `windowTitle`: the window whose accessible texts a failure prints.
    explicit WindowE2ETest(QString windowTitle)
        : m_windowTitle(std::move(windowTitle))
    {
    }

    void SetUp() override
    {
        if (!haveDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
        ASSERT_TRUE(server.isListening());
        app = std::make_unique<ApplicationUnderTest>(home.documents());
    }
    bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    void TearDown() override
    {
        if (HasFailure() && app) {
            std::fprintf(stderr, "--- the accessible texts of \"%s\" ---\n%s\n", qPrintable(m_windowTitle),
                qPrintable(accessibleTexts(pid(), m_windowTitle).join(QStringLiteral(" | "))));
            printLogTail(app->log(), 120);
        }
        field.reset();
        app.reset();
    }

    qint64 pid() const { return app->process().processId(); }
    qsizetype logCount(const QString &text) const { return app->logSinceStart().count(text); }
    // What the fake service was asked at that path, in order.
    QList<RecordedRequest> requestsTo(const QString &path) const
    {
        QList<RecordedRequest> asked = server.requests();
        asked.removeIf([&](const RecordedRequest &request) { return request.path != path; });
        return asked;
    }

    // Starts the binary against the fake service, until its log has `readyLine`.
    void launch(const QString &readyLine)
    {
        app->start(server.url());
        ASSERT_TRUE(app->waitUntilReady());
        ASSERT_TRUE(app->waitForLog(readyLine));
    }

    // A GTK entry in front holding the keyboard, "<word> end" in it with the word selected.
    void openField(const QString &word)
    {
        field = std::make_unique<TargetApplication>(TargetApplication::Options {
            word + QStringLiteral(" end"), 0, int(word.size()), true, TargetApplication::Kind::gtkEntry });
        ASSERT_TRUE(field->waitUntilReady()) << field->output().toStdString();
    }

    // One run of Fix on a long selection, finished and stored: the tray menu then has a
    // recent-activity row and time saved today (its row opens the usage statistics).
    void finishOneFixRunOnALongSelection()
    {
        QStringList words;
        for (int i = 0; i < 120; ++i)
            words << QStringLiteral("teh");
        ASSERT_NO_FATAL_FAILURE(openField(words.join(QLatin1Char(' '))));
        server.enqueue(QStringLiteral("/v1/responses"), FakeReply::responsesText(QStringLiteral("the")));
        const auto press = startXdotool(superShiftHArguments(ReleaseOrder::letterFirst, QStringLiteral("g")));
        ASSERT_TRUE(field->waitForText(QStringLiteral("the end"), 20000)) << field->text().toStdString();
        press->waitForFinished(5000);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QJsonArray history = storedHistory(app->configFolder());
                return !history.isEmpty()
                    && history.first().toObject().value(QStringLiteral("pipelineState")).toString()
                    == QStringLiteral("completed");
            },
            10000));
        field.reset();
        pump(1200);
    }

    // A click at the middle of the first showing element of that name in the window.
    void click(const QString &window, const QString &name)
    {
        std::optional<QPoint> at;
        ASSERT_TRUE(waitUntil(
            [&] {
                at = accessibleElementCentre(pid(), window, name);
                return at.has_value();
            },
            5000))
            << "no \"" << name.toStdString() << "\" in " << window.toStdString() << ": "
            << accessibleTexts(pid(), window).join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(keys({ QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
            QStringLiteral("click"), QStringLiteral("1") }));
    }

    FakeOpenAIServer server;
    std::unique_ptr<ApplicationUnderTest> app;
    std::unique_ptr<TargetApplication> field;

private:
    QString m_windowTitle;
};

} // namespace quillmot::test
