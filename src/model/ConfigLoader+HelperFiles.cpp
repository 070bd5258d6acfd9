// The helpers folder: creating it, seeding the default helpers, reading and writing the helper
// files, and naming them.
#include "model/ConfigLoader.h"

#include "core/DebugLogger.h"
#include "core/ResourceLocator.h"
#include "model/ConfigError.h"
#include "model/ConfigFileOperations.h"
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

Helper readHelperFile(const QString &path, const QString &fileName)
{
    const QString text = files::decodeUtf8(files::readFile(path));
    Helper helper = HelperMarkdownParser::parse(text, QFileInfo(fileName).completeBaseName());
    helper.storageFileName = fileName;
    return helper;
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
    } catch (const Error &) {
        // A folder that cannot be listed has no helper files to offer.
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
        files::copyFile(source, destination);
    }
}

QList<Helper> ConfigLoader::loadHelpers(const QString &helpersDirectory)
{
    const QString key = folderKey(helpersDirectory);
    if (!QFileInfo(helpersDirectory).isDir()) {
        m_ownedHelperFiles.remove(key);
        return {};
    }

    const QStringList names = sortedHelperFileNames(helpersDirectory);
    QList<Helper> helpers;
    helpers.reserve(names.size());
    QSet<QString> owned;
    for (const QString &name : names) {
        try {
            helpers.append(readHelperFile(pathIn(helpersDirectory, name), name));
            owned.insert(name);
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("Skipping invalid helper file '") + name + QStringLiteral("': ")
                + QString::fromUtf8(error.what()));
        }
    }
    m_ownedHelperFiles.insert(key, owned);
    return normalizedHelperOrder(std::move(helpers));
}

QList<Helper> ConfigLoader::saveHelpers(const QList<Helper> &helpers, const QString &helpersDirectory)
{
    files::createDirectories(helpersDirectory);
    const QString key = folderKey(helpersDirectory);
    const QSet<QString> owned = m_ownedHelperFiles.value(key);

    // A name the loader owns is only used while it is still a regular file: a folder or a link
    // to one put there since is the user's.
    const auto isOwnedFile = [&](const QString &name) {
        return owned.contains(name) && QFileInfo(pathIn(helpersDirectory, name)).isFile();
    };
    // Owned files by their lower-cased name, so a helper can be written into an existing file
    // whose name differs from its slug only in letter case ("README.md" for the slug "readme.md").
    QStringList ownedSorted = owned.values();
    std::sort(ownedSorted.begin(), ownedSorted.end());
    QHash<QString, QStringList> ownedByFoldedName;
    for (const QString &name : std::as_const(ownedSorted))
        ownedByFoldedName[name.toLower()].append(name);

    QList<Helper> ordered = normalizedHelperOrder(helpers);
    QSet<QString> chosen;
    for (Helper &helper : ordered) {
        const auto claim = [&](const QString &candidate) -> std::optional<QString> {
            if (helper.storageFileName && !chosen.contains(*helper.storageFileName)
                && helper.storageFileName->compare(candidate, Qt::CaseInsensitive) == 0
                && isOwnedFile(*helper.storageFileName))
                return helper.storageFileName;
            if (chosen.contains(candidate))
                return std::nullopt;
            if (isOwnedFile(candidate))
                return candidate;
            // Whatever else stands at this name (a file that did not read as a helper, a folder,
            // a file put there since the last load) is the user's: try the next name.
            if (files::entryExists(pathIn(helpersDirectory, candidate)))
                return std::nullopt;
            for (const QString &variant : ownedByFoldedName.value(candidate.toLower())) {
                if (!chosen.contains(variant) && isOwnedFile(variant))
                    return variant;
            }
            return candidate;
        };
        const QString fileName = chooseFileName(helper.name + QStringLiteral(".md"), claim);
        chosen.insert(fileName);
        helper.storageFileName = fileName;
    }

    // Every file is written before anything is deleted: a failed write leaves the previous files,
    // so a renamed helper still has its old file.
    QSet<QString> written;
    for (const Helper &helper : std::as_const(ordered)) {
        try {
            files::writeFileAtomically(
                pathIn(helpersDirectory, *helper.storageFileName), HelperMarkdownParser::serialize(helper).toUtf8());
        } catch (...) {
            m_ownedHelperFiles.insert(key, owned | written);
            throw;
        }
        written.insert(*helper.storageFileName);
    }

    QStringList stale = (owned - chosen).values();
    std::sort(stale.begin(), stale.end());
    QSet<QString> stillOwned = chosen;
    for (qsizetype index = 0; index < stale.size(); ++index) {
        const QString &name = stale.at(index);
        const QString path = pathIn(helpersDirectory, name);
        if (!QFileInfo(path).isFile())
            continue;
        // Edited by hand since it was read, so that it no longer reads as a helper: it is no
        // longer one of ours.
        try {
            readHelperFile(path, name);
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("Keeping helper file '") + name
                + QStringLiteral("': it no longer reads as a helper: ") + QString::fromUtf8(error.what()));
            continue;
        }
        try {
            files::removeFile(path);
        } catch (...) {
            for (qsizetype rest = index; rest < stale.size(); ++rest)
                stillOwned.insert(stale.at(rest));
            m_ownedHelperFiles.insert(key, stillOwned);
            throw;
        }
    }
    m_ownedHelperFiles.insert(key, stillOwned);
    return ordered;
}

} // namespace quillmot
