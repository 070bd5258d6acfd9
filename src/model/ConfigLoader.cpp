#include "model/ConfigLoader.h"

#include "core/AppRuntimeMetadata.h"
#include "core/AtomicFile.h"
#include "core/DebugLogger.h"
#include "core/SetAsideFiles.h"
#include "model/ConfigError.h"
#include "model/ConfigFileOperations.h"
#include "model/HandWrittenSettings.h"
#include "model/HelperMarkdownParser.h"
#include "model/InvalidSettingsFileError.h"
#include "model/SettingsFileChangedError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace quillmot {

namespace files = configfiles;

namespace {

const QString settingsFileName = QStringLiteral("settings.json");

QString parentFolder(const QString &filePath)
{
    return QFileInfo(filePath).absolutePath();
}

// An error's message inside a sentence of ours.
QString withoutFinalStop(QString message)
{
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
}

QString fileSizeText(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? QString::number(info.size()) : QStringLiteral("unknown");
}

// "invalid.settings.2026-12-12T07-15-03.json" for a file last changed at that local time; a
// counter follows when that name is taken.
QString timedInvalidSettingsName(const QString &settingsFilePath, const QDateTime &modified)
{
    const QDateTime changed = modified.isValid() ? modified : QDateTime::currentDateTime();
    for (int counter = 1;; ++counter) {
        const QString path = SetAsideFiles::earlierInvalidFilePath(settingsFilePath, changed, counter);
        if (!files::entryExists(path))
            return path;
    }
}

// A name beside `path` that the helper reader skips (it reads only ".md" files): the file name
// followed by ".removed", or ".removed-2", ".removed-3" … when that is taken.
QString setAsidePath(const QString &path)
{
    for (int counter = 1;; ++counter) {
        const QString candidate = path + QStringLiteral(".removed")
            + (counter == 1 ? QString() : QLatin1Char('-') + QString::number(counter));
        if (!files::entryExists(candidate))
            return candidate;
    }
}

// Why a helper file could not carry this window shortcut as its press shortcut, if it could not:
// the text the writer would write must read back.
std::optional<QString> helperFileRefusal(const WindowHotkey &shortcut)
{
    Helper probe;
    probe.hotkeyMode = Helper::HotkeyMode::press;
    probe.pressKey = shortcut.key;
    probe.pressModifiers = shortcut.modifiers;
    const std::optional<QString> text = HelperMarkdownParser::serializePressHotkey(probe);
    if (!text)
        return QStringLiteral("it has no key or no modifier");
    try {
        HelperMarkdownParser::parseHotkey(*text);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// The settings file is read only when it is a file. Anything else standing at its name (a
// folder, a socket) is not a settings file and is set aside like broken content.
bool isPlainFile(const QString &path)
{
    return QFileInfo(path).isFile();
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

    if (AppRuntimeMetadata::documentsDirectory().isEmpty())
        throw ConfigError::settingsNotFound(AppRuntimeMetadata::dataDirectoryName());
    // The same folder the record of set-aside files takes as the app's own.
    const QString folder = AppRuntimeMetadata::configurationDirectory();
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
    // Named as the record of set-aside files expects, so that a launch ending before it tells
    // where the file went leaves that to the next one.
    const QString target = SetAsideFiles::invalidFilePath(settingsFilePath);
    // The newest unreadable file takes the plain name; an earlier one keeps its content under a
    // name that tells when it was last changed. It may be all the user has of older settings.
    if (files::entryExists(target)) {
        const QString earlier = timedInvalidSettingsName(settingsFilePath, QFileInfo(target).lastModified());
        files::moveFile(target, earlier);
        // A notice of it still to come names where it is now.
        SetAsideFiles::followMove(target, earlier);
        DebugLogger::log(QStringLiteral("config kept earlier invalid settings as ") + earlier);
    }
    files::moveFile(settingsFilePath, target);
    return target;
}

QByteArray ConfigLoader::writeSettingsFile(const AppConfig &config, const QString &settingsFilePath)
{
    files::createDirectories(parentFolder(settingsFilePath));
    QJsonObject document = config.toJson();
    // A value the user wrote by hand stays as written while it still means what the document
    // holds, so saving one setting never rewrites another the user did not touch.
    if (isPlainFile(settingsFilePath)) {
        try {
            const QJsonDocument onDisk = QJsonDocument::fromJson(files::readFile(settingsFilePath));
            if (onDisk.isObject())
                document = keepingHandWrittenValues(document, onDisk.object());
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("config save could not read the previous settings, writing them anew: ")
                + QString::fromUtf8(error.what()));
        }
    }
    // QJsonObject keeps its keys sorted, so the file comes out with sorted keys.
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    files::writeFileAtomically(settingsFilePath, bytes);
    return bytes;
}

std::optional<AppConfig> ConfigLoader::readSettingsIfChanged(const QString &settingsFilePath, const AppConfig &inForce)
{
    const std::optional<QByteArray> bytes = settingsBytesIfChanged(settingsFilePath);
    if (!bytes)
        return std::nullopt;
    AppConfig config;
    try {
        config = AppConfig::fromJsonData(*bytes);
    } catch (const std::exception &error) {
        throw SettingsFileChangedError(settingsFilePath, QString::fromUtf8(error.what()));
    }
    const QString settingsDirectory = parentFolder(settingsFilePath);
    if (resolveHelpersDirectoryURL(config, settingsDirectory) != resolveHelpersDirectoryURL(inForce, settingsDirectory))
        throw SettingsFileChangedError(settingsFilePath);
    rememberSettingsFile(settingsFilePath, *bytes);
    return config;
}

std::optional<QByteArray> ConfigLoader::settingsBytesIfChanged(const QString &settingsFilePath) const
{
    const auto known = m_settingsFileBytes.constFind(QDir::cleanPath(settingsFilePath));
    if (known == m_settingsFileBytes.cend() || !isPlainFile(settingsFilePath))
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes = files::readFile(settingsFilePath);
    } catch (const std::exception &error) {
        throw SettingsFileChangedError(settingsFilePath, QString::fromUtf8(error.what()));
    }
    if (bytes == known.value())
        return std::nullopt;
    return bytes;
}

void ConfigLoader::rememberSettingsFile(const QString &settingsFilePath, const QByteArray &bytes)
{
    m_settingsFileBytes.insert(QDir::cleanPath(settingsFilePath), bytes);
}

LoadedConfig ConfigLoader::loadWithSource(const InvalidSettings &invalid)
{
    const QString directory = resolveConfigDirectory();
    const QString settingsFile = directory + QLatin1Char('/') + settingsFileName;
    const bool configExists = files::entryExists(settingsFile);

    AppConfig config;
    // What the file holds once this load is done, remembered only when the load succeeds: a failed
    // load leaves the caller with the document it had.
    QByteArray settingsBytes;
    if (configExists) {
        // A file that exists but cannot be read (no permission, an I/O error) may hold perfectly
        // good settings: it is reported and left where it is, never replaced by defaults.
        std::optional<QByteArray> bytes;
        if (isPlainFile(settingsFile)) {
            try {
                bytes = files::readFile(settingsFile);
            } catch (const std::exception &error) {
                DebugLogger::log(QStringLiteral("config load failed settingsURL=") + settingsFile
                    + QStringLiteral(" bytes=") + fileSizeText(settingsFile) + QStringLiteral(" errorType=")
                    + files::errorTypeName(error) + QStringLiteral(" error=") + QString::fromUtf8(error.what())
                    + QStringLiteral(" (left in place)"));
                throw ConfigError::settingsUnreadable(settingsFile, QString::fromUtf8(error.what()));
            }
        }
        try {
            if (!bytes)
                throw Error(QStringLiteral("'") + settingsFile + QStringLiteral("' is not a file."));
            config = AppConfig::fromJsonData(*bytes);
            settingsBytes = *bytes;
        } catch (const std::exception &error) {
            const QString reason = QString::fromUtf8(error.what());
            if (invalid.leaveInPlace) {
                DebugLogger::log(QStringLiteral("config load left settings that do not read settingsURL=")
                    + settingsFile + QStringLiteral(" bytes=") + fileSizeText(settingsFile) + QStringLiteral(" error=")
                    + reason);
                throw InvalidSettingsFileError(settingsFile, reason);
            }
            DebugLogger::log(QStringLiteral("config load failed settingsURL=") + settingsFile
                + QStringLiteral(" bytes=") + fileSizeText(settingsFile) + QStringLiteral(" errorType=")
                + files::errorTypeName(error) + QStringLiteral(" error=") + reason);
            const QString invalidFile = replaceInvalidSettingsFile(settingsFile);
            config = invalid.replacement.value_or(AppConfig());
            config.helpers.clear();
            config.askHelperMigrationCompleted = true;
            settingsBytes = writeSettingsFile(config, settingsFile);
            DebugLogger::log(QStringLiteral("config load recovered settingsURL=") + settingsFile
                + QStringLiteral(" invalidSettingsURL=") + invalidFile);
            SetAsideFiles::keep({ settingsFile, invalidFile,
                QStringLiteral("it did not read as settings (") + withoutFinalStop(reason)
                    + (invalid.replacement ? QStringLiteral("), so the settings last read stay in effect")
                                           : QStringLiteral("), so the default settings took its place")) });
        }
    } else {
        settingsBytes = writeSettingsFile(config, settingsFile);
    }

    const QString helpersDirectory = resolveHelpersDirectoryURL(config, directory);
    ensureHelpersDirectory(helpersDirectory);
    // Only a true first run gets the default helpers; a set-aside settings file means the user
    // has a configuration, whose helper files are still there.
    if (!configExists)
        seedDefaultHelpers(helpersDirectory);

    removeStaleTemporaryFilesOnce(directory);
    removeStaleTemporaryFilesOnce(helpersDirectory);

    const HelperMigrationResult captureMigration
        = migrateLegacySystemActionHelpers(loadHelpers(helpersDirectory), config);
    config.helpers = captureMigration.helpers;
    for (const Helper &removed : captureMigration.removed)
        setAsideRemovedHelperFile(removed, helpersDirectory);
    const bool askMigrationChanged = migrateLegacyAskSettingsToNormalHelperIfNeeded(config);

    if (captureMigration.removedAny || askMigrationChanged) {
        settingsBytes = writeSettingsFile(config, settingsFile);
        config.helpers = saveHelpers(config.helpers, helpersDirectory);
    }

    rememberSettingsFile(settingsFile, settingsBytes);
    return LoadedConfig {
        .config = std::move(config),
        .url = settingsFile,
        .directoryURL = directory,
        .helpersDirectoryURL = helpersDirectory,
        .configExists = configExists,
        .skippedHelperFiles = m_skippedHelperFiles,
    };
}

void ConfigLoader::removeStaleTemporaryFilesOnce(const QString &folder)
{
    const QString key = folderKey(folder);
    if (m_sweptFolders.contains(key))
        return;
    m_sweptFolders.insert(key);
    removeStaleTemporaryFiles(folder);
}

void ConfigLoader::setAsideRemovedHelperFile(const Helper &helper, const QString &helpersDirectory)
{
    if (!helper.storageFileName)
        return;
    const QString path = helpersDirectory + QLatin1Char('/') + *helper.storageFileName;
    if (!QFileInfo(path).isFile())
        return;
    // Whatever happens below, the save that follows must not delete this file.
    m_ownedHelperFiles[folderKey(helpersDirectory)].remove(*helper.storageFileName);
    const QString aside = setAsidePath(path);
    try {
        files::moveFile(path, aside);
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("Removed legacy screenshot helper \"") + helper.name
            + QStringLiteral("\"; its file could not be set aside and stays as it is: ")
            + QString::fromUtf8(error.what()));
        return;
    }
    DebugLogger::log(QStringLiteral("Removed legacy screenshot helper \"") + helper.name
        + QStringLiteral("\"; its file ") + path + QStringLiteral(" was set aside as ") + aside);
}

QList<Helper> ConfigLoader::saveConfig(const AppConfig &config, const QString &settingsFilePath)
{
    const QString settingsDirectory = parentFolder(settingsFilePath);
    const QString helpersDirectory = resolveHelpersDirectoryURL(config, settingsDirectory);
    // Another program's version is never written over: the caller puts its change onto that
    // version first (readSettingsIfChanged); one that came after that look stops the save here,
    // before anything is written.
    if (settingsBytesIfChanged(settingsFilePath))
        throw SettingsFileChangedError(settingsFilePath);
    // A settings file that cannot be written (the user made it read-only) must not take the
    // changes to existing helper files down with it: they are written (nothing is created or
    // deleted while part of the save failed), and then the settings' failure is thrown.
    std::optional<Error> settingsFailure;
    try {
        rememberSettingsFile(settingsFilePath, writeSettingsFile(config, settingsFilePath));
    } catch (const std::exception &error) {
        settingsFailure = Error(QString::fromUtf8(error.what()));
    }
    QList<Helper> saved;
    try {
        saved = saveHelpers(config.helpers, helpersDirectory,
            settingsFailure ? HelperSaveScope::existingFilesOnly : HelperSaveScope::full);
    } catch (const std::exception &error) {
        if (!settingsFailure)
            throw;
        throw Error(settingsFailure->message() + QLatin1Char(' ') + QString::fromUtf8(error.what()));
    }
    if (settingsFailure)
        throw *settingsFailure;
    return saved;
}

ConfigLoader::HelperMigrationResult ConfigLoader::migrateLegacySystemActionHelpers(
    const QList<Helper> &helpers, AppConfig &config)
{
    Q_UNUSED(config); // the document is passed for symmetry with the other migration; it stays as it is
    HelperMigrationResult result;
    // Only the legacy kind itself: a helper that merely mentions capturing in its name is the
    // user's own ("Capture meeting notes") and stays.
    for (const Helper &helper : helpers) {
        if (helper.source == Helper::Source::screenshot) {
            result.removedAny = true;
            result.removed.append(helper);
        } else {
            result.helpers.append(helper);
        }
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

    // The Ask window shortcut becomes the helper's press shortcut, taken over as stored, when
    // the helper file can carry it: a shortcut the helper reader would refuse ("option + space")
    // would make the file unreadable at the next load, and the helper would be lost for good
    // once the migration is marked done. Such a shortcut stays on the window.
    const std::optional<WindowHotkey> shortcut = config.windowHotkeys.binding(WindowHotkeyTarget::ask);
    std::optional<QString> refusal;
    if (shortcut)
        refusal = helperFileRefusal(*shortcut);
    if (refusal) {
        DebugLogger::log(QStringLiteral("Ask migration: the Ask window shortcut was not moved to the helper \"")
            + helper.name + QStringLiteral("\": ") + *refusal);
    } else if (shortcut) {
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
