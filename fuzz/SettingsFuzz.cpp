// settings.json as the loader reads it and a save writes over it, then the one-time Ask migration that runs on what it
// read.

#include "FuzzSupport.h"
#include "model/AppConfig.h"
#include "model/ConfigFileOperations.h"
#include "model/ConfigLoader.h"
#include "model/HandWrittenSettings.h"
#include "model/HelperMarkdownParser.h"

#include <QJsonDocument>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    AppConfig config;
    try {
        config = AppConfig::fromJsonData(fuzz::bytes(data, size));
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

    // No two words share an id, however the file repeats one: a merge by id tells them apart.
    QSet<QUuid> ids;
    for (const DictionaryEntry &entry : config.dictionary.entries)
        ids.insert(entry.id);
    fuzz::check(ids.size() == config.dictionary.entries.size(), "every dictionary entry read has an id of its own");

    // Reading applies every clamp and fallback, so what we write reads back as it was.
    const QByteArray written = QJsonDocument(config.toJson()).toJson(QJsonDocument::Indented);
    AppConfig reread;
    try {
        reread = AppConfig::fromJsonData(written);
    } catch (const Error &error) {
        std::fprintf(stderr, "The written settings were refused: %s\n", error.what());
        fuzz::check(false, "settings we wrote read back");
    }
    fuzz::check(reread == config, "settings written and read again are the same settings");

    // Saving over this file keeps what was written by hand only where it means the same.
    const QJsonDocument onDisk = QJsonDocument::fromJson(fuzz::bytes(data, size));
    if (onDisk.isObject()) {
        const QJsonObject kept = keepingHandWrittenValues(config.toJson(), onDisk.object());
        fuzz::check(AppConfig::fromJson(kept) == config, "hand-written values kept on saving change nothing");
    }

    // The migration writes the Ask helper's file: the next load must accept it.
    ConfigLoader::migrateLegacyAskSettingsToNormalHelperIfNeeded(config);
    for (const Helper &helper : config.helpers) {
        try {
            HelperMarkdownParser::parse(
                configfiles::decodeUtf8(HelperMarkdownParser::serialize(helper).toUtf8()), helper.name);
        } catch (const Error &error) {
            std::fprintf(stderr, "The migrated helper's file was refused: %s\n", error.what());
            fuzz::check(false, "a migrated helper's file reads back");
        }
    }
    return 0;
}
