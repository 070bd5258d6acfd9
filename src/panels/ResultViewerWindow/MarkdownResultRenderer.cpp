/*
 * Turns a result's Markdown into the forms the application needs: a complete HTML page, a script
 * call that fills an already loaded page, an exported document and plain text. A leading quote
 * block with metadata is split from the answer by displayParts, and its question and context are
 * decoded from there. Data enters a page as JavaScript literals that go through scriptSafeJSON,
 * with local images read from disk and embedded as data URLs. The page parts, the Markdown library
 * and the empty viewer page are each loaded on first use and then kept until the process ends.
 */
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"

#include "BuildPaths.h" // generated into the build folder

#include "core/ResourceLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>

namespace quillmot::MarkdownResultRenderer {
namespace {

// Searched for as plain text inside a candidate library file. It has to change together with the
// bundled library, or loadMarkdownItScript rejects the new file.
const QString pinnedMarkdownItVersion = QStringLiteral("markdown-it 14.2.0");
const QString markdownItResource = QStringLiteral("vendor/markdown-it/markdown-it.min.js");

// Kept in lower case because isMetadataLine lowers the line before comparing; an entry with a
// capital letter would not match.
const std::array metadataLabelPrefixes = {
    QStringLiteral("created:"),
    QStringLiteral("helper:"),
    QStringLiteral("model:"),
    QStringLiteral("source:"),
    QStringLiteral("received:"),
    QStringLiteral("time:"),
    QStringLiteral("question:"),
    QStringLiteral("context:"),
};

// The page's own parts, compiled into the program.
QString pageResource(const QString &name)
{
    // A resource that cannot be opened gives an empty string, so the page is still built, just
    // without that part.
    QFile file(QStringLiteral(":/result-page/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// pageParts() fills these fields by position. They all have the same type, so a changed order here
// compiles without complaint but puts style sheets or scripts in the wrong place.
struct PageParts {
    QString contentStyle;
    QString chromeStyle;
    QString body;
    QString lightbox;
    QString renderingScript;
    QString lightboxScript;
    QString pageScript;
};

const PageParts &pageParts()
{
    static const PageParts parts {
        pageResource(QStringLiteral("content.css")),
        pageResource(QStringLiteral("chrome.css")),
        pageResource(QStringLiteral("body.html")),
        pageResource(QStringLiteral("lightbox.html")),
        pageResource(QStringLiteral("rendering.js")),
        pageResource(QStringLiteral("lightbox.js")),
        pageResource(QStringLiteral("page.js")),
    };
    return parts;
}

QString escapedTitle(const QString &title)
{
    QString escaped = title;
    // The ampersand has to go first: replaced last, it would also hit the entities just written
    // and turn "&lt;" into "&amp;lt;".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return escaped;
}

// Leaves the head element open, so that the caller can add its style sheet before closing it.
QString head(const QString &title)
{
    return QStringLiteral("<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
        + escapedTitle(title) + QStringLiteral("</title>\n");
}

// Characters that could end a script element or a script line never appear raw in the JSON.
QString scriptSafeJSON(const QByteArray &json)
{
    // In JSON these characters occur only inside string literals, where the escaped form means the
    // same character. The replacement can therefore run over the whole text, braces and quotes
    // included, without parsing it.
    QString text = QString::fromUtf8(json);
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (const QChar character : std::as_const(text)) {
        switch (character.unicode()) {
        case '<':
            result += QStringLiteral("\\u003c");
            break;
        case '>':
            result += QStringLiteral("\\u003e");
            break;
        case '&':
            result += QStringLiteral("\\u0026");
            break;
        case '/':
            result += QStringLiteral("\\/");
            break;
        case 0x2028:
            result += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            result += QStringLiteral("\\u2029");
            break;
        default:
            result += character;
        }
    }
    return result;
}

QString embeddedScript(const QString &script)
{
    QString safe = script;
    // Turns "</script" into "<\/script", which a JavaScript string reads as the same text but the
    // HTML parser no longer takes for the end of the element. The search ignores case as that
    // parser does, and resumes at the slash, behind the inserted backslash.
    for (qsizetype at = 0; (at = safe.indexOf(QStringLiteral("</script"), at, Qt::CaseInsensitive)) >= 0; at += 2)
        safe.insert(at + 1, QLatin1Char('\\'));
    return QStringLiteral("<script>\n") + safe + QStringLiteral("\n</script>\n");
}

bool hasURLScheme(const QString &reference)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(reference).hasMatch();
}

} // namespace

// Accepts a quoted line that mentions the output marker anywhere or begins with a known label. For
// example, "> Model: x" becomes "model: x" and matches "model:", while an ordinary quotation does
// not match, so an answer that opens with one keeps it.
bool isMetadataLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('>')))
        return false;
    const QString rest = trimmed.mid(1).trimmed().toLower();
    if (rest.contains(QStringLiteral("quillmot output")))
        return true;
    for (const QString &prefix : metadataLabelPrefixes) {
        if (rest.startsWith(prefix))
            return true;
    }
    return false;
}

// Only the first line that is not blank decides whether there is metadata; the block then runs on
// through every directly following quoted line, known label or not. "> Question: Why?", ">
// Context: x", a blank line and "Answer" give a two-line block, the question "Why?", the context
// "x" and the content "Answer".
DisplayParts displayParts(const QString &markdown)
{
    QString normalized = markdown;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalized.split(QLatin1Char('\n'));

    qsizetype index = 0;
    while (index < lines.size() && lines[index].trimmed().isEmpty())
        ++index;
    // Without metadata the caller gets the original text back, with its line endings and blank
    // lines untouched.
    if (index >= lines.size() || !isMetadataLine(lines[index]))
        return DisplayParts { markdown, std::nullopt, std::nullopt, std::nullopt };

    const qsizetype start = index;
    while (index < lines.size() && lines[index].trimmed().startsWith(QLatin1Char('>')))
        ++index;
    const QString block = lines.mid(start, index - start).join(QLatin1Char('\n')).trimmed();
    // Skips one separator line even if it holds spaces, which the newline trimming below would
    // leave in place.
    if (index < lines.size() && lines[index].trimmed().isEmpty())
        ++index;

    QString content = lines.mid(index).join(QLatin1Char('\n'));
    // Strips newlines only, not spaces, because the indentation of the first line can mean a code
    // block in Markdown.
    qsizetype first = 0;
    while (first < content.size() && content[first] == QLatin1Char('\n'))
        ++first;
    qsizetype last = content.size();
    while (last > first && content[last - 1] == QLatin1Char('\n'))
        --last;
    content = content.mid(first, last - first);

    DisplayParts parts;
    parts.contentMarkdown = content;
    if (!block.isEmpty())
        parts.metadataMarkdown = block;
    parts.sourceQuestion = metadataField(QStringLiteral("Question"), block);
    parts.sourceContext = metadataField(QStringLiteral("Context"), block);
    return parts;
}

// Reads escapes in pairs from left to right, so an escaped backslash followed by "n" yields a
// backslash and the letter, not a line break. Two separate replace calls could mix these up. Other
// escapes and a single backslash at the end stay as they are.
QString decodeMetadataValue(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar character = value[i];
        if (character == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == QLatin1Char('n')) {
                result += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                result += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        result += character;
    }
    return result;
}

// Expects the block from displayParts, where each line begins with ">" once trimmed; that
// character is dropped unchecked. The first line with the label settles the result: if its value
// is empty, later lines with the same label are not consulted.
std::optional<QString> metadataField(const QString &label, const QString &metadataBlock)
{
    const QString prefix = label.toLower() + QLatin1Char(':');
    const QStringList lines = metadataBlock.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString text = line.trimmed().mid(1).trimmed();
        if (text.startsWith(prefix, Qt::CaseInsensitive)) {
            const QString value = decodeMetadataValue(text.mid(prefix.size()).trimmed());
            if (value.isEmpty())
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

// The comparison is exact, so "Dark" or an empty string also ends up as "system". The result is
// one of three fixed words, which lets exportHTMLDocument write it into an attribute without
// escaping.
QString normalizedThemeMode(const QString &themeMode)
{
    if (themeMode == QStringLiteral("light") || themeMode == QStringLiteral("dark"))
        return themeMode;
    return QStringLiteral("system");
}

QString jsonString(const QString &value)
{
    // A JSON document holds an array or an object at its top level, so the string travels in a
    // one-element array. For a/b the compact text is ["a/b"]; without the brackets and after
    // escaping, "a\/b" remains, quotes included.
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // "[…]" around the literal.
    if (array.size() < 2)
        return QStringLiteral("\"\"");
    return scriptSafeJSON(array.mid(1, array.size() - 2));
}

// Keys are escaped as well as values. That matters for the image map, whose keys are references
// copied from the Markdown.
QString jsonObject(const QMap<QString, QString> &values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), it.value());
    return scriptSafeJSON(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

namespace {

// The page around its data: `dataScript` declares originalTitle, originalMarkdown,
// initialThemeMode, localImageDataURLs and pageAwaitsResult.
QString pageDocument(const QString &title, const QString &dataScript, qsizetype sizeHint)
{
    const PageParts &parts = pageParts();
    const QString &markdownIt = markdownItScript();

    QString html;
    html.reserve(sizeHint + markdownIt.size() + 64 * 1024);
    html += QStringLiteral("<!doctype html>\n<html>\n");
    html += head(title);
    html += QStringLiteral("<style>\n") + parts.contentStyle + parts.chromeStyle + QStringLiteral("</style>\n");
    html += QStringLiteral("</head>\n<body>\n");
    html += parts.body + parts.lightbox;
    // The library gets an element of its own ahead of the page's script, so it has already run
    // when refreshPreview() is called. If it could not be loaded, the element is left out.
    if (!markdownIt.isEmpty())
        html += embeddedScript(markdownIt);
    // The constants come first because the code after them in the same element may read them as
    // soon as it runs. dataScript is inserted as it is, so its values must already be escaped by
    // jsonString or jsonObject.
    html += QStringLiteral("<script>\n") + dataScript;
    html += parts.renderingScript + parts.lightboxScript + parts.pageScript;
    html += QStringLiteral("applyThemeMode();refreshPreview();window.addEventListener('load',notifyContentHeight);\n"
                           "</script>\n</body>\n</html>\n");
    return html;
}

} // namespace

// Bakes the result into the page, so the returned document needs no further call to show it. Image
// files are read now; later changes to them do not reach the page.
QString htmlDocument(
    const QString &markdown, const QString &title, const QString &localImageBaseFolder, const QString &themeMode)
{
    const QString dataScript = QStringLiteral("const originalTitle=") + jsonString(title)
        + QStringLiteral(", originalMarkdown=") + jsonString(markdown) + QStringLiteral(", initialThemeMode=")
        + jsonString(normalizedThemeMode(themeMode)) + QStringLiteral(", localImageDataURLs=")
        + jsonObject(localImageDataURLs(markdown, localImageBaseFolder))
        + QStringLiteral(", pageAwaitsResult=false;\n");
    return pageDocument(title, dataScript, markdown.size());
}

// Holds no result, only empty constants and the flag that one is still to come, and is therefore
// the same for every viewer. Built and encoded once; callers share the reference. showResultScript
// produces the call that carries a result.
const QByteArray &viewerPageDocument()
{
    static const QByteArray document = pageDocument(QString(),
        QStringLiteral("const originalTitle=\"\", originalMarkdown=\"\", initialThemeMode=\"system\", "
                       "localImageDataURLs={}, pageAwaitsResult=true;\n"),
        0)
                                           .toUtf8();
    return document;
}

// Returns a single call expression for a page that defines showResult. The object's keys are fixed
// text and its values are complete literals, so nothing has to be quoted again. The image map is
// built like the one in htmlDocument.
QString showResultScript(
    const QString &markdown, const QString &title, const QString &localImageBaseFolder, const QString &themeMode)
{
    return QStringLiteral("showResult({\"title\":") + jsonString(title) + QStringLiteral(",\"markdown\":")
        + jsonString(markdown) + QStringLiteral(",\"themeMode\":") + jsonString(normalizedThemeMode(themeMode))
        + QStringLiteral(",\"images\":") + jsonObject(localImageDataURLs(markdown, localImageBaseFolder))
        + QStringLiteral("})");
}

// Takes content that is already rendered and inserts it unchanged, so only the title is escaped
// here. The Markdown library, the Markdown source and the styles and scripts of the viewer's
// controls stay out; the lightbox is kept.
QString exportHTMLDocument(const QString &title, const QString &contentHTML, const QString &themeMode)
{
    const PageParts &parts = pageParts();
    const QString theme = normalizedThemeMode(themeMode);
    QString html = QStringLiteral("<!doctype html>\n<html");
    // For "system" the attribute is omitted, so the document carries no fixed choice of theme.
    if (theme != QStringLiteral("system"))
        html += QStringLiteral(" data-theme=\"") + theme + QLatin1Char('"');
    html += QStringLiteral(">\n") + head(title);
    html += QStringLiteral("<style>\n") + parts.contentStyle + QStringLiteral("</style>\n</head>\n<body>\n");
    html += QStringLiteral("<main id=\"preview\">") + contentHTML + QStringLiteral("</main>\n");
    html += parts.lightbox;
    html += QStringLiteral("<script>\n") + parts.lightboxScript + QStringLiteral("</script>\n</body>\n</html>\n");
    return html;
}

QString markdownToPlainText(const QString &markdown)
{
    struct Replacement {
        QRegularExpression pattern;
        QString with;
    };
    // Applied in this order to each line. Images must come before links: the link pattern also
    // matches the bracketed part of "![a](u)" and would leave "!a" behind. As an example, "#
    // **Hi** [a](u)" loses its heading mark, then the link becomes "a", then the bold marks go,
    // which leaves "Hi a".
    static const std::array<Replacement, 10> replacements = {
        Replacement { QRegularExpression(QStringLiteral("^#{1,6}\\s+")), QString() },
        Replacement { QRegularExpression(QStringLiteral("^\\s*[-*+]\\s+")), QString() },
        Replacement { QRegularExpression(QStringLiteral("^\\s*\\d+\\.\\s+")), QString() },
        Replacement { QRegularExpression(QStringLiteral("^\\s*>\\s?")), QString() },
        Replacement { QRegularExpression(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]+\\)")), QStringLiteral("\\1") },
        Replacement { QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)")), QStringLiteral("\\1") },
        Replacement { QRegularExpression(QStringLiteral("(\\*\\*|__)(.*?)\\1")), QStringLiteral("\\2") },
        Replacement { QRegularExpression(QStringLiteral("(\\*|_)(.*?)\\1")), QStringLiteral("\\2") },
        Replacement { QRegularExpression(QStringLiteral("`([^`]*)`")), QStringLiteral("\\1") },
        Replacement { QRegularExpression(QStringLiteral("~~(.*?)~~")), QStringLiteral("\\1") },
    };

    QString normalized = markdown;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList kept;
    bool inCodeBlock = false;
    for (QString line : normalized.split(QLatin1Char('\n'))) {
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == QLatin1Char(' ') || line[indent] == QLatin1Char('\t')))
            ++indent;
        // The fence line itself is dropped, with a language name if it has one, and the lines
        // between fences are kept verbatim. If the closing fence is missing, the rest of the text
        // counts as code.
        if (QStringView(line).mid(indent).startsWith(QStringLiteral("```"))) {
            inCodeBlock = !inCodeBlock;
            continue;
        }
        if (!inCodeBlock) {
            for (const Replacement &replacement : replacements)
                line.replace(replacement.pattern, replacement.with);
        }
        kept.append(line);
    }
    // Runs on the joined text, so longer gaps inside code blocks also shrink to one blank line.
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    QString text = kept.join(QLatin1Char('\n'));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    return text.trimmed();
}

// PNG is also the answer for an unknown or missing extension, so the caller always gets an image
// type.
QString mimeType(const QString &fileExtension)
{
    const QString extension = fileExtension.toLower();
    if (extension == QStringLiteral("jpg") || extension == QStringLiteral("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QStringLiteral("webp"))
        return QStringLiteral("image/webp");
    if (extension == QStringLiteral("gif"))
        return QStringLiteral("image/gif");
    if (extension == QStringLiteral("tif") || extension == QStringLiteral("tiff"))
        return QStringLiteral("image/tiff");
    return QStringLiteral("image/png");
}

// Maps each reference, exactly as written in the Markdown, to its embedded data. References that
// cannot be used are skipped, not reported.
LocalImageMap localImageDataURLs(const QString &markdown, const QString &baseFolder)
{
    LocalImageMap map;
    if (baseFolder.isEmpty())
        return map;
    // Symbolic links are followed before the check, so a link in the folder that points
    // elsewhere is refused like a path that climbs out.
    const QString base = QFileInfo(baseFolder).canonicalFilePath();
    if (base.isEmpty())
        return map;

    // The reference may contain no white space and must be followed directly by the closing
    // parenthesis, so an image with a title after its path is not picked up.
    static const QRegularExpression imagePattern(QStringLiteral("!\\[[^\\]]*\\]\\(([^\\s)]+)\\)"));
    auto matches = imagePattern.globalMatch(markdown);
    while (matches.hasNext()) {
        const QString reference = matches.next().captured(1);
        // A reference already embedded is not read twice, and addresses with a scheme as well as
        // absolute and home paths are not looked up in the folder.
        if (map.contains(reference) || hasURLScheme(reference) || reference.startsWith(QLatin1Char('/'))
            || reference.startsWith(QLatin1Char('~')))
            continue;
        const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + reference);
        // The slash belongs to the comparison: without it, base "/r/img" would also accept
        // "/r/img2/a.png". cleanPath has resolved ".." by now, so "../a.png" becomes "/r/a.png"
        // and is refused.
        if (!candidate.startsWith(base + QLatin1Char('/')))
            continue;
        const QString resolved = QFileInfo(candidate).canonicalFilePath();
        // canonicalFilePath() returns an empty string for a file that does not exist, so this also
        // filters out dead references.
        if (resolved.isEmpty() || !resolved.startsWith(base + QLatin1Char('/')))
            continue;
        QFile file(resolved);
        if (!QFileInfo(resolved).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty())
            continue;
        map.insert(reference,
            QStringLiteral("data:") + mimeType(QFileInfo(resolved).suffix()) + QStringLiteral(";base64,")
                + QString::fromLatin1(bytes.toBase64()));
    }
    return map;
}

// Order is preference: the installed copy comes before the one in the source tree, which is listed
// only in builds that define the source folder.
QStringList markdownItScriptCandidates()
{
    QStringList candidates;
    const QString installed = ResourceLocator::path(markdownItResource);
    if (!installed.isEmpty())
        candidates << installed;
#ifdef QUILLMOT_SOURCE_DIR
    candidates << QStringLiteral(QUILLMOT_SOURCE_DIR "/node_modules/markdown-it/dist/markdown-it.min.js");
#endif
    return candidates;
}

// A file that cannot be read or lacks the pinned version text is passed over for the next
// candidate. An empty string means that none was suitable.
QString loadMarkdownItScript(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        QFile file(candidate);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        if (text.contains(pinnedMarkdownItVersion))
            return text;
    }
    return {};
}

const QString &markdownItScript()
{
    // An empty result is cached too, so a library file that appears later is noticed only after a
    // restart.
    static const QString script = loadMarkdownItScript(markdownItScriptCandidates());
    return script;
}

} // namespace quillmot::MarkdownResultRenderer
