// The desktop's opener as the chat hand-off relies on it: a stand-in `xdg-open` first on PATH
// that exits as told. An opener that refuses the link is no success; one that goes on running
// (the browser in its foreground) is, and is left running.
#include "platform/DesktopUrlOpener.h"

#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace std::chrono_literals;

namespace quillmot {
namespace {

QCoro::Task<void> collect(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> opened)
{
    *opened = co_await std::move(task);
}

TEST(DesktopUrlOpenerTest, OnlyAnOpenerThatTookTheLinkCountsAsOpened)
{
    struct Case {
        const char *name;
        const char *body;
        bool opened;
    };
    const QByteArray path = qgetenv("PATH");
    for (const Case &c : {
             Case { "it exits 0", "exit 0", true },
             Case { "no application takes the link", "exit 1", false },
             Case { "a broken handler", "exit 4", false },
             Case { "the browser runs in its foreground", "sleep 3; exit 1", true },
         }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString script = folder.filePath(QStringLiteral("xdg-open"));
        const QString given = folder.filePath(QStringLiteral("given"));
        test::writeFile(script,
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n")
                .arg(given, QString::fromUtf8(c.body))
                .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", folder.path().toUtf8() + ':' + path);

        auto opened = std::make_shared<std::optional<bool>>();
        const QCoro::Task<void> task = collect(
            openURLThroughDesktopOpener(QUrl(QStringLiteral("https://example.com/a?q=b%20c")), 300ms), opened);
        EXPECT_TRUE(test::waitUntil([&] { return opened->has_value(); }, 5000));
        qputenv("PATH", path);
        EXPECT_EQ(*opened, std::optional(c.opened));
        EXPECT_EQ(test::readFile(given), QByteArray("https://example.com/a?q=b%20c"));
    }
}

} // namespace
} // namespace quillmot
