#pragma once

#include "model/Helper.h"

#include <QString>

#include <optional>

namespace quillmot {

// Saving a helper into the file the user keeps it in. The file is the user's: only the header
// lines whose value the app changed are rewritten (in place, under their old position), a value
// the helper no longer has loses its line, a new one is added at the end of the header, and the
// prompt is replaced only when it changed. Everything else stays as it was: the "id" line, keys
// the app does not know, comment lines, blank lines and the file's line ends (CR LF stays CR LF).
namespace HelperFileText {

// Whether a save of `after` over a file read as `before` has anything to write.
bool differs(const Helper &before, const Helper &after);

// The text of a file that read as `before` (its text `fileText`, its name without the extension
// `fallbackName`), with `after` saved into it; it reads back as `after`. Where the file left a
// value to a rule that no longer holds (a legacy shortcut line, a name that made the helper
// universal), all of the app's lines are written, still in place. A file without a header gets
// the full helper file, in its own line ends. None when the change cannot be written in place:
// the file is the user's, and rewriting it whole would lose their own lines.
std::optional<QString> update(
    const QString &fileText, const Helper &before, const Helper &after, const QString &fallbackName);

// Whether the text starts with a header ("---" on its first line, closed by another).
bool hasHeader(const QString &fileText);

} // namespace HelperFileText

} // namespace quillmot
