// A data file set aside at launch takes the user's history or key out of sight: each store's read
// keeps the move for the app to tell, naming the file and where it went, once.
#include "core/SetAsideFiles.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "storage/LogHistoryStore.h"
#include "storage/UsageStatisticsIndexStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmot {
namespace {

TEST(SetAsideNoticeTest, EachLaunchReadKeepsWhatItSetAsideToBeTold)
{
    // A blocking open of a FIFO ends the test program instead of hanging it.
    struct NoticeAlarm {
        NoticeAlarm() { ::alarm(20); }
        ~NoticeAlarm() { ::alarm(0); }
    } const alarm;
    test::TempHome home;
    const QString outside = home.file(QStringLiteral("notes/todo.txt"));
    test::writeFile(outside, "buy milk\n");
    struct Case {
        const char *name;
        QString fileName;
        bool fifo;
        std::function<void(const QString &folder)> read;
    };
    const QList<Case> cases {
        { "history", LogHistoryStore::fileName(), false,
            [](const QString &folder) { (void)LogHistoryStore(folder).load(); } },
        { "journal", LogHistoryStore::journalFileName(), true,
            [](const QString &folder) { (void)LogHistoryStore(folder).load(); } },
        { "usage index", UsageStatisticsIndexStore::fileName(), false,
            [](const QString &folder) {
                (void)UsageStatisticsIndexStore(folder).loadOrRebuild({}, QTimeZone::utc());
            } },
        { "key", QString::fromLatin1(OpenAIAPIKeyStore::secretsFileName), true,
            [&](const QString &folder) {
                EXPECT_FALSE(OpenAIAPIKeyStore(folder, home.file(QStringLiteral("support"))).loadAPIKey());
            } },
    };
    SetAsideFiles::takeUntold();
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = home.file(QStringLiteral("config%1").arg(++number));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + c.fileName;
        const QByteArray native = QFile::encodeName(path);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), native.constData()), 0);

        ASSERT_NO_THROW(c.read(folder));
        ASSERT_NO_THROW(c.read(folder)); // nothing left to set aside: no second notice

        const QList<SetAsideFile> told = SetAsideFiles::takeUntold();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].path, path);
        EXPECT_EQ(told[0].movedTo, path + QStringLiteral(".set-aside"));
        EXPECT_TRUE(told[0].reason.startsWith(c.fifo ? u"it is a FIFO" : u"it is a symbolic link"))
            << told[0].reason.toStdString();
    }
    EXPECT_EQ(test::readFile(outside), "buy milk\n");
}

} // namespace
} // namespace quillmot
