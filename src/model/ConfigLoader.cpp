#include "model/ConfigLoader.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "model/ConfigError.h"
#include "model/ConfigFileOperations.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace quillmot {

namespace files = configfiles;

namespace {

const QString settingsFileName = QStringLiteral("settings.json");
const QString invalidSettingsFileName = QStringLiteral("invalid.settings.json");

QString parentFolder(const QString &filePath)
{
    return QFileInfo(filePath).absolutePath();
}

QString fileSizeText(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? QString::number(info.size()) : QStringLiteral("unknown");
}

bool nameMentionsCapture(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\bcapture\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(name).hasMatch();
}

} // namespace

ConfigLoader::ConfigLoader(std::optional<QString> configDirectoryURL, std::optional<QString> defaultHelpersDirectory)
    : m_configDirectoryOverrideURL(std::move(configDirectoryURL))
    , m_defaultHelpersDirectory(std::move(defaultHelpersDirectory))
{
}

QString ConfigLoader::resolveConfigDirectory() const
{
    if (m_configDirectoryOverrideURL) {
        const QString folder = QDir::cleanPath(QDir(*m_configDirectoryOverrideURL).absolutePath());
        files::createDirectories(folder);
        return folder;
    }

    const QString folderName = AppRuntimeMetadata::dataDirectoryName();
    const QString documents = AppRuntimeMetadata::documentsDirectory();
    if (documents.isEmpty())
        throw ConfigError::settingsNotFound(folderName);
    const QString folder = QDir::cleanPath(QDir(documents).absolutePath() + QLatin1Char('/') + folderName);
    files::createDirectories(folder);
    return folder;
}

QString ConfigLoader::resolveHelpersDirectoryURL(const AppConfig &config, const QString &settingsDirectoryURL)
{
    if (config.helpersDirectoryPath && !config.helpersDirectoryPath->isEmpty()) {
        QString path = *config.helpersDirectoryPath;
        if (path == QStringLiteral("~"))
            path = QDir::homePath();
        else if (path.startsWith(QStringLiteral("~/")))
            path = QDir::homePath() + path.mid(1);
        if (path.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(path);
        return QDir::cleanPath(settingsDirectoryURL + QLatin1Char('/') + path);
    }
    return QDir::cleanPath(settingsDirectoryURL + QStringLiteral("/helpers"));
}

QString ConfigLoader::replaceInvalidSettingsFile(const QString &settingsFilePath)
{
    const QString target = parentFolder(settingsFilePath) + QLatin1Char('/') + invalidSettingsFileName;
    // Only the newest unreadable file is kept.
    if (files::entryExists(target))
        files::removeFile(target);
    files::moveFile(settingsFilePath, target);
    return target;
}

void ConfigLoader::writeSettingsFile(const AppConfig &config, const QString &settingsFilePath)
{
    files::createDirectories(parentFolder(settingsFilePath));
    // QJsonObject keeps its keys sorted, so the file comes out with sorted keys.
    files::writeFileAtomically(settingsFilePath, QJsonDocument(config.toJson()).toJson(QJsonDocument::Indented));
}

LoadedConfig ConfigLoader::loadWithSource()
{
    const QString directory = resolveConfigDirectory();
    const QString settingsFile = directory + QLatin1Char('/') + settingsFileName;
    const bool configExists = files::entryExists(settingsFile);

    AppConfig config;
    if (configExists) {
        try {
            config = AppConfig::fromJsonData(files::readFile(settingsFile));
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("config load failed settingsURL=") + settingsFile
                + QStringLiteral(" bytes=") + fileSizeText(settingsFile) + QStringLiteral(" errorType=")
                + files::errorTypeName(error) + QStringLiteral(" error=") + QString::fromUtf8(error.what()));
            const QString invalidFile = replaceInvalidSettingsFile(settingsFile);
            config = AppConfig();
            writeSettingsFile(config, settingsFile);
            DebugLogger::log(QStringLiteral("config load recovered settingsURL=") + settingsFile
                + QStringLiteral(" invalidSettingsURL=") + invalidFile);
        }
    } else {
        writeSettingsFile(config, settingsFile);
    }

    const QString helpersDirectory = resolveHelpersDirectoryURL(config, directory);
    ensureHelpersDirectory(helpersDirectory);
    // Only a true first run gets the default helpers; a set-aside settings file means the user
    // has a configuration, whose helper files are still there.
    if (!configExists)
        seedDefaultHelpers(helpersDirectory);

    const HelperMigrationResult captureMigration
        = migrateLegacySystemActionHelpers(loadHelpers(helpersDirectory), config);
    config.helpers = captureMigration.helpers;
    const bool askMigrationChanged = migrateLegacyAskSettingsToNormalHelperIfNeeded(config);

    if (captureMigration.removedAny || askMigrationChanged) {
        writeSettingsFile(config, settingsFile);
        config.helpers = saveHelpers(config.helpers, helpersDirectory);
    }

    return LoadedConfig {
        .config = std::move(config),
        .url = settingsFile,
        .directoryURL = directory,
        .helpersDirectoryURL = helpersDirectory,
        .configExists = configExists,
    };
}

void ConfigLoader::saveConfig(const AppConfig &config, const QString &settingsFilePath)
{
    const QString settingsDirectory = parentFolder(settingsFilePath);
    const QString helpersDirectory = resolveHelpersDirectoryURL(config, settingsDirectory);
    writeSettingsFile(config, settingsFilePath);
    saveHelpers(config.helpers, helpersDirectory);
}

ConfigLoader::HelperMigrationResult ConfigLoader::migrateLegacySystemActionHelpers(
    const QList<Helper> &helpers, AppConfig &config)
{
    Q_UNUSED(config); // the document is passed for symmetry with the other migration; it stays as it is
    HelperMigrationResult result;
    for (const Helper &helper : helpers) {
        if (helper.source == Helper::Source::screenshot || nameMentionsCapture(helper.name))
            result.removedAny = true;
        else
            result.helpers.append(helper);
    }
    result.helpers = normalizedHelperOrder(std::move(result.helpers));
    return result;
}

bool ConfigLoader::migrateLegacyAskSettingsToNormalHelperIfNeeded(AppConfig &config)
{
    if (config.askHelperMigrationCompleted)
        return false;

    const bool hasAssistant = std::any_of(config.helpers.cbegin(), config.helpers.cend(),
        [](const Helper &helper) { return helper.source == Helper::Source::assistant; });
    if (hasAssistant) {
        config.askHelperMigrationCompleted = true;
        return true;
    }

    const AskWindowActionSettings &ask = config.windowActions.ask;
    Helper helper(Helper::Fields {
        .name = ask.name.trimmed(),
        .source = Helper::Source::assistant,
        .prompt = ask.baselinePrompt.trimmed(),
        .kind = Helper::Kind::custom,
        .hotkeyMode = Helper::HotkeyMode::press,
        .order = -1,
        .symbolName = ask.symbolName,
        .accent = ask.accent,
        .outputMode = Helper::OutputMode::popupWindow,
        .isUniversal = false,
        .askLastInputMode = ask.lastInputMode,
        .askLastCompactView = std::nullopt,
    });

    // The Ask window shortcut becomes the helper's press shortcut, taken over as stored.
    if (const std::optional<WindowHotkey> shortcut = config.windowHotkeys.binding(WindowHotkeyTarget::ask)) {
        helper.hotkeyMode = Helper::HotkeyMode::press;
        helper.pressKey = shortcut->key;
        helper.key = shortcut->key;
        helper.pressModifiers = shortcut->modifiers;
        helper.modifiers = shortcut->modifiers;
        config.windowHotkeys.set(WindowHotkeyTarget::ask, WindowHotkey());
    }

    config.helpers.append(helper);
    config.helpers = normalizedHelperOrder(std::move(config.helpers));
    config.askHelperMigrationCompleted = true;
    return true;
}

} // namespace quillmot
