#pragma once

#include "core/Error.h"

namespace quillmot {

// A load found a settings file that does not read as settings and, as asked, left it where it is
// and changed nothing: another program may be half way through writing it, so the caller reads it
// again a moment later.
class InvalidSettingsFileError : public Error {
public:
    InvalidSettingsFileError(const QString &path, const QString &reason)
        : Error(QStringLiteral("The settings file '%1' does not read as settings: %2").arg(path, reason))
    {
    }
};

} // namespace quillmot
