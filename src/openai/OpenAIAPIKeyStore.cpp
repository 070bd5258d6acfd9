/*
 * Keeps one API key encrypted in a small JSON file, under a random sealing key held in a second
 * file. A save obtains the sealing key, seals the text and replaces the JSON file; a load takes
 * the same steps backwards. An absent or blank entry counts as no key, while a malformed one is an
 * error. The factory at the end clears leftovers of earlier runs and hands out either the real
 * store or one that reports why it could not be made.
 */
#include "openai/OpenAIAPIKeyStore.h"

#include "core/AppRuntimeMetadata.h"
#include "core/AtomicFile.h"
#include "core/DebugLogger.h"
#include "core/RegularFile.h"
#include "core/SetAsideFiles.h"
#include "openai/AESGCM.h"
#include "openai/OwnerOnlyFile.h"
#include "openai/StrictBase64.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

namespace quillmot {
namespace {

constexpr char secretsKey[] = "openAIAPIKey";

// Holds the exception caught while the store was being made and rethrows it from both operations,
// so the caller meets the reason at its first load or save.
class FailingOpenAIAPIKeyStore final : public OpenAIAPIKeyStoring {
public:
    explicit FailingOpenAIAPIKeyStore(std::exception_ptr error)
        : m_error(std::move(error))
    {
    }
    std::optional<QString> loadAPIKey() override { std::rethrow_exception(m_error); }
    void saveAPIKey(const std::optional<QString> &) override { std::rethrow_exception(m_error); }

private:
    std::exception_ptr m_error;
};

// Both files are small; a larger one is not ours.
constexpr qint64 maximumFileBytes = 64 * 1024;

QByteArray readWholeFile(const QString &path)
{
    // The reader reports failure as a returned reason, not by throwing; here it becomes an `Error`
    // that names the path.
    QByteArray contents;
    if (const auto reason = readRegularFile(path, contents, maximumFileBytes))
        throw Error(QStringLiteral("Could not read \"%1\": %2").arg(path, *reason));
    return contents;
}

// Earlier builds named the temporary file of a key save ".secrets.json.XXXXXX"; a process killed
// during such a save left a sealed copy of the key there.
bool isLegacyTemporaryName(const QString &fileName)
{
    // Exactly six letters or digits must follow: ".secrets.key.a1B2c3" matches, while
    // ".secrets.json" and ".secrets.key.a1B2" do not.
    static const QRegularExpression legacy(QStringLiteral(R"(^\.secrets\.(json|key)\.[A-Za-z0-9]{6}$)"));
    return legacy.match(fileName).hasMatch();
}

void removeLegacyTemporaryFiles(const QString &folder, const QDateTime &olderThan)
{
    // The wildcard is only a first sieve, and the names start with a dot, so without
    // `QDir::Hidden` they would not be listed.
    const QFileInfoList candidates
        = QDir(folder).entryInfoList({ QStringLiteral(".secrets.*") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        // Deletion needs all four: the exact name pattern, not a link, a regular file, and a last
        // change strictly before the limit. A file changed at the limit itself stays.
        if (!isLegacyTemporaryName(candidate.fileName()) || candidate.isSymLink() || !candidate.isFile()
            || candidate.lastModified() >= olderThan)
            continue;
        const QString path = candidate.absoluteFilePath();
        // A failed removal is only logged, so one stubborn file stops neither the rest of the loop
        // nor the caller.
        if (QFile::remove(path))
            DebugLogger::log(QStringLiteral("Removed an unfinished save left by an earlier run: ") + path);
        else
            DebugLogger::log(QStringLiteral("Could not remove an unfinished save left by an earlier run: ") + path);
    }
}

QString defaultKeyDirectory()
{
    // Asked first, so that an unknown data location ends in the store's own error before a folder
    // is returned.
    if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty())
        throw OpenAIAPIKeyStoreError::missingUserDirectory(QStringLiteral("Application Support"));
    return AppRuntimeMetadata::applicationSupportDirectory();
}

} // namespace

OpenAIAPIKeyStoreError::OpenAIAPIKeyStoreError(Kind kind, QString message, QString directoryName)
    : Error(std::move(message))
    , m_kind(kind)
    , m_directoryName(std::move(directoryName))
{
}

OpenAIAPIKeyStoreError OpenAIAPIKeyStoreError::missingUserDirectory(const QString &name)
{
    return OpenAIAPIKeyStoreError(
        Kind::missingUserDirectory, QStringLiteral("Could not find user ") + name + QStringLiteral(" directory"), name);
}

OpenAIAPIKeyStoreError OpenAIAPIKeyStoreError::invalidStoredData()
{
    return OpenAIAPIKeyStoreError(
        Kind::invalidStoredData, QStringLiteral("Stored OpenAI API key could not be decoded"));
}

OpenAIAPIKeyStoreError OpenAIAPIKeyStoreError::encryptionFailed()
{
    return OpenAIAPIKeyStoreError(Kind::encryptionFailed, QStringLiteral("OpenAI API key could not be encrypted"));
}

OpenAIAPIKeyStoreError OpenAIAPIKeyStoreError::decryptionFailed()
{
    return OpenAIAPIKeyStoreError(
        Kind::decryptionFailed, QStringLiteral("Stored OpenAI API key could not be decrypted"));
}

OpenAIAPIKeyStore::OpenAIAPIKeyStore(const QString &configurationDirectory, const std::optional<QString> &keyDirectory)
{
    // An empty folder would otherwise turn into "/secrets.json", a path at the root of the file
    // system.
    if (configurationDirectory.trimmed().isEmpty())
        throw OpenAIAPIKeyStoreError::missingUserDirectory(QStringLiteral("Documents"));
    const QString keyFolder = keyDirectory ? *keyDirectory : defaultKeyDirectory();
    // Also catches a `keyDirectory` that was passed but is blank; only an absent one selects the
    // default.
    if (keyFolder.trimmed().isEmpty())
        throw OpenAIAPIKeyStoreError::missingUserDirectory(QStringLiteral("Application Support"));
    m_secretsPath = QDir::cleanPath(configurationDirectory + QLatin1Char('/') + QLatin1String(secretsFileName));
    m_keyPath = QDir::cleanPath(keyFolder + QLatin1Char('/') + QLatin1String(keyFileName));
}

std::optional<QString> OpenAIAPIKeyStore::loadAPIKey()
{
    // A link or a FIFO at the name holds no key of ours: moved aside, so the key is neither read
    // from nor saved into a file elsewhere, and the launch never waits on a writer.
    SetAsideFiles::setAside(m_secretsPath);
    // Must follow the move above: once a link or FIFO has been set aside, nothing is left at the
    // name and the load reports no key.
    if (!QFileInfo::exists(m_secretsPath))
        return std::nullopt;
    const QByteArray contents = readWholeFile(m_secretsPath);

    const QJsonDocument document = QJsonDocument::fromJson(contents);
    // `fromJson` gives a null document for broken JSON, so this one test covers syntax errors, an
    // empty file and a top-level array.
    if (!document.isObject())
        throw OpenAIAPIKeyStoreError::invalidStoredData();
    const QJsonValue stored = document.object().value(QLatin1String(secretsKey));
    if (stored.isUndefined() || stored.isNull())
        return std::nullopt;
    if (!stored.isString())
        throw OpenAIAPIKeyStoreError::invalidStoredData();
    const QString sealedText = stored.toString().trimmed();
    if (sealedText.isEmpty())
        return std::nullopt;
    // Text that does not decode is damaged storage, not a missing key, so it throws instead of
    // returning nothing.
    const auto sealed = decodeBase64Strictly(sealedText.toUtf8());
    if (!sealed)
        throw OpenAIAPIKeyStoreError::invalidStoredData();

    try {
        // A box shorter than nonce and tag is refused before the sealing key is touched.
        if (sealed->size() < crypto::aesGCMNonceBytes + crypto::aesGCMTagBytes)
            throw OpenAIAPIKeyStoreError::decryptionFailed();
        // With no key file present this call makes a new sealing key. A box sealed under the
        // former one then fails to open and ends in `decryptionFailed`.
        const QByteArray key = symmetricKey();
        const auto plain = crypto::openAESGCM(key, *sealed);
        if (!plain)
            throw OpenAIAPIKeyStoreError::decryptionFailed();
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder converts only when its result is assigned to a QString, so `hasError()` has
        // to be asked after this line.
        const QString text = decoder(*plain);
        const QString apiKey = text.trimmed();
        if (decoder.hasError() || apiKey.isEmpty())
            throw OpenAIAPIKeyStoreError::invalidStoredData();
        return apiKey;
    } catch (const OpenAIAPIKeyStoreError &) {
        // The store's own errors keep their kind: a sealing key of the wrong length still surfaces
        // as `invalidStoredData`, not as `decryptionFailed`.
        throw;
    } catch (...) {
        // The sealing key could not be read or made: the stored key cannot be opened.
        throw OpenAIAPIKeyStoreError::decryptionFailed();
    }
}

void OpenAIAPIKeyStore::saveAPIKey(const std::optional<QString> &apiKey)
{
    const QString trimmedKey = apiKey ? apiKey->trimmed() : QString();
    if (trimmedKey.isEmpty()) {
        deleteAPIKey();
        return;
    }
    // Sealing comes before any change to "secrets.json", so a failure to get the key or to encrypt
    // leaves the previously stored key in place.
    const QByteArray key = symmetricKey();
    const auto sealed = crypto::sealAESGCM(key, trimmedKey.toUtf8());
    if (!sealed)
        throw OpenAIAPIKeyStoreError::encryptionFailed();
    // JSON cannot carry raw bytes, hence Base64. A 51-character ASCII key seals to 12 + 51 + 16 =
    // 79 bytes, which become 108 characters.
    const QJsonObject secrets { { QLatin1String(secretsKey), QString::fromLatin1(sealed->toBase64()) } };
    ownerOnly::createDirectories(QFileInfo(m_secretsPath).absolutePath());
    SetAsideFiles::setAside(m_secretsPath);
    ownerOnly::writeAtomically(m_secretsPath, QJsonDocument(secrets).toJson(QJsonDocument::Compact));
}

// Removes only the sealed copy; the sealing key stays and serves the next save. A file that is
// already absent counts as success.
void OpenAIAPIKeyStore::deleteAPIKey()
{
    QFile file(m_secretsPath);
    if (file.exists() && !file.remove())
        throw Error(QStringLiteral("Could not remove \"%1\": %2").arg(m_secretsPath, file.errorString()));
}

// Returns the sealing key, creating it on first use. Both load and save come through here, so
// either may write "secrets.key".
QByteArray OpenAIAPIKeyStore::symmetricKey()
{
    if (QFileInfo::exists(m_keyPath)) {
        const QByteArray key = readWholeFile(m_keyPath);
        // A key of another length is refused, not replaced: a new one would make the box already
        // stored impossible to open.
        if (key.size() != crypto::aesGCMKeyBytes)
            throw OpenAIAPIKeyStoreError::invalidStoredData();
        return key;
    }
    const auto key = crypto::randomBytes(crypto::aesGCMKeyBytes);
    if (!key)
        throw Error(QStringLiteral("Could not generate a key to seal the OpenAI API key"));
    ownerOnly::createPrivateDirectory(QFileInfo(m_keyPath).absolutePath());
    // Written before it is returned, so nothing gets sealed under a key that failed to reach the
    // disk.
    ownerOnly::writeAtomically(m_keyPath, *key);
    return *key;
}

void OpenAIAPIKeyStore::removeStaleTemporaryFiles(const QDateTime &olderThan) const
{
    for (const QString &folder : { QFileInfo(m_secretsPath).absolutePath(), QFileInfo(m_keyPath).absolutePath() }) {
        // The qualification is needed: inside the class the plain name finds this member, which
        // hides the free function.
        quillmot::removeStaleTemporaryFiles(folder, olderThan);
        removeLegacyTemporaryFiles(folder, olderThan);
    }
}

std::shared_ptr<OpenAIAPIKeyStoring> OpenAIAPIKeyStores::production(const QString &configurationDirectory)
{
    try {
        auto store = std::make_shared<OpenAIAPIKeyStore>(configurationDirectory);
        // Inside the `try`, so an exception during the clean-up also yields the failing store.
        store->removeStaleTemporaryFiles();
        return store;
    } catch (...) {
        return std::make_shared<FailingOpenAIAPIKeyStore>(std::current_exception());
    }
}

} // namespace quillmot
