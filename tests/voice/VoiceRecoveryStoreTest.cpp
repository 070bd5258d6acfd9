// The recovery folder: listing, reconciling, expiring, retrying and deleting recordings.
#include "voice/VoiceRecoveryStore.h"

#include "VoiceTestSupport.h"
#include "support/platform/FakeAudio.h"

#include <QFile>
#include <QFileInfo>

namespace quillmot {
namespace {

using test::utc;
using test::writeFile;
using test::writeToneFile;

class VoiceRecoveryStoreTest : public test::VoiceTest {
protected:
    // A saved entry with usable audio (unless told otherwise).
    VoiceRecoveryEntry saved(const QDateTime &endedAt, VoiceRecoveryStatus status = VoiceRecoveryStatus::pendingRetry,
        bool withAudio = true) const
    {
        VoiceRecoveryEntry e = entry(endedAt, status);
        if (withAudio)
            writeToneFile(e.audioFilePath(), 0.5);
        store().saveEntry(e);
        return e;
    }

    VoiceRecoveryEntry reloaded(const VoiceRecoveryEntry &e) const { return store().loadEntry(e.id); }
    bool exists(const QString &path) const { return QFileInfo::exists(path); }

    const QDateTime now = utc("2026-03-05T14:07:09Z");
};

TEST_F(VoiceRecoveryStoreTest, ActiveItemsReconcileExpireAndSortNewestFirst)
{
    const auto live = saved(now.addSecs(-300), VoiceRecoveryStatus::recording);
    const auto retrying = saved(now.addSecs(-100), VoiceRecoveryStatus::retryInProgress);
    const auto waiting = saved(now.addSecs(-200));
    const auto dismissed = saved(now.addSecs(-50), VoiceRecoveryStatus::dismissed);
    const auto unrecoverable = saved(now.addSecs(-60), VoiceRecoveryStatus::unrecoverable);
    VoiceRecoveryEntry expiring = entry(now.addSecs(-voiceRecoveryLifetimeSeconds)); // expiresAt == now
    writeToneFile(expiring.audioFilePath(), 0.5);
    store().saveEntry(expiring);
    const auto silent = saved(now.addSecs(-10), VoiceRecoveryStatus::recording, false);
    clock.advance(std::chrono::seconds(3));

    const QList<RecoveredAudioItem> items = store().activeItems(now);
    QList<QUuid> ids;
    for (const auto &item : items)
        ids.append(item.id());
    EXPECT_EQ(ids, (QList<QUuid> { retrying.id, waiting.id, live.id }));
    for (const auto &item : items) {
        EXPECT_EQ(item.entry.status, VoiceRecoveryStatus::pendingRetry);
        EXPECT_EQ(reloaded(item.entry).status, VoiceRecoveryStatus::pendingRetry);
    }
    EXPECT_EQ(reloaded(dismissed), dismissed);
    EXPECT_EQ(reloaded(unrecoverable), unrecoverable);

    EXPECT_FALSE(exists(store().manifestPath(expiring.id)));
    EXPECT_FALSE(exists(expiring.audioFilePath()));

    const VoiceRecoveryEntry marked = reloaded(silent);
    EXPECT_EQ(marked.status, VoiceRecoveryStatus::unrecoverable);
    EXPECT_EQ(marked.lastError, QStringLiteral("Recovered audio is missing or unusable."));
    EXPECT_EQ(marked.lastAttemptAt, clock.now()); // the clock's time, not the listing's
}

TEST_F(VoiceRecoveryStoreTest, EqualEndTimesKeepTheFolderOrder)
{
    for (int i = 0; i < 4; ++i)
        saved(now.addSecs(-30));
    QList<QUuid> listed;
    for (const auto &e : store().loadAllEntries())
        listed.append(e.id);
    QList<QUuid> active;
    for (const auto &item : store().activeItems(now))
        active.append(item.id());
    EXPECT_EQ(active, listed);
}

TEST_F(VoiceRecoveryStoreTest, AnEmptyFolderIsCreatedAndOnlyVisibleJsonFilesAreManifests)
{
    EXPECT_TRUE(store().activeItems(now).isEmpty());
    EXPECT_TRUE(QFileInfo(root()).isDir());

    const auto e = entry(now);
    writeFile(root() + QLatin1Char('/') + QFileInfo(store().manifestPath(e.id)).baseName() + QStringLiteral(".JSON"),
        e.encoded());
    writeFile(root() + QStringLiteral("/.hidden.json"), entry(now).encoded());
    writeFile(root() + QStringLiteral("/stray.ogg"), "not a manifest");
    const auto all = store().loadAllEntries();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().id, e.id);
}

TEST_F(VoiceRecoveryStoreTest, TheCheckpointStandsInForAnEmptyPrimary)
{
    const auto e = entry(now);
    writeFile(e.audioFilePath(), "");
    EXPECT_FALSE(store().bestRecoveryAudioURL(e));
    writeToneFile(store().checkpointFilePath(e.id), 0.5);
    EXPECT_EQ(store().bestRecoveryAudioURL(e), store().checkpointFilePath(e.id));

    writeFile(store().checkpointFilePath(e.id), "OggS but not really");
    EXPECT_FALSE(store().bestRecoveryAudioURL(e));
    writeToneFile(e.audioFilePath(), 0.5);
    EXPECT_EQ(store().bestRecoveryAudioURL(e), e.audioFilePath());
}

TEST_F(VoiceRecoveryStoreTest, BeginRetryRules)
{
    const auto inProgress = saved(now, VoiceRecoveryStatus::retryInProgress);
    EXPECT_FALSE(store().beginRetry(inProgress.id, now));
    EXPECT_EQ(reloaded(inProgress), inProgress);

    const auto unrecoverable = saved(now, VoiceRecoveryStatus::unrecoverable); // its audio came back
    const auto started = store().beginRetry(unrecoverable.id, now.addSecs(5));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, VoiceRecoveryStatus::retryInProgress);
    EXPECT_EQ(started->lastAttemptAt, now.addSecs(5));
    EXPECT_EQ(reloaded(unrecoverable), *started);

    const auto silent = saved(now, VoiceRecoveryStatus::pendingRetry, false);
    EXPECT_FALSE(store().beginRetry(silent.id, now));
    EXPECT_EQ(reloaded(silent).status, VoiceRecoveryStatus::unrecoverable);

    const auto old = saved(now.addSecs(-voiceRecoveryLifetimeSeconds));
    EXPECT_FALSE(store().beginRetry(old.id, now));
    EXPECT_FALSE(exists(store().manifestPath(old.id)));

    EXPECT_THROW(store().beginRetry(QUuid::createUuid(), now), Error);
    EXPECT_FALSE(store().isRetryable(QUuid::createUuid(), now));
    EXPECT_TRUE(store().isRetryable(unrecoverable.id, now)); // retryInProgress with audio
    EXPECT_FALSE(store().isRetryable(silent.id, now));
}

TEST_F(VoiceRecoveryStoreTest, DeletingRemovesAudioCheckpointAndManifest)
{
    const auto e = saved(now);
    writeToneFile(store().checkpointFilePath(e.id), 0.5);
    const auto other = saved(now);
    store().completeSuccess(e.id);
    EXPECT_FALSE(exists(e.audioFilePath()));
    EXPECT_FALSE(exists(store().checkpointFilePath(e.id)));
    EXPECT_FALSE(exists(store().manifestPath(e.id)));
    EXPECT_TRUE(exists(other.audioFilePath()));

    writeFile(root() + QStringLiteral("/orphan.ogg"), "audio without a manifest");
    store().deleteAllEntryFiles();
    EXPECT_TRUE(store().loadAllEntries().isEmpty());
    EXPECT_FALSE(exists(other.audioFilePath()));
    EXPECT_TRUE(exists(root() + QStringLiteral("/orphan.ogg"))); // never listed, never deleted
}

TEST_F(VoiceRecoveryStoreTest, AnUndecodableManifestIsSetAsideAndTheRestGoOn)
{
    const auto good = saved(now);
    const auto expired = saved(now.addSecs(-voiceRecoveryLifetimeSeconds - 1));
    const QUuid broken = QUuid::createUuid();
    writeFile(store().manifestPath(broken), "{ \"id\": ");
    writeToneFile(store().audioFilePath(broken), 0.5);

    store().cleanupExpiredEntries(now);
    EXPECT_FALSE(exists(store().manifestPath(expired.id)));
    const QString aside = store().manifestPath(broken) + QStringLiteral(".unreadable");
    EXPECT_TRUE(exists(aside));
    EXPECT_FALSE(exists(store().manifestPath(broken)));
    EXPECT_TRUE(log().contains(QStringLiteral("Voice recovery manifest set aside as ")));

    const auto items = store().activeItems(now);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id(), good.id);

    // A day later the set-aside manifest and its audio expire like any recording.
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addSecs(-voiceRecoveryLifetimeSeconds), QFileDevice::FileModificationTime));
    file.close();
    store().cleanupExpiredEntries(now);
    EXPECT_FALSE(exists(aside));
    EXPECT_FALSE(exists(store().audioFilePath(broken)));
    EXPECT_TRUE(exists(good.audioFilePath()));
}

TEST_F(VoiceRecoveryStoreTest, DeleteAllTakesSetAsideManifestsAlong)
{
    const QUuid broken = QUuid::createUuid();
    writeFile(store().manifestPath(broken), "[]");
    writeToneFile(store().audioFilePath(broken), 0.5);
    saved(now);
    store().deleteAllEntryFiles();
    EXPECT_TRUE(QDir(root()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(VoiceRecoveryStoreTest, UnpresentedItemsLeaveOutThoseAlreadyOffered)
{
    VoiceRecoveryEntry offered = saved(now.addSecs(-1));
    offered.presentedAt = now;
    store().saveEntry(offered);
    const auto fresh = saved(now.addSecs(-2));
    const auto items = store().unpresentedActiveItems(now);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id(), fresh.id);
}

TEST_F(VoiceRecoveryStoreTest, ASavedManifestWithoutAPromptHasNoPromptKey)
{
    const auto e = saved(now);
    EXPECT_FALSE(test::readFile(store().manifestPath(e.id)).contains("promptContext"));
    EXPECT_EQ(QFileInfo(store().audioFilePath(e.id)).suffix(), QStringLiteral("ogg"));
}

} // namespace
} // namespace quillmot
