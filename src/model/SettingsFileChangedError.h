#pragma once

#include "core/Error.h"

namespace quillmot {

// A save found the settings file changed on disk since it was last read or written (another
// program wrote it in the moment before ours) and wrote nothing: the other version stays, and the
// caller reads the files again.
class SettingsFileChangedError : public Error {
public:
    explicit SettingsFileChangedError(const QString &path)
        : Error(QStringLiteral("The settings file '%1' was changed on disk while Quillmot was saving, so it was not "
                               "overwritten. Quillmot reads it again; make your change once more if it is still "
                               "needed.")
                    .arg(path))
    {
    }

    // The changed file does not read as settings (an editor's half-written file, or broken JSON).
    SettingsFileChangedError(const QString &path, const QString &reason)
        : Error(QStringLiteral("The settings file '%1' was changed on disk and cannot be read (%2), so it was not "
                               "overwritten. Quillmot reads it again; make your change once more if it is still "
                               "needed.")
                    .arg(path, reason))
    {
    }
};

} // namespace quillmot
