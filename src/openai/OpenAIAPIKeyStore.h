#pragma once

#include "core/AtomicFile.h"
#include "core/Error.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace quillmot {

class OpenAIAPIKeyStoreError : public Error {
public:
    enum class Kind {
        missingUserDirectory, // payload: the folder's name
        invalidStoredData,
        encryptionFailed,
        decryptionFailed,
    };

    // "Could not find user <name> directory"
    static OpenAIAPIKeyStoreError missingUserDirectory(const QString &name);
    // "Stored OpenAI API key could not be decoded"
    static OpenAIAPIKeyStoreError invalidStoredData();
    // "OpenAI API key could not be encrypted"
    static OpenAIAPIKeyStoreError encryptionFailed();
    // "Stored OpenAI API key could not be decrypted"
    static OpenAIAPIKeyStoreError decryptionFailed();

    Kind kind() const noexcept { return m_kind; }
    const QString &directoryName() const noexcept { return m_directoryName; }

private:
    OpenAIAPIKeyStoreError(Kind kind, QString message, QString directoryName = {});

    Kind m_kind;
    QString m_directoryName;
};

// Where the user's API key is kept. Operations are synchronous, for the main thread, and throw
// (an `OpenAIAPIKeyStoreError`, or a `quillmot::Error` for a file that cannot be read or written).
class OpenAIAPIKeyStoring {
public:
    virtual ~OpenAIAPIKeyStoring() = default;
    // The stored key, trimmed; nothing when no key is stored.
    virtual std::optional<QString> loadAPIKey() = 0;
    // Stores the trimmed key; nothing or a blank key removes the stored key.
    virtual void saveAPIKey(const std::optional<QString> &apiKey) = 0;
};

// The key sealed with AES-256-GCM in "secrets.json" (configuration folder) under a random
// sealing key in "secrets.key" (the build's application-support folder). Both files are mode
// 0600 from their first byte; the key's folder is 0700. Nothing is kept in memory: every call
// reads the files again. Only regular files are read; a link or a FIFO at "secrets.json" is set
// aside (SetAsideFiles, which keeps the move to tell the user) and the store goes on without it.
// Nothing logged here holds the key: only file names reach the debug log.
class OpenAIAPIKeyStore final : public OpenAIAPIKeyStoring {
public:
    static constexpr const char *secretsFileName = "secrets.json";
    static constexpr const char *keyFileName = "secrets.key";

    // `configurationDirectory` holds "secrets.json"; `keyDirectory` holds "secrets.key" and
    // defaults to `AppRuntimeMetadata::applicationSupportDirectory()`. Throws
    // `missingUserDirectory` ("Documents" or "Application Support") when a folder is unknown.
    // Touches nothing on disk.
    explicit OpenAIAPIKeyStore(
        const QString &configurationDirectory, const std::optional<QString> &keyDirectory = std::nullopt);

    std::optional<QString> loadAPIKey() override;
    void saveAPIKey(const std::optional<QString> &apiKey) override;

    // Deletes what saves killed before their rename left beside either file (sealed copies of
    // the key), once at launch: only files last changed before `olderThan` (this process's
    // start), so no save in progress is cut short.
    void removeStaleTemporaryFiles(const QDateTime &olderThan = processStartTime()) const;

    QString secretsPath() const { return m_secretsPath; }
    QString keyPath() const { return m_keyPath; }

private:
    void deleteAPIKey();
    QByteArray symmetricKey();

    QString m_secretsPath;
    QString m_keyPath;
};

struct OpenAIAPIKeyStores {
    // The store of the running build, its folders cleared of earlier runs' unfinished saves.
    // Never throws: when the store cannot be made, every operation of the returned store fails
    // with the reason.
    static std::shared_ptr<OpenAIAPIKeyStoring> production(const QString &configurationDirectory);
};

} // namespace quillmot
