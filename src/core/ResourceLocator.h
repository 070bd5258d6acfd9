#pragma once

#include <QString>

namespace quillmot {

// Finds the application's read-only resources ("default-data/helpers", "sounds/completion",
// "vendor/markdown-it/markdown-it.min.js" …). The build copies them to "share/quillmot" beside
// the executable; `QUILLMOT_RESOURCE_DIR` overrides the folder.
class ResourceLocator {
public:
    // The resources folder, or an empty string when none is found.
    static QString resourceRoot();
    // The absolute path of a resource given by its relative path (it may not exist).
    static QString path(const QString &relativePath);
};

} // namespace quillmot
