// The recovery folder: listing, reconciling, expiring, retrying and deleting recordings.
#include "voice/VoiceRecoveryStore.h"

#include "VoiceTestSupport.h"
#include "support/platform/FakeAudio.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmot {
namespace {

using test::utc;
using test::writeFile;
using test::writeToneFile;

// A manifest written by hand: `audio` is what it names as its audio.
QByteArray manifestJson(const QUuid &id, const QString &audio, const QDateTime &endedAt)
{
    VoiceRecoveryEntry e;
    e.id = id;
    e.audioFileURL = QUrl(audio);
    e.createdAt = endedAt.addSecs(-10);
    e.setRecordingEndedAt(endedAt);
    e.status = VoiceRecoveryStatus::pendingRetry;
    return e.encoded();
}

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

    // A file that never read as a manifest may be anybody's: a day later it is still there, and
    // so is the audio that shares its name.
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addSecs(-voiceRecoveryLifetimeSeconds), QFileDevice::FileModificationTime));
    file.close();
    store().cleanupExpiredEntries(now);
    EXPECT_EQ(test::readFile(aside), QByteArray("{ \"id\": "));
    EXPECT_TRUE(exists(store().audioFilePath(broken)));
    EXPECT_TRUE(exists(good.audioFilePath()));
}

// Deleting every recording takes along the set-aside manifests that read as manifests, with their
// audio, and leaves a file that does not.
TEST_F(VoiceRecoveryStoreTest, DeleteAllTakesSetAsideManifestsAlongButNotOtherFiles)
{
    const QUuid broken = QUuid::createUuid();
    writeFile(store().manifestPath(broken), "[]");
    writeToneFile(store().audioFilePath(broken), 0.5);
    const QUuid foreign = QUuid::createUuid();
    writeFile(store().manifestPath(foreign), manifestJson(foreign, QStringLiteral("https://example.com/a.ogg"), now));
    writeToneFile(store().audioFilePath(foreign), 0.5);
    saved(now);
    store().deleteAllEntryFiles();
    QStringList left { QFileInfo(store().manifestPath(broken)).fileName() + QStringLiteral(".unreadable"),
        QFileInfo(store().audioFilePath(broken)).fileName() };
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    EXPECT_EQ(test::readFile(root() + u'/' + left.first()), QByteArray("[]"));
}

// A manifest set aside when its first set-aside name was taken goes by a numbered one. Each name
// the store gives is cleaned up by one rule: only once past its day and only when it still reads
// as a manifest, then with the audio of its id. A name that merely looks like one, and a file
// that does not read as a manifest, stay with their audio, whatever their age; deleting every
// recording takes the store's own names whatever their age.
TEST_F(VoiceRecoveryStoreTest, SetAsideManifestsGoPastTheirDayUnderEveryNameTheStoreGives)
{
    struct Case {
        const char *name;
        QString suffix; // after "<UUID>"
        bool pastItsDay;
        bool manifest;
        bool goesAtCleanup;
        bool goesWithDeleteAll;
    };
    const Case cases[] = {
        { "first name", QStringLiteral(".json.unreadable"), true, true, true, true },
        { "second", QStringLiteral(".json.unreadable-2"), true, true, true, true },
        { "third", QStringLiteral(".json.unreadable-3"), true, true, true, true },
        { "last the store counts to", QStringLiteral(".json.unreadable-999"), true, true, true, true },
        { "capitals, numbered", QStringLiteral(".JSON.unreadable-2"), true, true, true, true },
        { "not past its day", QStringLiteral(".json.unreadable-2"), false, true, false, true },
        { "not a manifest", QStringLiteral(".json.unreadable-2"), true, false, false, false },
        { "looks numbered: zero first", QStringLiteral(".json.unreadable-02"), true, true, false, false },
        { "looks numbered: one", QStringLiteral(".json.unreadable-1"), true, true, false, false },
        { "looks numbered: beyond the count", QStringLiteral(".json.unreadable-1000"), true, true, false, false },
        { "looks numbered: a sign", QStringLiteral(".json.unreadable-+2"), true, true, false, false },
        { "looks numbered: more after it", QStringLiteral(".json.unreadable-2.bak"), true, true, false, false },
        { "looks numbered: no dash", QStringLiteral(".json.unreadable2"), true, true, false, false },
    };
    struct Planted {
        QString manifest;
        QString audio;
    };
    QList<Planted> planted;
    for (const Case &c : cases) {
        const QUuid id = QUuid::createUuid();
        const QString manifest = root() + u'/' + QFileInfo(store().manifestPath(id)).completeBaseName() + c.suffix;
        // A voice instruction's manifest, holding the selected text it was to work on.
        writeFile(manifest,
            c.manifest ? manifestJson(id, QUrl::fromLocalFile(store().audioFilePath(id)).toString(), now.addDays(-3))
                       : QByteArray("my own notes, named oddly"));
        writeToneFile(store().audioFilePath(id), 0.5);
        QFile file(manifest);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(c.pastItsDay ? now.addDays(-3) : now.addSecs(-3600), QFileDevice::FileModificationTime));
        planted.append({ manifest, store().audioFilePath(id) });
    }

    store().cleanupExpiredEntries(now);
    for (qsizetype i = 0; i < planted.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(exists(planted[i].manifest), !cases[i].goesAtCleanup);
        EXPECT_EQ(exists(planted[i].audio), !cases[i].goesAtCleanup);
    }

    store().deleteAllEntryFiles();
    for (qsizetype i = 0; i < planted.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(exists(planted[i].manifest), !cases[i].goesWithDeleteAll);
        EXPECT_EQ(exists(planted[i].audio), !cases[i].goesWithDeleteAll);
    }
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

TEST_F(VoiceRecoveryStoreTest, NothingOutsideTheFolderIsReadOrDeleted)
{
    // Files of the home that a manifest may name: they must come out byte for byte.
    const QString key = home.file(QStringLiteral(".ssh/id_rsa"));
    writeFile(key, "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
    const QString song = home.file(QStringLiteral("Music/song.ogg"));
    writeToneFile(song, 0.5);
    const QString linked = home.file(QStringLiteral("Music/linked.ogg"));
    writeToneFile(linked, 0.5, 660);
    const QByteArray keyBytes = test::readFile(key);
    const QByteArray songBytes = test::readFile(song);
    const QByteArray linkedBytes = test::readFile(linked);

    const QDateTime expired = now.addSecs(-voiceRecoveryLifetimeSeconds - 5);
    struct Case {
        const char *what;
        QString audio; // what the manifest names
        QDateTime endedAt;
    };
    const Case foreign[] = {
        { "a relative URL", QStringLiteral("file:.ssh/id_rsa"), expired },
        { "a path climbing out of the folder",
            QUrl::fromLocalFile(root()).toString() + QStringLiteral("/../.ssh/id_rsa"), expired },
        { "an Ogg file elsewhere, not expired", QUrl::fromLocalFile(song).toString(), now.addSecs(-30) },
        { "another scheme", QStringLiteral("https://example.com/a.ogg"), now.addSecs(-30) },
    };
    QList<QUuid> foreignIDs;
    for (const Case &c : foreign) {
        const QUuid id = QUuid::createUuid();
        foreignIDs.append(id);
        writeFile(store().manifestPath(id), manifestJson(id, c.audio, c.endedAt));
    }
    // Its own file name, but a link to a file elsewhere.
    const auto throughLink = entry(now.addSecs(-20));
    store().saveEntry(throughLink);
    ASSERT_TRUE(QFile::link(linked, store().audioFilePath(throughLink.id)));
    // Written in a recovery folder that has moved since (another home): its audio is found here.
    const QUuid moved = QUuid::createUuid();
    writeFile(store().manifestPath(moved),
        manifestJson(moved,
            QUrl::fromLocalFile(QStringLiteral("/home/elsewhere/Documents/Quillmot/voicerecoiver/")
                + store().audioFilePath(moved).section(u'/', -1))
                .toString(),
            now.addSecs(-10)));
    writeToneFile(store().audioFilePath(moved), 0.5);

    store().cleanupExpiredEntries(now);
    const QList<RecoveredAudioItem> items = store().activeItems(now);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id(), moved);
    EXPECT_EQ(items.first().entry.audioFilePath(), store().audioFilePath(moved));
    EXPECT_EQ(store().bestRecoveryAudioURL(items.first().entry), store().audioFilePath(moved));
    EXPECT_FALSE(store().isRetryable(foreignIDs.at(2), now));
    EXPECT_FALSE(store().beginRetry(throughLink.id, now).has_value());
    EXPECT_THROW(store().loadEntry(foreignIDs.at(2)), VoiceRecoveryStoreError);
    for (int i = 0; i < foreignIDs.size(); ++i) {
        SCOPED_TRACE(foreign[i].what);
        EXPECT_TRUE(exists(store().manifestPath(foreignIDs.at(i)) + QStringLiteral(".unreadable")));
    }
    EXPECT_TRUE(log().contains(QStringLiteral("names audio outside its folder")));

    store().deleteAllEntryFiles();
    EXPECT_EQ(test::readFile(key), keyBytes);
    EXPECT_EQ(test::readFile(song), songBytes);
    EXPECT_EQ(test::readFile(linked), linkedBytes);
    EXPECT_TRUE(QDir(root()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST_F(VoiceRecoveryStoreTest, AManifestIsReadOnlyUpToItsCapAndOnlyForTheIdOfItsName)
{
    const auto other = saved(now.addSecs(-10));
    // "A.json" holding the id of B: deleting it by its id would take B's recording.
    const QUuid misnamed = QUuid::createUuid();
    writeFile(store().manifestPath(misnamed), test::readFile(store().manifestPath(other.id)));
    writeToneFile(store().audioFilePath(misnamed), 0.5);
    // Far larger than any real manifest, though valid JSON.
    const QUuid huge = QUuid::createUuid();
    QByteArray padded = manifestJson(huge, QUrl::fromLocalFile(store().audioFilePath(huge)).toString(), now);
    padded.insert(1, "\"padding\": \"" + QByteArray(VoiceRecoveryStore::maximumManifestBytes, 'x') + "\",");
    writeFile(store().manifestPath(huge), padded);
    writeToneFile(store().audioFilePath(huge), 0.5);

    const QList<RecoveredAudioItem> items = store().activeItems(now);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id(), other.id);
    EXPECT_THROW(store().loadEntry(huge), VoiceRecoveryStoreError);
    EXPECT_TRUE(exists(store().manifestPath(misnamed) + QStringLiteral(".unreadable")));
    EXPECT_TRUE(exists(store().manifestPath(huge) + QStringLiteral(".unreadable")));
    EXPECT_TRUE(log().contains(QStringLiteral("it is larger than")));

    // Set aside, the one that still reads as a manifest goes by its own file name and takes only
    // its own audio; the one too large to read was never decoded and stays with its audio.
    store().deleteAllEntryFiles();
    EXPECT_FALSE(exists(store().audioFilePath(misnamed)));
    EXPECT_FALSE(exists(store().manifestPath(misnamed) + QStringLiteral(".unreadable")));
    EXPECT_TRUE(exists(store().audioFilePath(huge)));
    EXPECT_TRUE(exists(store().manifestPath(huge) + QStringLiteral(".unreadable")));
    EXPECT_FALSE(exists(store().manifestPath(other.id)));
}

TEST_F(VoiceRecoveryStoreTest, AnEntryThatCannotBeDeletedIsSetAsideAndTheCleanupGoesOn)
{
    const QDateTime expired = now.addSecs(-voiceRecoveryLifetimeSeconds - 5);
    const auto stuck = saved(expired, VoiceRecoveryStatus::pendingRetry, false);
    QDir().mkpath(store().audioFilePath(stuck.id)); // a folder where its audio should be
    writeFile(store().audioFilePath(stuck.id) + QStringLiteral("/inside"), "x");
    const auto gone = saved(expired);
    const auto kept = saved(now.addSecs(-10));
    // A merge that died half way.
    const QString leftover
        = root() + QStringLiteral("/.") + QFileInfo(kept.audioFilePath()).fileName() + QStringLiteral(".merge-tmp");
    writeToneFile(leftover, 0.5);

    EXPECT_NO_THROW(store().cleanupExpiredEntries(now));
    EXPECT_FALSE(exists(store().manifestPath(gone.id)));
    EXPECT_FALSE(exists(gone.audioFilePath()));
    EXPECT_TRUE(exists(store().manifestPath(stuck.id) + QStringLiteral(".unreadable")));
    EXPECT_TRUE(exists(kept.audioFilePath()));
    EXPECT_FALSE(exists(leftover));
    EXPECT_TRUE(log().contains(QStringLiteral("Could not delete the voice recovery file")));
    ASSERT_EQ(store().activeItems(now).size(), 1);
}

TEST_F(VoiceRecoveryStoreTest, AResumedRecordingCutOffByACrashIsJoinedWithTheOneItWentOnFrom)
{
    VoiceRecoveryEntry paused = entry(now.addSecs(-60));
    writeToneFile(paused.audioFilePath(), 1.0);
    store().saveEntry(paused);
    // The resumed part, as a crash leaves it: still recording, naming the paused part.
    VoiceRecoveryEntry resumed = entry(now.addSecs(-30), VoiceRecoveryStatus::recording);
    resumed.resumedFromID = paused.id;
    writeToneFile(resumed.audioFilePath(), 0.5, 660);
    store().saveEntry(resumed);
    EXPECT_EQ(reloaded(resumed).resumedFromID, paused.id);

    store().cleanupExpiredEntries(now);
    const QList<RecoveredAudioItem> items = store().activeItems(now);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id(), resumed.id);
    EXPECT_FALSE(items.first().entry.resumedFromID);
    EXPECT_EQ(items.first().entry.createdAt, paused.createdAt);
    EXPECT_NEAR(store().recordedAudioSeconds(items.first().entry), 1.5, 0.05);
    EXPECT_FALSE(exists(store().manifestPath(paused.id)));
    EXPECT_FALSE(exists(paused.audioFilePath()));

    // A recording naming one that is already gone (its stop joined them) just forgets it.
    VoiceRecoveryEntry stopped = entry(now.addSecs(-20));
    stopped.resumedFromID = QUuid::createUuid();
    writeToneFile(stopped.audioFilePath(), 0.5);
    store().saveEntry(stopped);
    store().cleanupExpiredEntries(now);
    EXPECT_FALSE(reloaded(stopped).resumedFromID);
    EXPECT_NEAR(store().recordedAudioSeconds(reloaded(stopped)), 0.5, 0.05);
}

// The recovery folder may be a link to a folder of the user's (moved to another disk, a sync
// tool's folder). Launch after launch, three days on, the store acts only on the names it gives:
// the user's files come out byte for byte, and a "<UUID>.json" of theirs that does not read as a
// manifest is set aside at most, never deleted, nor is the audio that shares its name.
TEST_F(VoiceRecoveryStoreTest, InALinkedFolderOnlyTheStoresOwnNamesAreTouched)
{
    const QString synced = home.path() + QStringLiteral("/Sync");
    const QUuid theirs = QUuid::createUuid();
    const QString theirsName = QFileInfo(store().manifestPath(theirs)).fileName();
    const QString theirsAudio = QFileInfo(store().audioFilePath(theirs)).fileName();
    const QList<std::pair<QString, QByteArray>> userFiles {
        { QStringLiteral("notes.json"), "{\"todo\": [\"call the bank\"]}" },
        { QStringLiteral("notes.ogg"), "not really audio" },
        { QStringLiteral("settings.json"), "{ \"theme\": \"dark\" }" },
        { QStringLiteral("history.json.unreadable"), "kept by hand" },
        { QStringLiteral(".backup.ogg.merge-tmp"), "half a song" },
        { theirsName, "my own notes, named oddly" },
        { theirsAudio, "my own recording" },
    };
    for (const auto &[name, bytes] : userFiles) {
        writeFile(synced + u'/' + name, bytes);
        QFile file(synced + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addDays(-3), QFileDevice::FileModificationTime));
    }
    const QString linked = home.path() + QStringLiteral("/linked-recoveries");
    ASSERT_TRUE(QFile::link(synced, linked));
    const VoiceRecoveryStore linkedStore(linked, clock);
    const VoiceRecoveryEntry own = entry(now.addSecs(-voiceRecoveryLifetimeSeconds - 5));
    linkedStore.saveEntry(own);

    for (int launch = 0; launch < 3; ++launch) {
        linkedStore.cleanupExpiredEntries(now.addDays(launch + 3));
        linkedStore.activeItems(now.addDays(launch + 3));
    }
    linkedStore.deleteAllEntryFiles();

    for (const auto &[name, bytes] : userFiles) {
        SCOPED_TRACE(name.toStdString());
        const QString path = synced + u'/' + (name == theirsName ? name + QStringLiteral(".unreadable") : name);
        EXPECT_EQ(test::readFile(path), bytes);
    }
    EXPECT_FALSE(exists(linkedStore.manifestPath(own.id)));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

// A FIFO where a manifest or its audio should be (named by a resumed recording, or found in the
// listing) is set aside or passed over, never waited on: the launch's clean-up and the listing
// end, and the rest of the folder is handled as usual.
TEST_F(VoiceRecoveryStoreTest, AFifoAtAManifestOrItsAudioIsNeverWaitedOn)
{
    struct HangGuard {
        HangGuard() { ::alarm(20); }
        ~HangGuard() { ::alarm(0); }
    } guard;
    const QUuid earlier = QUuid::createUuid();
    ASSERT_EQ(::mkfifo(QFile::encodeName(store().manifestPath(earlier)).constData(), 0600), 0);
    VoiceRecoveryEntry resumed = entry(now.addSecs(-30), VoiceRecoveryStatus::recording);
    resumed.resumedFromID = earlier;
    writeToneFile(resumed.audioFilePath(), 0.5);
    store().saveEntry(resumed);
    const VoiceRecoveryEntry silent = entry(now.addSecs(-20));
    store().saveEntry(silent);
    ASSERT_EQ(::mkfifo(QFile::encodeName(store().audioFilePath(silent.id)).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(store().checkpointFilePath(silent.id)).constData(), 0600), 0);

    store().cleanupExpiredEntries(now);
    const QList<RecoveredAudioItem> items = store().activeItems(now);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id(), resumed.id);
    EXPECT_FALSE(items.first().entry.resumedFromID);
    EXPECT_EQ(reloaded(silent).status, VoiceRecoveryStatus::unrecoverable);
    EXPECT_FALSE(store().isRetryable(silent.id, now));
    EXPECT_THROW(store().loadEntry(earlier), VoiceRecoveryStoreError);
    EXPECT_TRUE(exists(store().manifestPath(earlier) + QStringLiteral(".unreadable")));
}

} // namespace
} // namespace quillmot
