// The helpers folder: creating it, seeding the default helpers, reading and writing the helper
// files, and naming them.
#include "model/ConfigLoader.h"

#include "core/DebugLogger.h"
#include "core/ResourceLocator.h"
#include "model/ConfigError.h"
#include "model/ConfigFileOperations.h"
#include "model/HelperFileChangedError.h"
#include "model/HelperFileText.h"
#include "model/HelperMarkdownParser.h"
#include "model/LocalizedCompare.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace quillmot {

namespace files = configfiles;

namespace {

QString pathIn(const QString &directory, const QString &name)
{
    return directory + QLatin1Char('/') + name;
}

bool isHelperFileName(const QString &name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && QStringView(name).mid(dot + 1).compare(u"md", Qt::CaseInsensitive) == 0;
}

// The helper files of a folder in reading order: as the user's language sorts them ignoring case,
// names equal that way in their exact order (so the order never depends on the file system).
QStringList sortedHelperFileNames(const QString &directory)
{
    QStringList names = files::listDirectory(directory);
    names.removeIf([](const QString &name) { return !isHelperFileName(name); });
    std::sort(names.begin(), names.end());
    const LocalizedCaseInsensitiveCompare compare;
    std::stable_sort(
        names.begin(), names.end(), [&compare](const QString &a, const QString &b) { return compare(a, b) < 0; });
    return names;
}

Helper parseHelperFile(const QByteArray &bytes, const QString &fileName)
{
    const QString text = files::decodeUtf8(bytes);
    Helper helper = HelperMarkdownParser::parse(text, QFileInfo(fileName).completeBaseName());
    helper.storageFileName = fileName;
    return helper;
}

bool isRegularFile(const QString &path)
{
    return files::entryExists(path) && !files::irregularEntryReason(path);
}

// Tries the slug of `fileName`, then "-2", "-3" … and returns the first name `claim` accepts
// (claim may answer with another spelling of the candidate to use instead).
QString chooseFileName(
    const QString &fileName, const std::function<std::optional<QString>(const QString &candidate)> &claim)
{
    const QFileInfo info(fileName);
    QString slug = ConfigLoader::slugify(info.completeBaseName());
    if (slug.isEmpty())
        slug = QStringLiteral("helper");
    const QString extension = info.suffix().isEmpty() ? QStringLiteral("md") : info.suffix();

    for (int counter = 1;; ++counter) {
        const QString candidate = counter == 1
            ? slug + QLatin1Char('.') + extension
            : slug + QLatin1Char('-') + QString::number(counter) + QLatin1Char('.') + extension;
        if (const std::optional<QString> claimed = claim(candidate))
            return *claimed;
    }
}

} // namespace

QString ConfigLoader::slugify(const QString &text)
{
    const QString lowered = text.toLower();
    QString slug;
    slug.reserve(lowered.size());
    bool pendingDash = false;
    for (const char32_t scalar : lowered.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar)) {
            if (pendingDash && !slug.isEmpty())
                slug.append(QLatin1Char('-'));
            pendingDash = false;
            slug.append(QString::fromUcs4(&scalar, 1));
        } else {
            pendingDash = true;
        }
    }
    return slug;
}

QString ConfigLoader::uniqueHelperFileName(const QString &fileName, QSet<QString> &usedFileNames)
{
    const QString chosen = chooseFileName(fileName, [&usedFileNames](const QString &candidate) {
        return usedFileNames.contains(candidate) ? std::nullopt : std::optional<QString>(candidate);
    });
    usedFileNames.insert(chosen);
    return chosen;
}

QString ConfigLoader::folderKey(const QString &directory)
{
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(directory).absolutePath()) : canonical;
}

void ConfigLoader::ensureHelpersDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (files::entryExists(path))
        throw ConfigError::invalidHelperFile(QStringLiteral("Helpers path exists but is not a directory: ") + path);
    files::createDirectories(path);
}

QStringList ConfigLoader::helperFileURLs(const QString &directory)
{
    QStringList paths;
    try {
        for (const QString &name : sortedHelperFileNames(directory))
            paths.append(pathIn(directory, name));
    } catch (const Error &error) {
        // A folder that cannot be listed has no helper files to offer.
        DebugLogger::log(error, QStringLiteral("Helpers folder could not be listed: ") + directory);
    }
    return paths;
}

QStringList ConfigLoader::defaultHelperSeedFileURLs() const
{
    const QString directory
        = m_defaultHelpersDirectory.value_or(ResourceLocator::path(QStringLiteral("default-data/helpers")));
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        return {};
    return helperFileURLs(directory);
}

void ConfigLoader::seedDefaultHelpers(const QString &helpersDirectory) const
{
    for (const QString &source : defaultHelperSeedFileURLs()) {
        const QString destination = pathIn(helpersDirectory, QFileInfo(source).fileName());
        // A file of the user's is never overwritten by a default.
        if (files::entryExists(destination))
            continue;
        // Written, not copied: a copy would take the resource's mode, readable by everyone.
        files::writeRegularFileAtomically(destination, files::readFile(source));
    }
}

QList<Helper> ConfigLoader::loadHelpers(const QString &helpersDirectory)
{
    const QString key = folderKey(helpersDirectory);
    m_skippedHelperFiles.clear();
    if (!QFileInfo(helpersDirectory).isDir()) {
        m_ownedHelperFiles.remove(key);
        return {};
    }

    const QStringList names = sortedHelperFileNames(helpersDirectory);
    QList<Helper> helpers;
    helpers.reserve(names.size());
    QHash<QString, HelperFileSnapshot> owned;
    for (const QString &name : names) {
        const QString path = pathIn(helpersDirectory, name);
        // Checked before opening: a link may point anywhere, and a FIFO would hold the launch.
        if (const std::optional<QString> reason = files::irregularEntryReason(path)) {
            DebugLogger::log(QStringLiteral("Skipping helper file '") + name + QStringLiteral("': ") + *reason);
            m_skippedHelperFiles.append({ name, *reason });
            continue;
        }
        const auto skipInvalid = [&](const std::exception &error) {
            const QString reason = QString::fromUtf8(error.what());
            DebugLogger::log(QStringLiteral("Skipping invalid helper file '") + name + QStringLiteral("': ") + reason);
            m_skippedHelperFiles.append({ name, reason });
        };
        QByteArray bytes;
        try {
            bytes = files::readRegularFile(path, maxHelperFileBytes);
        } catch (const std::exception &error) {
            skipInvalid(error);
            continue;
        }
        try {
            Helper helper = parseHelperFile(bytes, name);
            if (!HelperFileText::hasHeader(QString::fromUtf8(bytes)))
                DebugLogger::log(QStringLiteral("Helper file '") + name
                    + QStringLiteral("' has no header: it is read as a prompt and left as it is until the "
                                     "helper is saved from Quillmot"));
            owned.insert(name, HelperFileSnapshot { bytes, helper });
            helpers.append(std::move(helper));
        } catch (const std::exception &error) {
            skipInvalid(error);
        }
    }
    helpers = normalizedHelperOrder(std::move(helpers));
    // The order as the app numbers it is what the file says: "order: 5" read as the first helper
    // is not a change to write back.
    for (const Helper &helper : std::as_const(helpers))
        owned[*helper.storageFileName].helper = helper;
    m_ownedHelperFiles.insert(key, owned);
    return helpers;
}

QList<Helper> ConfigLoader::saveHelpers(
    const QList<Helper> &helpers, const QString &helpersDirectory, HelperSaveScope scope)
{
    files::createDirectories(helpersDirectory);
    const QString key = folderKey(helpersDirectory);
    const QHash<QString, HelperFileSnapshot> owned = m_ownedHelperFiles.value(key);

    // A name the loader owns is only used while it is still a regular file: a folder or a link
    // put there since is the user's.
    const auto isOwnedFile
        = [&](const QString &name) { return owned.contains(name) && isRegularFile(pathIn(helpersDirectory, name)); };

    QList<Helper> ordered = normalizedHelperOrder(helpers);
    QSet<QString> chosen;
    // A helper keeps the file it came from, whatever its name became.
    QList<bool> keepsFile(ordered.size(), false);
    for (qsizetype index = 0; index < ordered.size(); ++index) {
        const std::optional<QString> &name = ordered.at(index).storageFileName;
        if (name && !chosen.contains(*name) && isOwnedFile(*name)) {
            chosen.insert(*name);
            keepsFile[index] = true;
        }
    }
    for (qsizetype index = 0; index < ordered.size(); ++index) {
        if (keepsFile.at(index))
            continue;
        Helper &helper = ordered[index];
        const auto claim = [&](const QString &candidate) -> std::optional<QString> {
            if (chosen.contains(candidate))
                return std::nullopt;
            // A file of a removed helper may take the new one; whatever else stands at this name
            // (a file that did not read as a helper, a folder, a link, a file put there since the
            // last load) is the user's: try the next name.
            if (isOwnedFile(candidate) || !files::entryExists(pathIn(helpersDirectory, candidate)))
                return candidate;
            return std::nullopt;
        };
        const QString fileName = chooseFileName(helper.name + QStringLiteral(".md"), claim);
        chosen.insert(fileName);
        helper.storageFileName = fileName;
    }

    // What each write puts on disk; a helper whose file already says what it holds is not written.
    struct PlannedWrite {
        QString fileName;
        QByteArray bytes;
        const Helper *helper;
    };
    QList<PlannedWrite> writes;
    for (qsizetype index = 0; index < ordered.size(); ++index) {
        const Helper &helper = ordered.at(index);
        const QString &fileName = *helper.storageFileName;
        const auto snapshot = owned.constFind(fileName);
        QString text;
        if (keepsFile.at(index)) {
            if (!HelperFileText::differs(snapshot->helper, helper))
                continue;
            const std::optional<QString> updated = HelperFileText::update(
                QString::fromUtf8(snapshot->bytes), snapshot->helper, helper, QFileInfo(fileName).completeBaseName());
            // Planned before anything is written: a refusal leaves every file as it was.
            if (!updated)
                throw Error(QStringLiteral("The helper file '%1' was left as it is: this change cannot be written "
                                           "into it without losing lines written there by hand.")
                                .arg(pathIn(helpersDirectory, fileName)));
            text = *updated;
        } else if (scope == HelperSaveScope::existingFilesOnly) {
            continue;
        } else {
            text = HelperMarkdownParser::serialize(helper);
        }
        writes.append({ fileName, text.toUtf8(), &helper });
    }

    // A file the user changed since it was read is never overwritten: the whole save stops before
    // its first write, so the app's and the user's versions both survive.
    const auto changedOnDisk = [&](const QString &fileName) {
        const auto snapshot = owned.constFind(fileName);
        if (snapshot == owned.cend())
            return false;
        try {
            return files::readRegularFile(pathIn(helpersDirectory, fileName), maxHelperFileBytes) != snapshot->bytes;
        } catch (const std::exception &) {
            return true;
        }
    };
    for (const PlannedWrite &write : std::as_const(writes)) {
        if (!changedOnDisk(write.fileName))
            continue;
        const QString path = pathIn(helpersDirectory, write.fileName);
        // A file deleted since it was read is not made again: its helper goes at the reload.
        throw HelperFileChangedError(path,
            files::entryExists(path) ? HelperFileChangedError::Change::edited : HelperFileChangedError::Change::gone);
    }

    // Every file is written before anything is deleted: a failed write leaves the previous files.
    QHash<QString, HelperFileSnapshot> stillOwned;
    for (const QString &name : std::as_const(chosen)) {
        if (owned.contains(name))
            stillOwned.insert(name, owned.value(name));
    }
    const auto keepOwnership = [&] {
        QHash<QString, HelperFileSnapshot> all = owned;
        for (auto it = stillOwned.cbegin(); it != stillOwned.cend(); ++it)
            all.insert(it.key(), it.value());
        m_ownedHelperFiles.insert(key, all);
    };
    // One file that cannot be written (the user made it read-only) does not keep the others'
    // changes from the disk; the failures are thrown together once every write was tried.
    QStringList writeFailures;
    for (const PlannedWrite &write : std::as_const(writes)) {
        try {
            files::writeRegularFileAtomically(pathIn(helpersDirectory, write.fileName), write.bytes);
        } catch (const std::exception &error) {
            writeFailures.append(QString::fromUtf8(error.what()));
            continue;
        }
        stillOwned.insert(write.fileName, HelperFileSnapshot { write.bytes, *write.helper });
    }
    if (!writeFailures.isEmpty()) {
        keepOwnership();
        throw Error(writeFailures.join(QLatin1Char(' ')));
    }
    if (scope == HelperSaveScope::existingFilesOnly) {
        keepOwnership();
        return ordered;
    }

    QStringList stale;
    for (auto it = owned.cbegin(); it != owned.cend(); ++it) {
        if (!chosen.contains(it.key()))
            stale.append(it.key());
    }
    std::sort(stale.begin(), stale.end());
    for (qsizetype index = 0; index < stale.size(); ++index) {
        const QString &name = stale.at(index);
        const QString path = pathIn(helpersDirectory, name);
        if (!isRegularFile(path))
            continue;
        if (changedOnDisk(name)) {
            DebugLogger::log(QStringLiteral("Keeping helper file '") + name
                + QStringLiteral("': it was changed on disk since Quillmot read it"));
            continue;
        }
        try {
            files::removeFile(path);
        } catch (...) {
            for (qsizetype rest = index; rest < stale.size(); ++rest)
                stillOwned.insert(stale.at(rest), owned.value(stale.at(rest)));
            m_ownedHelperFiles.insert(key, stillOwned);
            throw;
        }
    }
    m_ownedHelperFiles.insert(key, stillOwned);
    return ordered;
}

} // namespace quillmot
