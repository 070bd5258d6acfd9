/*
 * Answers who this build is (name, version, identifier, build mode) and where its data lives, by
 * asking one replaceable process-wide provider. The built-in provider reads constants compiled
 * into BuildInfo, plus a few facts about the running process. Text values pass through one helper
 * that trims them and substitutes a default. The identifier and the build mode together decide
 * whether this is a development build, and that decision names the data folders. The log summaries
 * and the feedback mail are assembled from the same answers.
 */
#include "core/AppRuntimeMetadata.h"

#include "core/BuildInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <mutex>
#include <unistd.h>

namespace quillmot {
namespace {

// Must work before the application object exists: main asks for the bundle identifier to take the
// single-instance lock before it creates QApplication.
class BuiltInProvider final : public RuntimeInfoProvider {
public:
    QVariant infoValue(const QString &key) const override
    {
        if (key == QLatin1String("CFBundleDisplayName"))
            return QString::fromUtf8(BuildInfo::displayName);
        if (key == QLatin1String("CFBundleShortVersionString"))
            return QString::fromUtf8(BuildInfo::shortVersion);
        if (key == QLatin1String("CFBundleVersion"))
            return QString::fromUtf8(BuildInfo::buildNumber);
        if (key == QLatin1String("QuillmotBuildMode"))
            return QString::fromUtf8(BuildInfo::buildMode);
        if (key == QLatin1String("QuillmotGitBranch"))
            return QString::fromUtf8(BuildInfo::gitBranch);
        if (key == QLatin1String("QuillmotCommitHash"))
            return QString::fromUtf8(BuildInfo::commitHash);
        if (key == QLatin1String("QuillmotSourceDirectory"))
            return QString::fromUtf8(BuildInfo::sourceDirectory);
        // An unknown key gives an invalid QVariant, which infoString and buildMode treat as a
        // missing value.
        return {};
    }

    std::optional<QString> bundleIdentifier() const override
    {
        // Trimmed and lower-cased, so " Dev " also selects the development identifier; any other
        // mode, an empty one included, selects the release one.
        const QString mode = QString::fromUtf8(BuildInfo::buildMode).trimmed().toLower();
        return QString::fromUtf8(mode == QLatin1String("dev") ? BuildInfo::developmentIdentifier
                                                             : BuildInfo::releaseIdentifier);
    }

    QString bundlePath() const override
    {
        // The folder that holds the executable, so /opt/app/bin/tool gives /opt/app/bin; empty
        // when the executable cannot be resolved.
        const auto exe = executablePath();
        return exe ? QFileInfo(*exe).absolutePath() : QString();
    }

    std::optional<QString> executablePath() const override
    {
        // On Linux this link points at the running binary whatever argv[0] or the working
        // directory say. An empty target means it could not be read.
        const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        if (target.isEmpty())
            return std::nullopt;
        return target;
    }

    QStringList arguments() const override
    {
        // Qt has the argument list only while an application object exists; before that the list
        // is empty.
        if (QCoreApplication::instance())
            return QCoreApplication::arguments();
        return {};
    }

    qint64 processIdentifier() const override { return static_cast<qint64>(::getpid()); }

    QString operatingSystemVersion() const override { return QSysInfo::prettyProductName(); }
};

std::mutex providerMutex;
// Call with providerMutex held, as the returned reference lets the caller replace the pointer. The
// default is made on the first call, so defaultProvider() must not call provider(), which would
// lock the same non-recursive mutex again.
std::shared_ptr<RuntimeInfoProvider> &currentProvider()
{
    static std::shared_ptr<RuntimeInfoProvider> provider = AppRuntimeMetadata::defaultProvider();
    return provider;
}

// Falls back when the value is missing, is not a string (a number is not converted) or is blank.
// With the fallback "local", " 1.5 " gives "1.5" and "  " gives "local".
QString infoString(const QString &key, const QString &fallback)
{
    const QVariant value = AppRuntimeMetadata::provider().infoValue(key);
    if (value.typeId() != QMetaType::QString)
        return fallback;
    const QString trimmed = value.toString().trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// The character set a URL query may hold unencoded (letters, digits and "-._~!$&'()*+,;=:@/?").
QByteArray encodeForQuery(const QString &text)
{
    // Qt leaves letters, digits and "-._~" alone by itself, so only the other characters to keep
    // are listed. The rest becomes UTF-8 percent codes: "a b" gives "a%20b", and a line break
    // gives "%0A".
    return QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/?");
}

} // namespace

std::shared_ptr<RuntimeInfoProvider> AppRuntimeMetadata::defaultProvider()
{
    return std::make_shared<BuiltInProvider>();
}

const RuntimeInfoProvider &AppRuntimeMetadata::provider()
{
    std::lock_guard lock(providerMutex);
    return *currentProvider();
}

// Replaces the provider for the whole process; null brings the built-in one back, so the stored
// pointer is not left null.
void AppRuntimeMetadata::setProvider(std::shared_ptr<RuntimeInfoProvider> provider)
{
    std::lock_guard lock(providerMutex);
    currentProvider() = provider ? std::move(provider) : defaultProvider();
}

QString AppRuntimeMetadata::appName() { return infoString(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Quillmot")); }
QString AppRuntimeMetadata::shortVersion() { return infoString(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("local")); }
QString AppRuntimeMetadata::buildNumber() { return infoString(QStringLiteral("CFBundleVersion"), QStringLiteral("0")); }
QString AppRuntimeMetadata::gitBranch() { return infoString(QStringLiteral("QuillmotGitBranch"), QStringLiteral("local")); }
QString AppRuntimeMetadata::commitHash() { return infoString(QStringLiteral("QuillmotCommitHash"), QStringLiteral("local")); }

QString AppRuntimeMetadata::releaseBundleIdentifier() { return QString::fromUtf8(BuildInfo::releaseIdentifier); }
QString AppRuntimeMetadata::developmentBundleIdentifier() { return QString::fromUtf8(BuildInfo::developmentIdentifier); }
QString AppRuntimeMetadata::feedbackAddress() { return QString::fromUtf8(BuildInfo::feedbackAddress); }

QString AppRuntimeMetadata::bundleIdentifier()
{
    return provider().bundleIdentifier().value_or(releaseBundleIdentifier());
}

// The provider's own mode wins, trimmed and lower-cased; without one, the mode is derived from the
// identifier. bundleIdentifier() must therefore not call back into this method.
QString AppRuntimeMetadata::buildMode()
{
    const QVariant value = provider().infoValue(QStringLiteral("QuillmotBuildMode"));
    if (value.typeId() == QMetaType::QString) {
        const QString mode = value.toString().trimmed().toLower();
        if (!mode.isEmpty())
            return mode;
    }
    return bundleIdentifier() == developmentBundleIdentifier() ? QStringLiteral("dev") : QStringLiteral("release");
}

// Either sign is enough: a provider that reports mode "release" with the development identifier
// still counts as a development build.
bool AppRuntimeMetadata::isDevelopmentBuild()
{
    return buildMode() == QLatin1String("dev") || bundleIdentifier() == developmentBundleIdentifier();
}

// Separate names keep a development build's files apart from those of an installed release;
// changing one makes existing data unreachable at its old place.
QString AppRuntimeMetadata::dataDirectoryName()
{
    return isDevelopmentBuild() ? QStringLiteral("QuillmotDev") : QStringLiteral("Quillmot");
}

QString AppRuntimeMetadata::documentsDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        return documents;
    return QDir::homePath() + QStringLiteral("/Documents");
}

// For a release build with documents in /home/user/Documents this gives
// /home/user/Documents/Quillmot. The path is only computed here; no folder is created.
QString AppRuntimeMetadata::configurationDirectory()
{
    return QDir::cleanPath(QDir(documentsDirectory()).absolutePath() + QLatin1Char('/') + dataDirectoryName());
}

QString AppRuntimeMetadata::applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + dataDirectoryName();
}

QString AppRuntimeMetadata::preferencesDirectory()
{
    return QDir::cleanPath(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + dataDirectoryName());
}

QString AppRuntimeMetadata::logSummary()
{
    return QStringLiteral("version=") + shortVersion() + QStringLiteral(", buildNumber=") + buildNumber()
        + QStringLiteral(", buildMode=") + buildMode() + QStringLiteral(", gitBranch=") + gitBranch()
        + QStringLiteral(", gitCommit=") + commitHash() + QStringLiteral(", developerContact=") + feedbackAddress();
}

QString AppRuntimeMetadata::launchIdentitySummary()
{
    const RuntimeInfoProvider &info = provider();
    // With the built-in provider this is empty until the application object exists, and
    // processPath is then logged as "<missing>".
    const QStringList args = info.arguments();
    return QStringLiteral("Launch identity: appName=") + appName() + QStringLiteral(", bundleID=") + bundleIdentifier()
        + QStringLiteral(", bundlePath=") + info.bundlePath() + QStringLiteral(", executablePath=")
        + info.executablePath().value_or(QStringLiteral("<missing>")) + QStringLiteral(", processPath=")
        + (args.isEmpty() ? QStringLiteral("<missing>") : args.first()) + QStringLiteral(", pid=")
        + QString::number(info.processIdentifier());
}

QUrl AppRuntimeMetadata::feedbackMailtoURL(const QString &subject, const QString &intro,
                                           const std::optional<QString> &context)
{
    QString body = QStringLiteral("Hi Quillmot team,\n\n") + intro + QStringLiteral("\n");
    // Only an absent context drops the line; an empty string still writes the "Context: " label.
    if (context)
        body += QStringLiteral("\nContext: ") + *context + QStringLiteral("\n");
    body += QStringLiteral("\n\n---\nApp: ") + appName() + QStringLiteral("\nVersion: ") + shortVersion()
        + QStringLiteral("\nBuild: ") + buildNumber() + QStringLiteral("\nCommit: ") + commitHash()
        + QStringLiteral("\nOS: ") + provider().operatingSystemVersion();

    const QString link = QStringLiteral("mailto:") + feedbackAddress() + QStringLiteral("?subject=")
        + QString::fromLatin1(encodeForQuery(subject)) + QStringLiteral("&body=")
        + QString::fromLatin1(encodeForQuery(body));
    // Strict parsing rejects a malformed link instead of repairing it; the user then still gets a
    // mail to the right address, without subject and body.
    QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl(QStringLiteral("mailto:") + feedbackAddress());
    return url;
}

} // namespace quillmot
