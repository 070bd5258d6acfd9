#pragma once

#include "model/AppConfig.h"
#include "model/SkippedHelperFiles.h"

#include <QString>

namespace quillmot {

// The result of a configuration load: the document with its helpers and where it came from.
// The locations are absolute file-system paths.
struct LoadedConfig {
    AppConfig config; // helpers filled from the helper files
    QString url; // the settings file, "settings.json" in the configuration folder
    QString directoryURL; // the configuration folder
    QString helpersDirectoryURL; // the helpers folder in force for this document
    bool configExists = false; // whether the settings file existed when the load began (even if unreadable)
    QList<SkippedHelperFile> skippedHelperFiles; // the helper files not read, with their reasons

    friend bool operator==(const LoadedConfig &, const LoadedConfig &) = default;
};

} // namespace quillmot
