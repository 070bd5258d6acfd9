#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

namespace quillmot {

// Where the build's facts come from. The default provider reads the values fixed at configure
// time and the running process; tests install their own to try any combination.
class RuntimeInfoProvider {
public:
    virtual ~RuntimeInfoProvider() = default;

    // A build value by its key ("CFBundleDisplayName", "QuillmotBuildMode", …); only strings count.
    virtual QVariant infoValue(const QString &key) const = 0;
    virtual std::optional<QString> bundleIdentifier() const = 0;
    virtual QString bundlePath() const = 0;
    virtual std::optional<QString> executablePath() const = 0;
    virtual QStringList arguments() const = 0;
    virtual qint64 processIdentifier() const = 0;
    virtual QString operatingSystemVersion() const = 0;
};

// Answers every question about the running build. Nothing is cached: each call asks the provider.
class AppRuntimeMetadata {
public:
    static QString appName();
    static QString shortVersion();
    static QString buildNumber();
    static QString buildMode();
    static QString gitBranch();
    static QString commitHash();

    static QString releaseBundleIdentifier();
    static QString developmentBundleIdentifier();
    // The identifier the running build carries; the release identifier when there is none.
    static QString bundleIdentifier();

    static bool isDevelopmentBuild();
    // "QuillmotDev" or "Quillmot": the configuration folder (the outputs folder inside it) and
    // the key folder.
    static QString dataDirectoryName();

    // The user's Documents folder (XDG user dirs), else "$HOME/Documents". Every per-user
    // folder of the system hangs from here or from the application-support folder below.
    static QString documentsDirectory();
    // "<Documents>/<dataDirectoryName>": the configuration folder (settings, helpers, history, the
    // log) when none is given.
    static QString configurationDirectory();
    // "<XDG data home>/<dataDirectoryName>": where the sealing key lives, per build.
    static QString applicationSupportDirectory();
    // "<XDG config home>/<dataDirectoryName>": the preferences' folder.
    static QString preferencesDirectory();

    static QString feedbackAddress();
    static QString logSummary();
    static QString launchIdentitySummary();
    static QUrl feedbackMailtoURL(const QString &subject, const QString &intro,
                                  const std::optional<QString> &context = std::nullopt);

    static const RuntimeInfoProvider &provider();
    // Replaces the provider (tests); nullptr restores the default one.
    static void setProvider(std::shared_ptr<RuntimeInfoProvider> provider);
    static std::shared_ptr<RuntimeInfoProvider> defaultProvider();
};

} // namespace quillmot
