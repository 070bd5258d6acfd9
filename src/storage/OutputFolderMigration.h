#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

// Earlier releases wrote the output files to "Documents/quillmot/outputs", a folder that differs
// from the configuration folder "Documents/Quillmot" only in case. At launch their files move to
// the outputs folder of today and the Activity Log's paths follow them.
//
// Nothing is lost or overwritten: a name already taken in the new folder gets a free one (a
// Markdown file and the image folder of the same name keep sharing it, and the file's links to
// its images follow), a file that cannot be moved stays where it is, and when the Activity Log
// cannot be saved with the new paths every file goes back, so the log never points at nothing.
class OutputFolderMigration {
public:
    struct Report {
        QStringList moved; // "<old path> -> <new path>"
        QStringList renamed; // "<old name> -> <new name>": the name was taken in the new folder
        QStringList failed; // "<path>: <reason>", left where it was
        int historyEntriesUpdated = 0;
        // Why nothing was moved (or everything went back); nothing when the move went through.
        std::optional<QString> failure;
    };

    // "Documents/quillmot/outputs" for the builds that wrote there; empty for the others.
    static QString legacyRootDirectory();

    // Moves every entry of `legacyRoot` into `root` and rewrites the paths of the Activity Log in
    // `historyDirectory` that pointed into it. Empty folders left behind are removed. Every
    // failure is logged and reported, never thrown.
    static Report run(const QString &legacyRoot, const QString &root, const QString &historyDirectory);
};

} // namespace quillmot
