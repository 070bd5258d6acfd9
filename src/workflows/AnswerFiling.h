#pragma once

// How a run's answer becomes output files, and how an answer ends whose images could not be
// written: one rule for helper, Ask and Screenshot runs.

#include "storage/OutputStore.h"
#include "triggers/ClipboardImage.h"
#include "workflows/AskCapture/AskCaptureRules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmot {

// Saves an answer as output files and logs what became of each; a file that could not be
// written is logged and left out, the run goes on without it.
struct AnswerFiling {
    const OutputStore &store;
    OutputSource source;
    QString helperName;
    QString model;
    QString sourceQuestion;
    std::optional<QString> sourceContext;
    QDateTime createdAt;
    std::optional<double> audioDurationSeconds;

    std::optional<QString> saveText(const QString &markdown) const;
    std::optional<SavedImageOutput> saveImages(
        const std::optional<QString> &markdown, const QList<OpenAIImageResult> &images) const;
    // A copy of a text that the outputs folder did not take, only for the result window to show:
    // in the session's runtime folder, gone at log-out, never listed as an output.
    std::optional<QString> saveTextToShow(const QString &markdown) const;
};

// What a mixed answer leaves: the entry's output text, the file to open, the files to list.
struct MixedAnswerFiles {
    QString outputText;
    std::optional<QString> file;
    QStringList artifacts;
    bool imagesLost = false; // the answer had images and none of them could be written
};

// The images with the text as their body; the text alone when the images could not be written.
// Throws OpenAIClientError::emptyOutput for an answer with neither images nor text.
MixedAnswerFiles fileMixedAnswer(const AnswerFiling &filing, const OpenAIPromptResult::Multimodal &multimodal);

// Where an answer whose images could not be written goes.
struct UnsavedImagesOutlet {
    std::function<bool(const ClipboardImage &)> copyImage;
    std::function<void(const QString &detail)> warn;
    std::function<void(const QString &file)> show;
};

// Such an answer would otherwise exist only as words in the Activity Log: the first image goes to
// the clipboard, the text to the result window (from a copy kept for the session when its file
// could not be written either), and the status warns, naming what was lost, instead of announcing
// a result.
void endWithUnsavedImages(const AnswerFiling &filing, const OpenAIPromptResult::Multimodal &multimodal,
    const MixedAnswerFiles &files, const UnsavedImagesOutlet &outlet);
// The same end once the first image went where `first` says (a paste, or the clipboard when the
// paste failed); the outlet's copy is not used.
void endWithUnsavedImages(const AnswerFiling &filing, const OpenAIPromptResult::Multimodal &multimodal,
    const MixedAnswerFiles &files, AskCaptureRules::UnsavedFirstImage first, const UnsavedImagesOutlet &outlet);

// Whether pasting the answer's first image leaves the rest of it nowhere: its images could not be
// written and it holds more than that image (more images, or text). A lone image pasted is the
// whole answer delivered.
bool pastingLeavesUnsavedParts(const OpenAIPromptResult::Multimodal &multimodal, const MixedAnswerFiles &files);

} // namespace quillmot
