#pragma once

#include "core/Error.h"

namespace quillmot {

// A save found a helper file changed on disk since it was read (an editor saving in place) and
// wrote nothing: the user's version stays, and the caller reads the files again.
class HelperFileChangedError : public Error {
public:
    explicit HelperFileChangedError(const QString &path)
        : Error(QStringLiteral("The helper file '%1' was changed on disk since Quillmot read it, so it was not "
                               "overwritten. Quillmot reads it again; make your change once more if it is still "
                               "needed.")
                    .arg(path))
    {
    }
};

} // namespace quillmot
