#pragma once

#include "model/PromptCatalog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

// The prompt library: "library.md" in the configuration folder, a Markdown file the user edits.
//
//   ## Category title
//   ### Template title
//   `tag, another tag`          (optional)
//   icon: globe                 (optional key lines: icon/symbol/symbolName, accent/color)
//   ```text
//   The prompt, any number of lines.
//   ```
//
// The file is created from the default library among the resources the first time it is missing
// and is never written again: the user's file is read as it stands at every use (no cache).
class PromptCatalogLoader {
public:
    // The library file may be at most this large; a larger one is refused with a message.
    static constexpr qint64 maximumFileSize = 4 * 1024 * 1024;

    // `libraryDirectory` replaces the configuration folder, `defaultLibraryPath` the default
    // library resource (tests).
    explicit PromptCatalogLoader(std::optional<QString> libraryDirectory = std::nullopt,
        std::optional<QString> defaultLibraryPath = std::nullopt);

    // The folder that holds "library.md", created with its parents when missing. Throws Error.
    QString resolveLibraryDirectory() const;
    // Creates the file from the default library when it is missing, then reads it. Throws Error
    // when the folder cannot be made, the default library cannot be found or written, or the file
    // cannot be read as UTF-8 text.
    QString loadLibraryMarkdown() const;
    // The default library's text; "" when the resource is missing or unreadable.
    QString defaultLibraryMarkdown() const;

    // Never fails and never touches the disk: a template that does not follow the format is left
    // out of the catalog, and `issues` (when given) says which and why.
    static PromptCatalog parse(const QString &markdown, QList<PromptLibraryIssue> *issues = nullptr);
    static QString slug(const QString &text);

private:
    std::optional<QString> m_libraryDirectory;
    std::optional<QString> m_defaultLibraryPath;
};

// What a reader of the library gets: the catalog (empty when the file could not be read) and the
// problems met, each already in the debug log, for the reader to show.
struct PromptLibrary {
    PromptCatalog catalog;
    QStringList problems;

    // Loads and parses the library with `loader`; logs every problem.
    static PromptLibrary read(const PromptCatalogLoader &loader = PromptCatalogLoader());
};

} // namespace quillmot
