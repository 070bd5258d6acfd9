#pragma once

#include "openai/OpenAIPromptResult.h"
#include "storage/OutputSource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace quillmot {

// What a text output file is written from.
struct OutputRecord {
    QString markdown; // written unchanged
    OutputSource source = OutputSource::ask;
    std::optional<QString> helperName;
    std::optional<QString> model;
    std::optional<QString> sourceQuestion;
    std::optional<QString> sourceContext;
    std::optional<double> audioDurationSeconds;
    QDateTime createdAt; // the Created line and the file name's time
};

// What an image output is written from: the images and the text that came with them.
struct ImageOutputRecord {
    std::optional<QString> markdown;
    QList<OpenAIImageResult> images;
    OutputSource source = OutputSource::ask;
    std::optional<QString> helperName;
    std::optional<QString> model;
    std::optional<QString> sourceQuestion;
    std::optional<QString> sourceContext;
    std::optional<double> audioDurationSeconds;
    QDateTime createdAt;
};

struct SavedImageOutput {
    QStringList imageFilePaths; // in the order of the record's images
    QString markdownFilePath;
};

// Writes every model result as a file the user can open later: a Markdown file with a metadata
// header, and for image results a folder of the same base name beside it. A file is rewritten
// only when the user edits its result; files are never deleted here (removing history entries
// does that).
class OutputStore {
public:
    // `rootDirectory` empty means the default outputs folder. Times in names and headers are
    // shown in `timeZone`, fixed when the store is made.
    explicit OutputStore(QString rootDirectory = {}, QTimeZone timeZone = QTimeZone::systemTimeZone());

    // Documents/<data folder name of the build>/outputs, inside the configuration folder.
    static QString defaultRootDirectory();

    QString rootDirectory() const { return m_rootDirectory; }
    // Creates the outputs folder if needed and returns it; throws StorageError.
    QString outputDirectory() const;

    // Writes a text output; returns the Markdown file's path. Throws StorageError.
    QString save(const OutputRecord &record) const;
    // Writes the images into "<base>/image-<n>.<ext>" and the Markdown file "<base>.md" that links
    // them. Throws StorageError (also for a record without images); files already written stay.
    SavedImageOutput saveImage(const ImageOutputRecord &record) const;
    // Puts `markdown` in place of the text of an output file in the outputs folder, keeping its
    // metadata header and its image links (a file without the header becomes `markdown` alone).
    // Throws StorageError, also for a file outside the outputs folder, which is left alone.
    void rewriteText(const QString &path, const QString &markdown) const;
    // An output file's content with `markdown` as its text (see rewriteText).
    static QString contentWithText(const QString &content, const QString &markdown);

    // "yyyy-MM-dd_HH-mm-ss_<slug>_<8 hex digits>": the time in the store's zone, the slug of the
    // helper name (of the source's raw value when there is none), a random unique part.
    QString fileBaseName(
        const QDateTime &createdAt, const std::optional<QString> &helperName, OutputSource source) const;
    // Lower case; each run of characters that are not letters, marks or digits becomes one "-";
    // no "-" at the ends; at most 64 characters; "output" when nothing is left.
    static QString slug(const QString &text);

    // The metadata block, one quote line per field.
    QStringList headerLines(OutputSource source, const QDateTime &createdAt, const std::optional<QString> &helperName,
        const std::optional<QString> &model, const std::optional<double> &audioDurationSeconds,
        const std::optional<QString> &sourceQuestion, const std::optional<QString> &sourceContext) const;
    QString fileContent(const OutputRecord &record) const;
    QString imageFileContent(const ImageOutputRecord &record, const QStringList &imageMarkdownPaths) const;

    // "42s", "3m", "2m 5s"; minutes are not carried into hours.
    static QString formattedAudioDuration(double seconds);
    // Backslashes doubled, line breaks written as "\n", so a value stays on one line.
    static QString escapedMetadataValue(const QString &value);
    // "Mar 5, 2026 at 2:07:09 PM" in the store's zone.
    QString displayTimestamp(const QDateTime &date) const;

private:
    QString m_rootDirectory;
    QTimeZone m_timeZone;
};

} // namespace quillmot
