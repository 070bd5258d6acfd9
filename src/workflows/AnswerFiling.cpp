/*
 * Writes an answer's text and images through the output store and decides where the parts go when
 * the images cannot be written. The save methods turn a standard exception from the store into a
 * logged line and an empty result, so the code after them branches on a missing value.
 * fileMixedAnswer runs first, and its MixedAnswerFiles tells the later functions whether images
 * were lost and which file can be opened. Those functions take the clipboard, the warning and the
 * result window as callbacks and write no image themselves.
 */
#include "workflows/AnswerFiling.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "openai/OpenAIClientError.h"
#include "workflows/AskCapture/AskCaptureRules.h"

#include <QStandardPaths>

namespace quillmot {
namespace {

// A template because the text and image records share these field names; the callers set the
// markdown and the images themselves.
template <typename Record> void fill(const AnswerFiling &filing, Record &record)
{
    record.source = filing.source;
    record.helperName = filing.helperName;
    record.model = filing.model;
    record.sourceQuestion = filing.sourceQuestion;
    record.sourceContext = filing.sourceContext;
    record.audioDurationSeconds = filing.audioDurationSeconds;
    record.createdAt = filing.createdAt;
}

QString word(AskCaptureRules::UnsavedFirstImage first)
{
    switch (first) {
    case AskCaptureRules::UnsavedFirstImage::pasted:
        return QStringLiteral("pasted");
    case AskCaptureRules::UnsavedFirstImage::copied:
        return QStringLiteral("copied");
    case AskCaptureRules::UnsavedFirstImage::lost:
        // Leaves the switch for the return below it, so the function has a result on every path.
        break;
    }
    return QStringLiteral("lost");
}

} // namespace

std::optional<QString> AnswerFiling::saveText(const QString &markdown) const
{
    OutputRecord record;
    record.markdown = markdown;
    fill(*this, record);
    try {
        const QString path = store.save(record);
        DebugLogger::log(QStringLiteral("OpenAI output saved: source=%1, path=%2").arg(rawValue(source), path));
        return path;
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("Failed to save OpenAI output: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<SavedImageOutput> AnswerFiling::saveImages(
    const std::optional<QString> &markdown, const QList<OpenAIImageResult> &images) const
{
    ImageOutputRecord record;
    record.markdown = markdown;
    record.images = images;
    fill(*this, record);
    try {
        SavedImageOutput saved = store.saveImage(record);
        DebugLogger::log(QStringLiteral("OpenAI image output saved: source=%1, images=%2, markdownPath=%3")
                             .arg(rawValue(source))
                             .arg(saved.imageFilePaths.size())
                             .arg(saved.markdownFilePath));
        return saved;
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("Failed to save OpenAI image output: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<QString> AnswerFiling::saveTextToShow(const QString &markdown) const
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without this check an empty folder would give a path starting at the file system's root.
    if (runtime.isEmpty()) {
        DebugLogger::log(QStringLiteral("Failed to keep the unsaved text for the result window: no runtime folder"));
        return std::nullopt;
    }
    OutputRecord record;
    record.markdown = markdown;
    fill(*this, record);
    try {
        // A second store on another folder, used for this one save; the returned path does not
        // depend on it afterwards.
        const QString path = OutputStore(
            runtime + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/unsaved"))
                                 .save(record);
        DebugLogger::log(QStringLiteral("unsaved text kept for the result window: path=") + path);
        return path;
    } catch (const std::exception &error) {
        DebugLogger::log(QStringLiteral("Failed to keep the unsaved text for the result window: ")
            + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

MixedAnswerFiles fileMixedAnswer(const AnswerFiling &filing, const OpenAIPromptResult::Multimodal &multimodal)
{
    // The trimmed text decides whether there is an answer and what the entry says; the files get
    // the text as it came.
    const QString trimmedText = multimodal.text.value_or(QString()).trimmed();
    if (multimodal.images.isEmpty() && trimmedText.isEmpty())
        throw OpenAIClientError::emptyOutput();
    std::optional<SavedImageOutput> savedImages;
    if (!multimodal.images.isEmpty())
        savedImages = filing.saveImages(multimodal.text, multimodal.images);
    std::optional<QString> textFile;
    // saveImages has already been given the text as its body, so a separate text file is written
    // only when no images were saved. That also means at most one of the two results is set.
    if (!savedImages && multimodal.text)
        textFile = filing.saveText(*multimodal.text);
    const std::optional<QString> imageFile = savedImages ? std::optional(savedImages->markdownFilePath) : std::nullopt;
    MixedAnswerFiles files;
    files.file = imageFile ? imageFile : textFile;
    files.artifacts = AskCaptureRules::imageArtifactPaths(savedImages);
    if (textFile)
        files.artifacts << *textFile;
    // Without text the entry falls back to a path or a marker: saved images give their Markdown
    // file's path, while lost images give "[Multimodal output]".
    files.outputText = !trimmedText.isEmpty() ? trimmedText : imageFile.value_or(QStringLiteral("[Multimodal output]"));
    files.imagesLost = !multimodal.images.isEmpty() && !savedImages;
    return files;
}

void endWithUnsavedImages(const AnswerFiling &filing, const OpenAIPromptResult::Multimodal &multimodal,
    const MixedAnswerFiles &files, const UnsavedImagesOutlet &outlet)
{
    using AskCaptureRules::UnsavedFirstImage;
    // The answer must hold at least one image, as first() may not be called on an empty list;
    // imagesLost being true guarantees it.
    const OpenAIImageResult &first = multimodal.images.first();
    // The copy is tried before anything is reported, because its outcome picks the wording of the
    // warning.
    const bool didCopy = outlet.copyImage(ClipboardImage { first.data, first.mimeType, first.fileExtension });
    endWithUnsavedImages(
        filing, multimodal, files, didCopy ? UnsavedFirstImage::copied : UnsavedFirstImage::lost, outlet);
}

void endWithUnsavedImages(const AnswerFiling &filing, const OpenAIPromptResult::Multimodal &multimodal,
    const MixedAnswerFiles &files, AskCaptureRules::UnsavedFirstImage first, const UnsavedImagesOutlet &outlet)
{
    using AskCaptureRules::UnsavedAnswerText;
    const bool hasText = !multimodal.text.value_or(QString()).trimmed().isEmpty();
    // With the images lost, this is the text's file in the outputs folder if it was written; the
    // session copy is made only when that file is missing.
    std::optional<QString> shown = files.file;
    if (!shown && hasText)
        shown = filing.saveTextToShow(*multimodal.text);
    DebugLogger::log(QStringLiteral("%1 result: images not saved; helper=%2, images=%3, textChars=%4, "
                                    "firstImage=%5, shownPath=%6")
                         .arg(rawValue(filing.source), filing.helperName)
                         .arg(multimodal.images.size())
                         .arg(multimodal.text.value_or(QString()).size())
                         .arg(word(first), shown.value_or(QStringLiteral("nil"))));
    // Text that is blank after trimming counts as none. Otherwise the value follows the file: a
    // failed save followed by a successful session copy still gives shown, and both failing gives
    // onlyInLog.
    const UnsavedAnswerText text
        = !hasText ? UnsavedAnswerText::none : (shown ? UnsavedAnswerText::shown : UnsavedAnswerText::onlyInLog);
    outlet.warn(AskCaptureRules::unsavedImagesDetail(filing.helperName, multimodal.images.size(), text, first));
    if (shown)
        outlet.show(*shown);
}

bool pastingLeavesUnsavedParts(const OpenAIPromptResult::Multimodal &multimodal, const MixedAnswerFiles &files)
{
    // With the images lost, three images without text give true, and one image with blank text
    // gives false. Saved images give false whatever the answer holds.
    return files.imagesLost
        && (multimodal.images.size() > 1 || !multimodal.text.value_or(QString()).trimmed().isEmpty());
}

} // namespace quillmot
