#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmot {

// Turns a result Markdown file into the viewer's web page and into the stand-alone HTML file the
// user exports; splits a result file into its "> " header and its answer; builds the texts and
// links that hand a result over to the chat service. Plain functions of their inputs, except the
// image map (reads files under the result's folder) and the markdown-it script (read once).
namespace MarkdownResultRenderer {

// A result file split into its answer and its header, with the decoded question and context.
struct DisplayParts {
    QString contentMarkdown;
    std::optional<QString> metadataMarkdown; // the header block, trimmed
    std::optional<QString> sourceQuestion;
    std::optional<QString> sourceContext;

    friend bool operator==(const DisplayParts &, const DisplayParts &) = default;
};

// Image reference exactly as written in the Markdown -> "data:" URL of the file's bytes.
using LocalImageMap = QMap<QString, QString>;

DisplayParts displayParts(const QString &markdown);

// A "> " line that carries one of the header's labels.
bool isMetadataLine(const QString &line);
// The decoded value of a header field ("Question", "Context"); nothing when absent or empty.
std::optional<QString> metadataField(const QString &label, const QString &metadataBlock);
// Reverses the output store's escaping: a backslash and "n" is a line break, two backslashes
// are one; anything else stays as it is.
QString decodeMetadataValue(const QString &value);

// "light" and "dark" stay; anything else is "system".
QString normalizedThemeMode(const QString &themeMode);

// The viewer's page: the answer, its header and the image map travel as JSON inside the page
// script. `localImageBaseFolder` empty means no image is inlined.
QString htmlDocument(
    const QString &markdown, const QString &title, const QString &localImageBaseFolder, const QString &themeMode);
// The viewer's page without a result, the same for every viewer: it loads ahead of the viewer
// that will show it, and `showResultScript` then hands it the result.
const QByteArray &viewerPageDocument();
// The script that shows a result in the viewer's page (again in preview mode, from the top).
QString showResultScript(
    const QString &markdown, const QString &title, const QString &localImageBaseFolder, const QString &themeMode);
// The stand-alone file of "Save HTML": the rendered content, the look and the image view; no
// editor and no messages to a window.
QString exportHTMLDocument(const QString &title, const QString &contentHTML, const QString &themeMode);

// The text "Copy" puts on the clipboard: Markdown marks removed, fenced code kept as written.
QString markdownToPlainText(const QString &markdown);

// A JSON string literal that is safe inside a script element: besides JSON's own escaping,
// "<", ">", "&", "/" and the line and paragraph separators are written as escapes, so no text
// can end the script element or the script's line.
QString jsonString(const QString &value);
QString jsonObject(const QMap<QString, QString> &values);

// The images the Markdown references that lie inside `baseFolder` (symbolic links resolved),
// as data URLs. Remote and data references, absolute paths, references that climb out of the
// folder, unreadable and empty files are left out.
LocalImageMap localImageDataURLs(const QString &markdown, const QString &baseFolder);
// By the lower-cased extension: jpg/jpeg, webp, gif, tif/tiff; anything else is PNG.
QString mimeType(const QString &fileExtension);

// The pinned markdown-it script, read once per process; empty when no copy of the pinned
// version is found (the page then renders with its own renderer).
const QString &markdownItScript();
// The candidates tried, in order: the resources folder's copy, then the source tree's (when the
// program was built from one).
QStringList markdownItScriptCandidates();
// The first candidate whose text names the pinned version; empty when none does.
QString loadMarkdownItScript(const QStringList &candidates);

// ---- Hand-off to the chat service ----

// The chat service's start page; it takes a prompt in the query item "q".
QUrl chatGPTContinuationBaseURL();
// Opening, request, context, answer and closing.
QString chatGPTContinuationPrompt(const QString &markdown);
// Context and request without the answer; nothing when the text has neither.
std::optional<QString> chatGPTContinuationPrimaryInputPrompt(const QString &markdown);
// Head-and-tail previews of context and request cut to `sectionCharacterLimit`; nothing when
// the text has neither.
std::optional<QString> chatGPTContinuationCompactPrompt(const QString &markdown, int sectionCharacterLimit);
// The trimmed text, or its first and last characters around a cut marker when it is longer than
// `limit` user-perceived characters (at least 40 are kept).
QString handoffPreview(const QString &text, int limit);
// The start page with the prompt in "q"; the bare start page for a blank prompt; nothing when
// the link would be longer than 3500 characters.
std::optional<QUrl> chatGPTContinuationURL(const QString &prompt);
// The compact prompt's link at the first section limit (420, 260, 160, 90) that fits.
std::optional<QUrl> chatGPTContinuationCompactURL(const QString &markdown);

inline constexpr int maximumContinuationURLLength = 3500;

} // namespace MarkdownResultRenderer
} // namespace quillmot
