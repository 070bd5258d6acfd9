#pragma once

#include "core/Error.h"

namespace quillmot {

// What a person is told when the file of the helper they edit is no longer there: the change is
// not saved, and the file is not made again unasked.
inline QString helperFileGoneMessage(const QString &path)
{
    return QStringLiteral("The helper file '%1' was deleted or moved on disk, so this change was not saved. Quillmot "
                          "does not create the file again on its own; to keep the helper, create it anew.")
        .arg(path);
}

// A save found a helper file changed on disk since it was read (an editor saving in place) and
// wrote nothing: the user's version stays, and the caller reads the files again.
class HelperFileChangedError : public Error {
public:
    enum class Change { edited, gone };

    explicit HelperFileChangedError(const QString &path, Change change = Change::edited)
        : Error(change == Change::gone
                ? helperFileGoneMessage(path)
                : QStringLiteral("The helper file '%1' was changed on disk since Quillmot read it, so it was not "
                                 "overwritten. Quillmot reads it again; make your change once more if it is still "
                                 "needed.")
                      .arg(path))
        , m_change(change)
    {
    }

    Change change() const { return m_change; }

private:
    Change m_change;
};

} // namespace quillmot
