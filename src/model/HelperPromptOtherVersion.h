#pragma once

#include <QString>

#include <optional>

namespace quillmot {

// Another program's version of a helper's prompt, kept where the person's lines won over its
// own: a new file beside the helper's, named after it ("fix-grammar.other-version.txt", then
// "fix-grammar.other-version-2.txt" …), never written over an earlier one. The name does not end
// in ".md", so no read of the helpers folder takes it for a helper.
struct KeptPromptVersion {
    std::optional<QString> path; // none when it could not be written
    QString failure; // why, when it could not
};

KeptPromptVersion keepOtherPromptVersion(const QString &helperFilePath, const QString &prompt);

} // namespace quillmot
