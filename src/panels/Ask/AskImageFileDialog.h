#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quillmot {

// "Add Image": a modal dialog for one image file. A file the image-file policy refuses is
// explained over the dialog, which stays open for another choice; none when the user cancels.
// While it runs, `close` holds what takes it down unchosen (the panel it belongs to has gone);
// it is emptied again when the dialog ends.
std::optional<QString> chooseAskImageFileWithDialog(std::function<void()> &close);

} // namespace quillmot
