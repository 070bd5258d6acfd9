#pragma once

#include <QString>

#include <optional>

namespace quillmot {

// Creates `path` and each missing parent folder with mode 0700: the user's texts, recordings and
// logs live below, and nobody else on the machine is to read them. A folder that exists keeps the
// mode the user gave it. Returns the reason of a failure ("Not a directory" when a file stands in
// the way), nothing on success.
std::optional<QString> createPrivateFolders(const QString &path);

} // namespace quillmot
