/*
 * Checks how the OpenAI API key is kept on disk. A save trims the key, seals it with a 32-byte
 * sealing key from a second folder and writes the result as base64 into "secrets.json"; a load
 * needs both files. The tests look at modes, sizes and leftovers directly, then damage, remove or
 * replace the files. Depending on the damage the store must report no key, throw a store error of
 * a certain kind, or throw a plain file error. Both folders lie in a temporary home.
 */
#include "openai/OpenAIAPIKeyStore.h"
#include "core/AppRuntimeMetadata.h"
#include "core/AtomicFile.h"
#include "openai/OwnerOnlyFile.h"
#include "support/TempHome.h"

#include "OpenAITestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillmot;
using namespace quillmot::test;
using StoreErrorKind = OpenAIAPIKeyStoreError::Kind;

namespace {

// The mask drops the file type but keeps the set-id and sticky bits, so a comparison with 0700
// also notices those. A path that cannot be examined gives 0, which matches none of the modes
// expected here. Links are followed.
mode_t modeOf(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Sets the process umask for one scope.
class ScopedUmask {
public:
    // umask returns the mask it replaces, and the destructor puts that one back. The mask belongs
    // to the whole process, so files made by other threads in this scope are affected too.
    explicit ScopedUmask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

class OpenAIAPIKeyStoreTest : public TempHomeTest {
protected:
    void TearDown() override { DebugLogger::flush(); }

    QString configFolder() const { return home.documents() + QStringLiteral("/Quillmot"); }
    QString keyFolder() const { return home.path() + QStringLiteral("/.local/share/Quillmot"); }
    // Builds a new store on each call, so a key read through a second call must have come from the
    // disk.
    OpenAIAPIKeyStore store() const { return OpenAIAPIKeyStore(configFolder(), keyFolder()); }
    QString secretsPath() const { return configFolder() + QStringLiteral("/secrets.json"); }
    QString keyPath() const { return keyFolder() + QStringLiteral("/secrets.key"); }

    // If the file does not hold a JSON object with a text under this name, the chain ends in an
    // empty string and not in an error.
    QString sealedText() const
    {
        return QJsonDocument::fromJson(readFile(secretsPath())).object().value("openAIAPIKey").toString();
    }

    // The error kind a call throws, or nothing when it does not throw.
    template <typename F> static std::optional<StoreErrorKind> storeErrorOf(F &&call)
    {
        // Only the store's own error is caught. Any other exception escapes and fails the test, so
        // an empty result means that the call really returned.
        try {
            call();
        } catch (const OpenAIAPIKeyStoreError &error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

TEST_F(OpenAIAPIKeyStoreTest, FirstSaveCreatesOwnerOnlyFilesAndReadsBack)
{
    ScopedUmask permissive(0); // nothing may rely on the umask to keep the key private
    auto keyStore = store();

    // The outer blanks are dropped before sealing. That leaves 14 characters, which gives the 12 +
    // 14 + 16 = 42 bytes expected below.
    keyStore.saveAPIKey(QStringLiteral("  sk-proj-Abc123\n\t"));

    EXPECT_EQ(modeOf(keyFolder()), 0700u);
    EXPECT_EQ(modeOf(keyPath()), 0600u);
    EXPECT_EQ(QFileInfo(keyPath()).size(), 32);
    EXPECT_EQ(modeOf(secretsPath()), 0600u);
    EXPECT_EQ(modeOf(configFolder()), 0700u);
    // Nothing else is left beside the two files (no temporary files).
    EXPECT_EQ(QDir(configFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "secrets.json" });
    EXPECT_EQ(QDir(keyFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "secrets.key" });
    // 12-byte nonce, the key's bytes, 16-byte tag.
    EXPECT_EQ(QByteArray::fromBase64(sealedText().toLatin1()).size(), 12 + 14 + 16);
    EXPECT_FALSE(readFile(secretsPath()).contains("sk-proj"));

    EXPECT_EQ(keyStore.loadAPIKey(), QStringLiteral("sk-proj-Abc123"));
    EXPECT_EQ(store().loadAPIKey(), QStringLiteral("sk-proj-Abc123")); // nothing held in memory
}

TEST_F(OpenAIAPIKeyStoreTest, OwnerOnlyModesHoldBeforeTheFirstByte)
{
    ScopedUmask permissive(0);
    const QString folder = home.path() + QStringLiteral("/fresh/private");
    ownerOnly::createPrivateDirectory(folder);
    // The folder created on the way must be as private as the last one.
    EXPECT_EQ(modeOf(home.path() + QStringLiteral("/fresh")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);

    const QString path = folder + QStringLiteral("/secrets.key");
    writeFile(path, "old"); // an earlier, readable file is replaced, not rewritten in place
    ::chmod(QFile::encodeName(path).constData(), 0644);
    QString seenTemporary;
    mode_t modeBeforeWrite = 0;
    // Neither this -1 nor the mode 0 above can pass the checks below, so a hook that is never
    // called does not go unnoticed.
    qint64 sizeBeforeWrite = -1;
    // The hook runs after the temporary file is created and before its contents are written. Mode
    // 0600 at size 0 therefore shows that the bytes were at no time in a file others could read.
    ownerOnly::writeAtomically(path, QByteArray(32, 'k'), [&](const QString &temporary) {
        seenTemporary = temporary;
        modeBeforeWrite = modeOf(temporary);
        sizeBeforeWrite = QFileInfo(temporary).size();
    });

    // A rename replaces its target in one step only within one file system, which a temporary file
    // in the same folder ensures.
    EXPECT_EQ(QFileInfo(seenTemporary).absolutePath(), folder);
    EXPECT_EQ(modeBeforeWrite, 0600u);
    EXPECT_EQ(sizeBeforeWrite, 0);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(readFile(path), QByteArray(32, 'k'));
    EXPECT_FALSE(QFileInfo::exists(seenTemporary));
}

TEST_F(OpenAIAPIKeyStoreTest, ExistingKeyFolderIsMadePrivateButConfigFolderKeepsItsMode)
{
    QDir().mkpath(keyFolder());
    QDir().mkpath(configFolder());
    ::chmod(QFile::encodeName(keyFolder()).constData(), 0755);
    ::chmod(QFile::encodeName(configFolder()).constData(), 0755);

    store().saveAPIKey(QStringLiteral("key"));

    // Only the key folder is tightened. The configuration folder stays at 0755, so the secrets
    // file has to be protected by its own mode.
    EXPECT_EQ(modeOf(keyFolder()), 0700u);
    EXPECT_EQ(modeOf(configFolder()), 0755u);
    EXPECT_EQ(modeOf(secretsPath()), 0600u);
}

TEST_F(OpenAIAPIKeyStoreTest, EverySaveSealsAfresh)
{
    auto keyStore = store();
    keyStore.saveAPIKey(QStringLiteral("same-key"));
    const QString first = sealedText();
    const QByteArray sealingKey = readFile(keyPath());
    keyStore.saveAPIKey(QStringLiteral("same-key"));

    // The text and the sealing key are the same both times, so the difference has to come from a
    // new nonce.
    EXPECT_NE(sealedText(), first);
    EXPECT_EQ(readFile(keyPath()), sealingKey); // the sealing key is made once
    EXPECT_EQ(keyStore.loadAPIKey(), QStringLiteral("same-key"));
}

TEST_F(OpenAIAPIKeyStoreTest, SavingNothingRemovesTheKeyButKeepsTheSealingKey)
{
    auto keyStore = store();
    keyStore.saveAPIKey(std::nullopt); // nothing stored yet: no failure
    keyStore.saveAPIKey(QStringLiteral("key"));
    // No value and a text of blanks both mean removal. The key is saved again in each round so
    // that there is something to remove.
    for (const std::optional<QString> &removal : { std::optional<QString>(), std::optional<QString>(" \n ") }) {
        keyStore.saveAPIKey(QStringLiteral("key"));
        keyStore.saveAPIKey(removal);
        EXPECT_FALSE(QFileInfo::exists(secretsPath()));
        EXPECT_TRUE(QFileInfo::exists(keyPath()));
        EXPECT_EQ(keyStore.loadAPIKey(), std::nullopt);
    }
}

TEST_F(OpenAIAPIKeyStoreTest, StoredFileIsReadStrictly)
{
    store().saveAPIKey(QStringLiteral("the-key"));
    const QString good = sealedText();
    QByteArray tampered = QByteArray::fromBase64(good.toLatin1());
    // "the-key" has 7 bytes, so the sealed data is 35 bytes long: 0 to 11 are the nonce, 12 to 18
    // the cipher text and 19 to 34 the tag. Byte 14 therefore lies in the cipher text, and the
    // last byte, changed below, in the tag.
    tampered[14] = char(tampered[14] ^ 0x01);
    QByteArray tamperedTag = QByteArray::fromBase64(good.toLatin1());
    tamperedTag[tamperedTag.size() - 1] = char(tamperedTag.back() ^ 0x80);
    const auto sealed
        = [](const QByteArray &bytes) { return QByteArray(R"({"openAIAPIKey":")") + bytes.toBase64() + R"("})"; };

    // A missing or blank key counts as no key, a wrong shape as invalid data, and proper base64
    // that cannot be opened as a failed decryption. "Truncated" keeps 27 bytes, one fewer than the
    // 12 + 16 that nonce and tag need even for an empty text. "CutShort" loses one byte and is
    // long enough, but its last 16 bytes are no longer the tag that was written.
    const struct {
        const char *name;
        QByteArray contents;
        std::optional<StoreErrorKind> error; // none: loads as "no key"
    } cases[] = {
        { "EmptyObject", "{}", std::nullopt },
        { "NullKey", R"({"openAIAPIKey":null})", std::nullopt },
        { "BlankKey", R"({"openAIAPIKey":"  "})", std::nullopt },
        { "NotJSON", "openAIAPIKey=abc", StoreErrorKind::invalidStoredData },
        { "NotAnObject", R"(["abc"])", StoreErrorKind::invalidStoredData },
        { "KeyNotAString", R"({"openAIAPIKey":42})", StoreErrorKind::invalidStoredData },
        { "NotBase64", R"({"openAIAPIKey":"**not base64**"})", StoreErrorKind::invalidStoredData },
        { "Truncated", sealed(QByteArray::fromBase64(good.toLatin1()).left(27)), StoreErrorKind::decryptionFailed },
        { "CutShort", sealed(QByteArray::fromBase64(good.toLatin1()).chopped(1)), StoreErrorKind::decryptionFailed },
        { "TamperedCipherText", sealed(tampered), StoreErrorKind::decryptionFailed },
        { "TamperedTag", sealed(tamperedTag), StoreErrorKind::decryptionFailed },
    };
    for (const auto &testCase : cases) {
        // Only the secrets file is replaced. The sealing key from the first save stays, so each
        // result depends on these contents alone.
        writeFile(secretsPath(), testCase.contents);
        auto keyStore = store();
        std::optional<QString> loaded;
        const auto error = storeErrorOf([&] { loaded = keyStore.loadAPIKey(); });
        EXPECT_EQ(error, testCase.error) << testCase.name;
        if (!testCase.error)
            EXPECT_EQ(loaded, std::nullopt) << testCase.name;
    }
}

TEST_F(OpenAIAPIKeyStoreTest, ErrorsCarryTheirMessages)
{
    EXPECT_EQ(OpenAIAPIKeyStoreError::missingUserDirectory("Documents").message(),
        QStringLiteral("Could not find user Documents directory"));
    EXPECT_EQ(OpenAIAPIKeyStoreError::invalidStoredData().message(),
        QStringLiteral("Stored OpenAI API key could not be decoded"));
    EXPECT_EQ(
        OpenAIAPIKeyStoreError::encryptionFailed().message(), QStringLiteral("OpenAI API key could not be encrypted"));
    EXPECT_EQ(OpenAIAPIKeyStoreError::decryptionFailed().message(),
        QStringLiteral("Stored OpenAI API key could not be decrypted"));
}

TEST_F(OpenAIAPIKeyStoreTest, LostSealingKeyFailsThenRecoversOnNextSave)
{
    auto keyStore = store();
    keyStore.saveAPIKey(QStringLiteral("first"));
    QFile::remove(keyPath());

    EXPECT_EQ(storeErrorOf([&] { keyStore.loadAPIKey(); }), StoreErrorKind::decryptionFailed);
    // After this the old sealed text can no longer be opened, but the next save finds a usable
    // sealing key.
    EXPECT_EQ(QFileInfo(keyPath()).size(), 32); // a new sealing key was made on the way

    keyStore.saveAPIKey(QStringLiteral("second"));
    EXPECT_EQ(keyStore.loadAPIKey(), QStringLiteral("second"));
}

TEST_F(OpenAIAPIKeyStoreTest, ShortSealingKeyIsRefusedOnLoadAndSave)
{
    auto keyStore = store();
    keyStore.saveAPIKey(QStringLiteral("key"));
    // One byte short of the 32. Unlike a missing sealing key, one of the wrong length is not made
    // anew, so the save is refused as well as the load.
    writeFile(keyPath(), QByteArray(31, 'k'));

    EXPECT_EQ(storeErrorOf([&] { keyStore.loadAPIKey(); }), StoreErrorKind::invalidStoredData);
    EXPECT_EQ(storeErrorOf([&] { keyStore.saveAPIKey(QStringLiteral("other")); }), StoreErrorKind::invalidStoredData);
}

TEST_F(OpenAIAPIKeyStoreTest, DefaultKeyFolderIsTheBuildsApplicationSupportFolder)
{
    // Without a second argument the store picks the key folder itself.
    OpenAIAPIKeyStore keyStore(configFolder());
    keyStore.saveAPIKey(QStringLiteral("key"));

    const QString expected = AppRuntimeMetadata::applicationSupportDirectory() + QStringLiteral("/secrets.key");
    // Guards the test's own surroundings: a folder outside the temporary home would mean that real
    // user data is being written.
    EXPECT_TRUE(expected.startsWith(home.path())) << expected.toStdString();
    EXPECT_EQ(keyStore.keyPath(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
}

TEST_F(OpenAIAPIKeyStoreTest, UnknownConfigurationFolderGivesAStoreThatFailsWithTheReason)
{
    // An empty folder name still gives a store object. The failure waits until the first use, and
    // both the load and the save have to report it.
    const auto keyStore = OpenAIAPIKeyStores::production(QString());
    for (int operation = 0; operation < 2; ++operation) {
        try {
            if (operation == 0)
                keyStore->loadAPIKey();
            else
                keyStore->saveAPIKey(QStringLiteral("key"));
            ADD_FAILURE() << "operation " << operation << " did not fail";
        } catch (const OpenAIAPIKeyStoreError &error) {
            EXPECT_EQ(error.kind(), StoreErrorKind::missingUserDirectory);
            EXPECT_EQ(error.message(), QStringLiteral("Could not find user Documents directory"));
        }
    }
}

TEST_F(OpenAIAPIKeyStoreTest, UnwritableLocationFailsWithAFileErrorAndKeepsNothingHalfWritten)
{
    // A plain file in the place of the folder makes the save fail whatever the permissions are, so
    // the test also holds when run as root.
    writeFile(configFolder(), "a file where the folder should be");
    // The store's own error is caught first, so that it cannot pass for the plain file error
    // expected here, whose message has to name the path.
    try {
        store().saveAPIKey(QStringLiteral("key"));
        ADD_FAILURE() << "the save succeeded";
    } catch (const OpenAIAPIKeyStoreError &error) {
        ADD_FAILURE() << "a file error became " << error.message().toStdString();
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(configFolder())) << error.message().toStdString();
    }
    EXPECT_EQ(readFile(configFolder()), "a file where the folder should be");
}

// A link or a FIFO at "secrets.json": the load neither waits nor reads through it, the entry is set
// aside, a link's target stays byte for byte the same, and the next save writes a fresh file.
TEST_F(OpenAIAPIKeyStoreTest, ALinkOrAFifoAtTheSecretsFileIsSetAsideAndNeverUsed)
{
    ::alarm(20); // a blocking open of the FIFO ends the test program instead of hanging it
    const QString outside = home.path() + QStringLiteral("/notes.txt");
    writeFile(outside, "the user's notes");
    for (const bool fifo : { false, true }) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        // The entry set aside in the first round is removed, so the check below can see only what
        // this round left.
        QFile::remove(secretsPath() + QStringLiteral(".set-aside"));
        QDir().mkpath(configFolder());
        const QByteArray native = QFile::encodeName(secretsPath());
        ASSERT_EQ(fifo ? ::mkfifo(native.constData(), 0600)
                       : ::symlink(QFile::encodeName(outside).constData(), native.constData()),
            0);

        EXPECT_EQ(store().loadAPIKey(), std::nullopt);
        // This test follows links, and the target exists, so a link still in place would count as
        // existing.
        EXPECT_FALSE(QFileInfo::exists(secretsPath()));
        // In the link round fifo is false and the entry set aside must itself be a link, not a
        // copy of its target; in the FIFO round it must not be a link.
        EXPECT_TRUE(QFileInfo(secretsPath() + QStringLiteral(".set-aside")).isSymLink() != fifo);

        store().saveAPIKey(QStringLiteral("sk-after"));
        EXPECT_TRUE(QFileInfo(secretsPath()).isFile() && !QFileInfo(secretsPath()).isSymLink());
        EXPECT_EQ(store().loadAPIKey(), QStringLiteral("sk-after"));
        EXPECT_EQ(readFile(outside), QByteArray("the user's notes"));
        // Neither mkfifo nor symlink replaces an existing entry, so the name has to be free for
        // the next round.
        QFile::remove(secretsPath());
    }
    ::alarm(0);
}

// A "secrets.json" the user made read-only keeps its key and its mode: the save is refused with
// the file's name and what to do, as every other save refuses such a file.
TEST_F(OpenAIAPIKeyStoreTest, AReadOnlySecretsFileIsNotReplaced)
{
    store().saveAPIKey(QStringLiteral("sk-kept"));
    // Replacing a file by a rename needs write permission on the folder only, so mode 0444 alone
    // would not stop the save; the store has to look at the mode itself.
    ASSERT_EQ(::chmod(QFile::encodeName(secretsPath()).constData(), 0444), 0);
    const QByteArray before = readFile(secretsPath());
    try {
        store().saveAPIKey(QStringLiteral("sk-new"));
        ADD_FAILURE() << "a read-only secrets file was replaced";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Could not write \"%1\": it is read-only (make it writable to save changes to it)")
                .arg(secretsPath()));
    }
    EXPECT_EQ(readFile(secretsPath()), before);
    EXPECT_EQ(permissionsOf(secretsPath()), mode_t(0444));
    EXPECT_EQ(store().loadAPIKey(), QStringLiteral("sk-kept"));
}

// A process killed during a key save leaves at most a temporary file beside "secrets.json"; the
// clean-up of the next launch removes every one, also those older builds named after the file.
TEST_F(OpenAIAPIKeyStoreTest, KillsDuringKeySavesLeaveNoTemporaryFileAfterTheNextLaunch)
{
    store().saveAPIKey(QStringLiteral("sk-first")); // the sealing key exists before the kills
    // Lists whatever is in the two folders besides the two real files. Hidden entries are included
    // because names that begin with a dot would otherwise be missed.
    const auto temporaries = [&] {
        QStringList names;
        for (const QString &folder : { configFolder(), keyFolder() }) {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                if (name != QStringLiteral("secrets.json") && name != QStringLiteral("secrets.key"))
                    names.append(name);
            }
        }
        return names;
    };

    constexpr int kills = 20;
    QList<int> leftPerKill;
    for (int kill = 0; kill < kills; ++kill) {
        // Leftovers of earlier kills are not cleared between rounds, so only the increase belongs
        // to this one.
        const qsizetype before = temporaries().size();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves without end until it is killed. Should a save throw, it leaves through
        // _exit, so that destructors, exit handlers and test reporting inherited from the parent
        // do not run a second time.
        if (child == 0) {
            try {
                OpenAIAPIKeyStore keyStore = store();
                for (;;)
                    keyStore.saveAPIKey(QStringLiteral("sk-child-%1").arg(kill));
            } catch (...) {
            }
            ::_exit(1);
        }
        // Killed once its saves are under way (a save renames a new file into place), at a
        // different moment of a save each time.
        const auto inode = [&] {
            struct stat info { };
            ::stat(QFile::encodeName(secretsPath()).constData(), &info);
            return info.st_ino;
        };
        // Each save puts a new file in place, so a changed inode shows that the child is saving.
        // The wait makes at most 5000 steps of 200 µs, about one second. The extra delay then
        // moves the kill: 397 µs in round 1, 2779 in round 7, and 176 in round 8, where 3176
        // passes 3000 and wraps.
        const ino_t first = inode();
        for (int wait = 0; wait < 5000 && inode() == first; ++wait)
            ::usleep(200);
        ::usleep(useconds_t((kill * 397) % 3000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Waiting for the child makes sure it is gone before the folders are listed. A child that
        // ended through _exit was not killed in the middle of its saves, and its round would prove
        // nothing.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving process ended by itself";
        leftPerKill.append(int(temporaries().size() - before));
    }
    const QStringList left = temporaries();
    std::cout << "[ figures  ] temporary files left per kill:";
    for (const int count : std::as_const(leftPerKill))
        std::cout << ' ' << count;
    std::cout << " (" << left.size() << " in all)" << std::endl;
    // Whatever a kill leaves must have a name the clean-up can recognise, or it would stay for
    // good.
    for (const QString &name : left)
        EXPECT_TRUE(isAtomicWriteTemporaryName(name)) << name.toStdString();

    // What older builds left, named after the file.
    const QString legacy = configFolder() + QStringLiteral("/.secrets.json.Ab12Cd");
    writeFile(legacy, "{\"openAIAPIKey\":\"sealed\"}");
    // Begins like a leftover but has a different ending, so the clean-up has to leave it alone.
    const QString notOurs = configFolder() + QStringLiteral("/.secrets.json.notes");
    writeFile(notOurs, "kept");

    // The next launch.
    ::usleep(20000);
    // The moment passed in lies at least 20 ms after the last file was written, so no leftover is
    // as new as the launch itself.
    store().removeStaleTemporaryFiles(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(temporaries(), QStringList { QStringLiteral(".secrets.json.notes") });
    EXPECT_TRUE(store().loadAPIKey().has_value()); // no kill tore the stored key
}

TEST_F(OpenAIAPIKeyStoreTest, KeyNeverReachesTheDebugLog)
{
    startDebugLog(home.path());
    auto keyStore = store();
    keyStore.saveAPIKey(QStringLiteral("plain-key-4b1e77"));
    keyStore.loadAPIKey();
    // The broken file takes the load down its error path, which must not log the key either. The
    // error kind is ignored because only the log matters here.
    writeFile(secretsPath(), "{broken");
    storeErrorOf([&] { keyStore.loadAPIKey(); });
    EXPECT_FALSE(debugLogText().contains(QStringLiteral("plain-key-4b1e77")));
}

} // namespace
