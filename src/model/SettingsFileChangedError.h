#pragma once

#include "core/Error.h"

namespace quillmot {

// A save found the settings file changed on disk since it was last read or written (another
// program wrote it in the moment before ours) and wrote nothing: the other version stays, and the
// caller reads the files again.
class SettingsFileChangedError : public Error {
public:
    explicit SettingsFileChangedError(const QString &path)
        : SettingsFileChangedError(path, QString())
    {
    }

    // The changed file does not read as settings (an editor's half-written file, or broken JSON).
    SettingsFileChangedError(const QString &path, const QString &reason)
        : Error(describe(
            path, reason, QStringLiteral("Quillmot reads it again; make your change once more if it is still needed.")))
        , m_path(path)
        , m_reason(reason)
    {
    }

    // The same for a window that keeps the change and saves it onto the file once it is read.
    QString messageForAWaitingChange() const
    {
        return describe(m_path, m_reason, QStringLiteral("Quillmot reads it again, then saves your change onto it."));
    }

private:
    static QString describe(const QString &path, const QString &reason, const QString &next)
    {
        if (reason.isEmpty())
            return QStringLiteral("The settings file '%1' was changed on disk while Quillmot was saving, so it was not "
                                  "overwritten. %2")
                .arg(path, next);
        return QStringLiteral("The settings file '%1' was changed on disk and cannot be read (%2), so it was not "
                              "overwritten. %3")
            .arg(path, reason, next);
    }

    QString m_path;
    QString m_reason;
};

} // namespace quillmot
