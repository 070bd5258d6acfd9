/*
 * Turns the user's Markdown prompt file into a catalog of categories and templates.
 * PromptLibrary::read() drives it: loadLibraryMarkdown() finds the folder, writes the default text
 * when there is no file yet and returns the file's text, then parse() runs a PromptLibraryParser
 * over its lines. A failed load ends as one problem and an empty catalog, while a badly formed
 * template is left out with an issue and parsing goes on. The parser moves forward by line index,
 * and readTemplate() hands back the index to continue from.
 */
#include "model/PromptCatalogLoader.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "core/ResourceLocator.h"
#include "model/ConfigFileOperations.h"
#include "model/EnumStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace quillmot {

namespace {

const QString promptLibraryFileName = QStringLiteral("library.md");
const QString promptLibraryFence = QStringLiteral("```");

// Every line end counts, each on its own, except that CR LF is one end: a file saved by an editor
// that writes CR LF must read as the same prompts, not with a blank line after every line.
QStringList promptLibraryLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text.at(at).unicode();
        const bool ends
            = c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!ends)
            continue;
        lines << text.mid(start, at - start);
        if (c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
            ++at;
        start = at + 1;
    }
    // What follows the last line end is a line too, even when empty: "a\r\nb\n" gives "a", "b" and
    // "", and an empty text gives one empty line.
    lines << text.mid(start);
    return lines;
}

// The space after the marks keeps "### x" out, so a line never passes both heading tests. A bare
// "##" has lost its space by trimming and counts as ordinary text.
bool isPromptCategoryHeading(const QString &trimmed)
{
    return trimmed.startsWith(QStringLiteral("## "));
}

bool isPromptTemplateHeading(const QString &trimmed)
{
    return trimmed.startsWith(QStringLiteral("### "));
}

// The whole line must match, so a fence with another word after it, such as ```markdown, does not
// open a prompt.
bool isPromptOpeningFence(const QString &trimmed)
{
    return trimmed == promptLibraryFence || trimmed == promptLibraryFence + QStringLiteral("text");
}

// A plain fence also starts and ends with a backtick; taken for tags, it would lose every template
// written without tags and without the word "text" after its fence.
bool isPromptTagLine(const QString &trimmed)
{
    return trimmed != promptLibraryFence && trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('`'))
        && trimmed.endsWith(QLatin1Char('`'));
}

// Cuts off the outer backticks, then splits at commas. Pieces made only of spaces go after
// trimming: "`a, ,b`" gives "a" and "b".
QStringList promptTags(const QString &trimmed)
{
    QStringList tags;
    for (const QString &piece : trimmed.mid(1, trimmed.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags << tag;
    }
    return tags;
}

// Good for one run() per object, because the catalog gathers in a member that is not cleared at
// the start.
class PromptLibraryParser {
public:
    PromptLibraryParser(const QString &markdown, QList<PromptLibraryIssue> *issues)
        : m_lines(promptLibraryLines(markdown))
        , m_issues(issues)
    {
    }

    PromptCatalog run()
    {
        qsizetype at = 0;
        while (at < m_lines.size()) {
            const QString trimmed = m_lines[at].trimmed();
            if (isPromptCategoryHeading(trimmed)) {
                // The open category must be stored before the next heading replaces it, since its
                // templates are held only in m_category until then.
                closeCategory();
                m_category = PromptCategory {};
                m_category->title = trimmed.mid(3).trimmed();
                m_counter = 0;
                ++at;
            } else if (m_category && isPromptTemplateHeading(trimmed)) {
                at = readTemplate(at);
            } else {
                // Other lines are passed over without an issue. So is a "### " heading before the
                // first category, as readTemplate() needs an open one.
                ++at;
            }
        }
        // No heading follows the last category, so without this call it would not reach the
        // catalog.
        closeCategory();
        return m_catalog;
    }

private:
    // Stores the open category, with or without templates, and leaves none open. Calling it when
    // none is open does nothing, as at the first heading of a file.
    void closeCategory()
    {
        if (m_category && !m_category->title.isEmpty()) {
            m_category->id = PromptCatalogLoader::slug(m_category->title);
            m_catalog.categories << *m_category;
        }
        m_category.reset();
    }

    // Takes the heading's index from 0 and reports it from 1, both in the issue and in its
    // message.
    void skip(const QString &title, qsizetype headingLine, const QString &why)
    {
        if (m_issues)
            m_issues->append({ int(headingLine + 1),
                QStringLiteral("The prompt \u201c%1\u201d on line %2 of the prompt library was left out: %3")
                    .arg(title)
                    .arg(headingLine + 1)
                    .arg(why) });
    }

    // Can return the line count when only blank lines remain, so callers test the result before
    // they index with it.
    qsizetype skipBlank(qsizetype at) const
    {
        while (at < m_lines.size() && m_lines[at].trimmed().isEmpty())
            ++at;
        return at;
    }

    // Reads the template whose heading is on line `heading`; returns the line to read next.
    qsizetype readTemplate(qsizetype heading)
    {
        const QString title = m_lines[heading].trimmed().mid(4).trimmed();
        const QString endedEarly = QStringLiteral("the file ends before its text is closed with a line of ```.");
        qsizetype at = skipBlank(heading + 1);
        QStringList tags;
        // Tags are taken only from the first line with text under the heading. After a key line, a
        // tag line ends the key loop below and is refused as a missing fence.
        if (at < m_lines.size() && isPromptTagLine(m_lines[at].trimmed())) {
            tags = promptTags(m_lines[at].trimmed());
            at = skipBlank(at + 1);
        }
        std::optional<QString> symbol;
        std::optional<Helper::Accent> accent;
        // Key lines may come in any order with blank lines between them. The loop stops on the
        // first line without a colon or with an unknown key, and that line has to be the opening
        // fence.
        for (; at < m_lines.size(); ++at) {
            const QString line = m_lines[at].trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                break;
            // Splits at the first colon, so "Icon : a:b" gives the key "icon" and the value "a:b".
            const QString key = line.left(colon).trimmed().toLower();
            const QString value = line.mid(colon + 1).trimmed();
            if (key == QStringLiteral("icon") || key == QStringLiteral("symbol") || key == QStringLiteral("symbolname"))
                symbol = value.isEmpty() ? std::nullopt : std::optional(value);
            else if (key == QStringLiteral("accent") || key == QStringLiteral("color"))
                accent = fromString<Helper::Accent>(value);
            else
                break;
        }
        if (at >= m_lines.size()) {
            skip(title, heading, endedEarly);
            // Here the index equals the line count, which ends the loop in run().
            return at;
        }
        if (!isPromptOpeningFence(m_lines[at].trimmed())) {
            const QString met = m_lines[at].trimmed();
            skip(title, heading,
                QStringLiteral("its text must open with a line of ``` (or ```text), but line %1 reads \u201c%2\u201d.")
                    .arg(at + 1)
                    .arg(met.left(80)));
            // A heading here starts the next template or category: used up as the missing fence,
            // the template under it would be lost too, or land in the category above.
            if (isPromptCategoryHeading(met) || isPromptTemplateHeading(met))
                return at;
            // The rest of the refused template holds no open state: run() passes over its lines
            // until the next heading.
            return at + 1;
        }
        QStringList body;
        for (at = at + 1; at < m_lines.size(); ++at) {
            const QString trimmed = m_lines[at].trimmed();
            // Only the plain fence closes the text; a line of ```text inside it stays part of the
            // prompt.
            if (trimmed == promptLibraryFence)
                break;
            // A heading here is taken as a sign that the closing fence was forgotten, so a prompt
            // cannot hold a line starting with "## " or "### ", even indented. Deeper ones such as
            // "#### " are kept as text.
            if (isPromptCategoryHeading(trimmed) || isPromptTemplateHeading(trimmed)) {
                skip(title, heading,
                    QStringLiteral("its text is not closed with a line of ``` before the heading on line %1.")
                        .arg(at + 1));
                // Returns the heading itself, not the line after it, so that run() still reads
                // what it starts.
                return at;
            }
            // Added untrimmed, so the indentation inside a prompt survives.
            body << m_lines[at];
        }
        if (at >= m_lines.size()) {
            skip(title, heading, endedEarly);
            return at;
        }
        // Lines are joined with LF whatever line ends the file had. Trimming the whole drops blank
        // lines at both ends, and the indent of the first line with them.
        const QString text = body.join(QLatin1Char('\n')).trimmed();
        if (title.isEmpty() || text.isEmpty()) {
            skip(title, heading,
                title.isEmpty() ? QStringLiteral("it has no title.") : QStringLiteral("its text is empty."));
            return at + 1;
        }
        // Counted only once a template is accepted, so one left out uses no number: if the second
        // of three fails, the third gets 2. The number also keeps equal titles within a category
        // apart.
        ++m_counter;
        PromptTemplate entry;
        entry.id = PromptCatalogLoader::slug(m_category->title) + QStringLiteral("::")
            + PromptCatalogLoader::slug(title) + QStringLiteral("::") + QString::number(m_counter);
        entry.categoryTitle = m_category->title;
        entry.title = title;
        entry.tags = tags;
        if (symbol && !symbol->trimmed().isEmpty())
            entry.symbolName = symbol->trimmed();
        entry.accent = accent;
        entry.body = text;
        m_category->templates << entry;
        return at + 1;
    }

    QStringList m_lines;
    // Not owned, and null when the caller wants no issues.
    QList<PromptLibraryIssue> *m_issues;
    PromptCatalog m_catalog;
    // Set while a category is open. readTemplate() uses it without a test, so it must only be
    // called then.
    std::optional<PromptCategory> m_category;
    int m_counter = 0;
};

} // namespace

QList<PromptTemplate> PromptCatalog::allTemplates() const
{
    QList<PromptTemplate> all;
    for (const PromptCategory &category : categories)
        all << category.templates;
    return all;
}

PromptCatalogLoader::PromptCatalogLoader(
    std::optional<QString> libraryDirectory, std::optional<QString> defaultLibraryPath)
    : m_libraryDirectory(std::move(libraryDirectory))
    , m_defaultLibraryPath(std::move(defaultLibraryPath))
{
}

QString PromptCatalogLoader::resolveLibraryDirectory() const
{
    QString folder;
    if (m_libraryDirectory) {
        // A relative folder is taken from the process's current directory.
        folder = QDir::cleanPath(QDir(*m_libraryDirectory).absolutePath());
    } else {
        const QString documents = AppRuntimeMetadata::documentsDirectory();
        // QDir reads an empty path as the current directory, so without this test the library
        // would be created wherever the process happens to run.
        if (documents.isEmpty())
            throw Error(
                QStringLiteral("The prompt library could not be read: there is no Documents folder to keep it in."));
        folder = QDir::cleanPath(
            QDir(documents).absolutePath() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName());
    }
    configfiles::createDirectories(folder);
    return folder;
}

QString PromptCatalogLoader::loadLibraryMarkdown() const
{
    const QString path = resolveLibraryDirectory() + QLatin1Char('/') + promptLibraryFileName;
    if (!configfiles::entryExists(path)) {
        const QString text = defaultLibraryMarkdown();
        // Writing an empty file would leave the user with an empty library for good, even after
        // the resource is back: nothing is written, and the next use tries again.
        if (text.isEmpty())
            throw Error(QStringLiteral("The prompt library \u201c%1\u201d could not be created: the default library "
                                       "is missing from the application's resources (%2).")
                            .arg(path,
                                m_defaultLibraryPath.value_or(
                                    ResourceLocator::path(QStringLiteral("default-data/library.md")))));
        // The new file is then read back below, so the first use passes the same size limit and
        // decoding as later ones.
        configfiles::writeRegularFileAtomically(path, text.toUtf8());
    }
    // A link to a file kept elsewhere (a folder of dotfiles) is read where it leads; what it leads
    // to must still be a regular file, so a FIFO or a device never blocks the reader.
    const QFileInfo info(path);
    // canonicalFilePath() is empty for a link that leads nowhere; the link's own path is then
    // handed to the reader.
    const QString target = info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : path;
    try {
        return configfiles::decodeUtf8(configfiles::readRegularFile(target, maximumFileSize));
    } catch (const Error &error) {
        throw Error(
            QStringLiteral("The prompt library \u201c%1\u201d could not be read: %2").arg(path, error.message()));
    }
}

QString PromptCatalogLoader::defaultLibraryMarkdown() const
{
    const QString path
        = m_defaultLibraryPath.value_or(ResourceLocator::path(QStringLiteral("default-data/library.md")));
    try {
        return configfiles::decodeUtf8(configfiles::readRegularFile(path, maximumFileSize));
    } catch (const Error &) {
        // An unreadable resource and an empty one look the same to the caller, which refuses both.
        return {};
    }
}

PromptCatalog PromptCatalogLoader::parse(const QString &markdown, QList<PromptLibraryIssue> *issues)
{
    return PromptLibraryParser(markdown, issues).run();
}

// Keeps letters and digits in lower case and turns each run of anything else into one hyphen:
// "Code & Review!" becomes "code-review-", then "code-review".
QString PromptCatalogLoader::slug(const QString &text)
{
    const QString lower = text.toLower();
    QString result;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end >= 0; end = graphemes.toNextBoundary()) {
        const QString cluster = lower.mid(start, end - start);
        start = end;
        if (cluster.isEmpty())
            continue;
        // The first code point decides for the whole cluster, so a letter followed by a combining
        // accent is kept with its accent.
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first)) {
            result += cluster;
        } else if (!result.endsWith(QLatin1Char('-'))) {
            result += QLatin1Char('-');
        }
    }
    // A leading sign also adds a hyphen, because the result is still empty and does not end with
    // one.
    while (result.startsWith(QLatin1Char('-')))
        result.remove(0, 1);
    while (result.endsWith(QLatin1Char('-')))
        result.chop(1);
    // Text without a letter or digit would leave an empty part in a template's id.
    return result.isEmpty() ? QStringLiteral("untitled") : result;
}

PromptLibrary PromptLibrary::read(const PromptCatalogLoader &loader)
{
    PromptLibrary library;
    QString markdown;
    try {
        markdown = loader.loadLibraryMarkdown();
    } catch (const Error &error) {
        library.problems << error.message();
        DebugLogger::log(error.message());
        // Returned rather than thrown, so a caller shows a load failure the same way as a parsing
        // problem.
        return library;
    }
    QList<PromptLibraryIssue> issues;
    library.catalog = PromptCatalogLoader::parse(markdown, &issues);
    // Issues do not empty the catalog: the templates that were accepted are returned beside them.
    for (const PromptLibraryIssue &issue : issues) {
        library.problems << issue.message;
        DebugLogger::log(issue.message);
    }
    return library;
}

} // namespace quillmot
