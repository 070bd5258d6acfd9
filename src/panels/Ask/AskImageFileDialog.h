#pragma once

#include <QString>

#include <optional>

namespace quillmot {

// "Add Image": a modal dialog for one image file. A file the image-file policy refuses is
// explained over the dialog, which stays open for another choice; none when the user cancels.
std::optional<QString> chooseAskImageFileWithDialog();

} // namespace quillmot
