/*
 * Builds the three kinds of configuration error, each factory pairing a full message for the
 * reader with the bare name, reason or path that detail() hands back.
 */
#include "model/ConfigError.h"

namespace quillmot {

ConfigError::ConfigError(Kind kind, const QString &message, QString detail)
    : Error(message)
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}

ConfigError ConfigError::settingsNotFound(const QString &folderName)
{
    return ConfigError(Kind::settingsNotFound, QStringLiteral("Settings file not found: ") + folderName, folderName);
}

ConfigError ConfigError::invalidHelperFile(const QString &detail)
{
    return ConfigError(Kind::invalidHelperFile, QStringLiteral("Invalid helper markdown file: ") + detail, detail);
}

ConfigError ConfigError::settingsUnreadable(const QString &path, const QString &reason)
{
    // The reason is a file error ("Could not read '…': Permission denied"), not a sentence.
    QString sentence = reason.trimmed();
    // The stop is added only where the reason lacks one: "Permission denied" becomes "Permission
    // denied." before the next sentence follows, and a reason already ending in a stop is not
    // given a second.
    if (!sentence.isEmpty() && !sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return ConfigError(
        Kind::settingsUnreadable, sentence + QStringLiteral(" The settings file was left as it is."), path);
}

} // namespace quillmot
