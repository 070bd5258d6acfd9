#pragma once

#include "core/Error.h"

#include <QString>

namespace quillmot {

// A configuration that cannot be found or read, or a helper file that cannot be read as a helper.
// File-system failures of the loader are plain quillmot::Error values with the path and the
// system's reason.
class ConfigError : public Error {
public:
    enum class Kind {
        settingsNotFound, // payload: the configuration folder's name
        invalidHelperFile, // payload: what is wrong with the file
        settingsUnreadable, // payload: the settings file's path
    };

    // "Settings file not found: <folder name>"
    static ConfigError settingsNotFound(const QString &folderName);
    // "Invalid helper markdown file: <detail>"
    static ConfigError invalidHelperFile(const QString &detail);

    // A settings file that exists but could not be read (no permission, an I/O error). It is
    // left in place, never replaced: "<reason>. The settings file was left as it is."
    static ConfigError settingsUnreadable(const QString &path, const QString &reason);

    Kind kind() const noexcept { return m_kind; }
    const QString &detail() const noexcept { return m_detail; }

private:
    ConfigError(Kind kind, const QString &message, QString detail);

    Kind m_kind;
    QString m_detail;
};

} // namespace quillmot
