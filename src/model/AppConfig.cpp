#include "model/AppConfig.h"

#include "core/DebugLogger.h"
#include "core/Error.h"
#include "model/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <functional>
#include <vector>

namespace quillmot {

namespace {

const AppConfig &defaults()
{
    static const AppConfig document;
    return document;
}

// One key of settings.json: how it is read into the document (always succeeds, falling back
// to the default) and how it is written (only when it differs from the default).
struct SettingsOption {
    const char *key;
    std::function<void(const QJsonObject &, AppConfig &)> read;
    std::function<void(const AppConfig &, QJsonObject &)> write;
};

// The usual option: a lossy read with the field's default as fallback, then `adjust`
// (a clamp, a normalisation); written when it differs from the default.
template <typename T> SettingsOption option(const char *key, T AppConfig::*member, std::function<T(T)> adjust = {})
{
    return SettingsOption {
        key,
        [=](const QJsonObject &document, AppConfig &config) {
            T value = json::decodeLossy(document, QLatin1String(key), defaults().*member);
            config.*member = adjust ? adjust(std::move(value)) : std::move(value);
        },
        [=](const AppConfig &config, QJsonObject &document) {
            if (!(config.*member == defaults().*member))
                document.insert(QLatin1String(key), json::encode(config.*member));
        },
    };
}

// A sound that cannot be read falls back to the older Boolean form: false means no sound;
// true, missing or unreadable means the default sound.
SettingsOption completionSoundOption()
{
    SettingsOption sound = option("completionSoundID", &AppConfig::completionSoundID);
    sound.read = [](const QJsonObject &document, AppConfig &config) {
        const auto id = json::decodeOptional<CompletionSoundID>(document, QLatin1String("completionSoundID"));
        if (id) {
            config.completionSoundID = *id;
            return;
        }
        const bool play = json::decodeLossy(document, QLatin1String("playCompletionSound"), true);
        config.completionSoundID = play ? defaults().completionSoundID : CompletionSoundID::none;
    };
    return sound;
}

SettingsOption helpersDirectoryOption()
{
    return SettingsOption {
        "helpersDirectoryPath",
        [](const QJsonObject &document, AppConfig &config) {
            const QString path
                = json::decodeLossy(document, QLatin1String("helpersDirectoryPath"), QString()).trimmed();
            config.helpersDirectoryPath = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        },
        [](const AppConfig &config, QJsonObject &document) {
            if (config.helpersDirectoryPath)
                document.insert(QLatin1String("helpersDirectoryPath"), *config.helpersDirectoryPath);
        },
    };
}

// The helpers-panel shortcut used to be called the helper spotlight. When the panel has no
// shortcut in force but the old name has one, the shortcut moves over (key as stored).
WindowHotkeys carryOverHelperSpotlight(WindowHotkeys hotkeys)
{
    const auto spotlight = hotkeys.binding(WindowHotkeyTarget::helperSpotlight);
    if (hotkeys.binding(WindowHotkeyTarget::helpersPanel) || !spotlight)
        return hotkeys;
    WindowHotkey moved(std::nullopt, spotlight->modifiers, true);
    moved.key = spotlight->key;
    hotkeys.helpersPanel = moved;
    hotkeys.helperSpotlight = WindowHotkey();
    return hotkeys;
}

// The dictionary is written whenever it holds an entry, default or not, so the example entry
// a user kept is not mistaken later for an empty dictionary.
//
// Entries are read one by one: what had to be repaired or left out is written to the debug log,
// since the next save stores the dictionary as it was read.
SettingsOption dictionaryOption()
{
    SettingsOption dictionary = option("dictionary", &AppConfig::dictionary);
    dictionary.read = [](const QJsonObject &document, AppConfig &config) {
        const QJsonValue stored = document.value(QLatin1String("dictionary"));
        std::optional<TranscriptionDictionarySettings> read;
        if (!stored.isUndefined() && !stored.isNull()) {
            QStringList problems;
            read = TranscriptionDictionarySettings::fromJson(stored, &problems);
            for (const QString &problem : std::as_const(problems))
                DebugLogger::log(QStringLiteral("settings: dictionary ") + problem);
            if (!read)
                DebugLogger::log(QStringLiteral("settings: the dictionary is not an object with an \"entries\" list; "
                                                "the default dictionary is used"));
        }
        config.dictionary
            = TranscriptionDictionarySettings::normalizedStoredSettings(read.value_or(defaults().dictionary));
    };
    dictionary.write = [](const AppConfig &config, QJsonObject &document) {
        if (!config.dictionary.entries.isEmpty())
            document.insert(QLatin1String("dictionary"), config.dictionary.toJson());
    };
    return dictionary;
}

const std::vector<SettingsOption> &settingsOptions()
{
    static const std::vector<SettingsOption> options = {
        option("openAI", &AppConfig::openAI),
        completionSoundOption(),
        option<double>("statusAutoDismissSeconds", &AppConfig::statusAutoDismissSeconds,
            [](double seconds) { return std::clamp(seconds, 0.5, 30.0); }),
        option("appearancePreference", &AppConfig::appearancePreference),
        option("voice", &AppConfig::voice),
        option("startOnLogin", &AppConfig::startOnLogin),
        option("logHistory", &AppConfig::logHistory),
        option("promptGenerationTranslateToEnglish", &AppConfig::promptGenerationTranslateToEnglish),
        option("singletons", &AppConfig::windowActions),
        option("askHelperMigrationCompleted", &AppConfig::askHelperMigrationCompleted),
        helpersDirectoryOption(),
        option<WindowHotkeys>("windowHotkeys", &AppConfig::windowHotkeys, carryOverHelperSpotlight),
        dictionaryOption(),
    };
    return options;
}

} // namespace

AppConfig AppConfig::make(AppConfig fields)
{
    fields.helpers = normalizedHelperOrder(std::move(fields.helpers));
    return fields;
}

const OpenAISettings &AppConfig::defaultOpenAI()
{
    return defaults().openAI;
}

const VoiceSettings &AppConfig::defaultVoice()
{
    return defaults().voice;
}

const WindowActionSettings &AppConfig::defaultWindowActions()
{
    return defaults().windowActions;
}

AppConfig AppConfig::fromJson(const QJsonValue &document)
{
    if (!document.isObject())
        throw Error(QStringLiteral("The settings document is not a JSON object."));
    const QJsonObject object = document.toObject();
    AppConfig config;
    for (const SettingsOption &option : settingsOptions())
        option.read(object, config);
    return config;
}

AppConfig AppConfig::fromJsonData(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw Error(QStringLiteral("The settings document is not valid JSON (%1 at offset %2).")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    }
    return fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

QJsonObject AppConfig::toJson() const
{
    QJsonObject document;
    for (const SettingsOption &option : settingsOptions())
        option.write(*this, document);
    return document;
}

} // namespace quillmot
