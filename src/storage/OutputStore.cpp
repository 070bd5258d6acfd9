/*
 * Turns model results into Markdown files below one root folder and later swaps the text of such a
 * file. Saving makes sure the folder exists, builds a base name from time, slug and a random part,
 * and writes a quoted metadata header, a blank line and the body. Images go first into a folder of
 * that base name, which the Markdown file links to. An edit runs the other way: rewriteText checks
 * the path, then contentWithText takes the content apart by the header marker, the first blank
 * line and the link form used when writing, so both sides must change together.
 */
#include "storage/OutputStore.h"

#include "core/AppRuntimeMetadata.h"
#include "core/PrivateFolders.h"
#include "storage/StorageError.h"
#include "storage/StorageJson.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cmath>

namespace quillmot {
namespace {

// Counted in user-perceived characters, not bytes or UTF-16 units, so a slug in a non-Latin script
// can take far more than 64 bytes of a file name.
constexpr qsizetype maximumSlugLength = 64;

// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// The first `count` user-perceived characters, so an accent is never cut from its letter.
QString leftGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    // The cut is made at the boundary after the last wanted character. A shorter text runs out of
    // boundaries (-1) and is returned whole. `count` must be at least 1, since `seen` never equals
    // 0 here.
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary()) {
        if (++seen == count)
            return text.left(position);
    }
    return text;
}

// Treats a missing value and a blank one alike, so headerLines needs a single test per field.
QString trimmedOrEmpty(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

} // namespace

OutputStore::OutputStore(QString rootDirectory, QTimeZone timeZone)
    : m_rootDirectory(rootDirectory.isEmpty() ? defaultRootDirectory() : std::move(rootDirectory))
    , m_timeZone(std::move(timeZone))
{
}

QString OutputStore::defaultRootDirectory()
{
    return AppRuntimeMetadata::documentsDirectory() + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName()
        + QStringLiteral("/outputs");
}

QString OutputStore::outputDirectory() const
{
    // A result that tests true is a failure, not a success.
    if (createPrivateFolders(m_rootDirectory))
        throw StorageError(QStringLiteral("Could not create the outputs folder ") + m_rootDirectory + QLatin1Char('.'));
    return m_rootDirectory;
}

QString OutputStore::slug(const QString &text)
{
    const QString lowered = text.trimmed().toLower();
    QString result;
    result.reserve(lowered.size());
    bool previousWasOther = false;
    // Goes by code point, so a letter stored as a surrogate pair is judged as one letter and not
    // as two halves.
    for (const char32_t codePoint : lowered.toUcs4()) {
        if (isAlphanumeric(codePoint)) {
            result.append(QChar::fromUcs4(codePoint));
            previousWasOther = false;
        } else {
            // Only the first character of a run adds a "-": "Fix: it!" becomes "fix-it-" here, and
            // the trimming below makes it "fix-it".
            if (!previousWasOther)
                result.append(QLatin1Char('-'));
            previousWasOther = true;
        }
    }
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && result[start] == QLatin1Char('-'))
        ++start;
    while (end > start && result[end - 1] == QLatin1Char('-'))
        --end;
    result = result.mid(start, end - start);
    // Text without any letter, mark or digit, such as "!!!", has shrunk to nothing by now.
    if (result.isEmpty())
        return QStringLiteral("output");
    return leftGraphemes(result, maximumSlugLength);
}

QString OutputStore::fileBaseName(
    const QDateTime &createdAt, const std::optional<QString> &helperName, OutputSource source) const
{
    const QString time = QLocale::c().toString(createdAt.toTimeZone(m_timeZone), u"yyyy-MM-dd_HH-mm-ss");
    // Only a missing helper name falls back to the source; one that is present but blank goes
    // through slug and gives "output".
    const QString name = slug(helperName ? *helperName : rawValue(source));
    // Keeps apart outputs with the same second and slug, which would otherwise share one path.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    return time + QLatin1Char('_') + name + QLatin1Char('_') + unique;
}

QString OutputStore::displayTimestamp(const QDateTime &date) const
{
    return QLocale::c().toString(date.toTimeZone(m_timeZone), u"MMM d, yyyy 'at' h:mm:ss AP");
}

QString OutputStore::formattedAudioDuration(double seconds)
{
    // Rounding comes before the split into minutes, so 59.6 gives 60 and "1m", and 125.4 gives 125
    // and "2m 5s". Negative, infinite and NaN values end as "0s"; infinity and NaN must be caught
    // before the cast to an integer, which is undefined for them.
    const double rounded = std::isfinite(seconds) ? std::round(seconds) : 0.0;
    const qint64 total = rounded > 0 ? static_cast<qint64>(rounded) : 0;
    if (total < 60)
        return QString::number(total) + QLatin1Char('s');
    const qint64 minutes = total / 60;
    const qint64 remainder = total % 60;
    if (remainder == 0)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(minutes) + QStringLiteral("m ") + QString::number(remainder) + QLatin1Char('s');
}

QString OutputStore::escapedMetadataValue(const QString &value)
{
    QString escaped = value;
    // The order matters. Backslashes are doubled first, or the ones added for line breaks would be
    // doubled too; this way a typed backslash and "n" stay distinct from a real break. "\r\n" is
    // reduced before a lone "\r", or one Windows line break would count as two.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return escaped;
}

QStringList OutputStore::headerLines(OutputSource source, const QDateTime &createdAt,
    const std::optional<QString> &helperName, const std::optional<QString> &model,
    const std::optional<double> &audioDurationSeconds, const std::optional<QString> &sourceQuestion,
    const std::optional<QString> &sourceContext) const
{
    QStringList lines;
    // contentWithText recognizes a header by the start of this line; content that begins
    // differently is taken as text without a header.
    lines.append(QStringLiteral("> **Quillmot output** \u00b7 ") + headerTitle(source));
    lines.append(QStringLiteral("> Created: ") + displayTimestamp(createdAt));
    if (const QString helper = trimmedOrEmpty(helperName); !helper.isEmpty())
        lines.append(QStringLiteral("> Helper: ") + helper);
    if (const QString modelName = trimmedOrEmpty(model); !modelName.isEmpty())
        lines.append(QStringLiteral("> Model: `") + modelName + QLatin1Char('`'));
    // A duration that is not a finite positive number has nothing to show.
    if (audioDurationSeconds && std::isfinite(*audioDurationSeconds) && *audioDurationSeconds > 0)
        lines.append(QStringLiteral("> Voice Duration: ") + formattedAudioDuration(*audioDurationSeconds));
    // Without the escaping, a blank line inside the question would end the header early for
    // contentWithText, and the rest would be replaced as if it were the text.
    if (const QString question = trimmedOrEmpty(sourceQuestion); !question.isEmpty())
        lines.append(QStringLiteral("> Question: ") + escapedMetadataValue(question));
    if (const QString context = trimmedOrEmpty(sourceContext); !context.isEmpty())
        lines.append(QStringLiteral("> Context: ") + escapedMetadataValue(context));
    return lines;
}

QString OutputStore::fileContent(const OutputRecord &record) const
{
    const QStringList header = headerLines(record.source, record.createdAt, record.helperName, record.model,
        record.audioDurationSeconds, record.sourceQuestion, record.sourceContext);
    // The blank line is where contentWithText ends the header. The text is not trimmed, so one
    // that already ends in a newline gets a second.
    return header.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + record.markdown + QLatin1Char('\n');
}

QString OutputStore::imageFileContent(const ImageOutputRecord &record, const QStringList &imageMarkdownPaths) const
{
    QString content = headerLines(record.source, record.createdAt, record.helperName, record.model,
        record.audioDurationSeconds, record.sourceQuestion, record.sourceContext)
                          .join(QLatin1Char('\n'));
    if (const QString text = trimmedOrEmpty(record.markdown); !text.isEmpty())
        content += QStringLiteral("\n\n") + text;
    QStringList imageLines;
    // contentWithText finds these links again by their exact alt text, each alone in its
    // paragraph.
    for (const QString &path : imageMarkdownPaths)
        imageLines.append(QStringLiteral("![Generated image](") + path + QLatin1Char(')'));
    content += QStringLiteral("\n\n") + imageLines.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
    return content;
}

QString OutputStore::save(const OutputRecord &record) const
{
    const QString folder = outputDirectory();
    const QString path = folder + QLatin1Char('/') + fileBaseName(record.createdAt, record.helperName, record.source)
        + QStringLiteral(".md");
    storagejson::writeFileAtomically(path, fileContent(record).toUtf8(), QStringLiteral("the output file"));
    return path;
}

SavedImageOutput OutputStore::saveImage(const ImageOutputRecord &record) const
{
    const QString folder = outputDirectory();
    // Checked before the image folder is made, so a record without images leaves no empty folder
    // behind.
    if (record.images.isEmpty())
        throw StorageError(QStringLiteral("Could not save the image output: the result holds no image."));

    // Computed once for both the folder and the Markdown file: a second call would give another
    // random part, and the names would no longer match.
    const QString baseName = fileBaseName(record.createdAt, record.helperName, record.source);
    const QString imageFolder = folder + QLatin1Char('/') + baseName;
    if (createPrivateFolders(imageFolder))
        throw StorageError(QStringLiteral("Could not create the image folder ") + imageFolder + QLatin1Char('.'));

    SavedImageOutput saved;
    QStringList markdownPaths;
    for (qsizetype index = 0; index < record.images.size(); ++index) {
        const OpenAIImageResult &image = record.images.at(index);
        const QString extension = image.fileExtension.trimmed();
        // Numbers start at 1 and the dot is added here, so the second image with extension "jpg"
        // becomes "image-2.jpg".
        const QString name = QStringLiteral("image-") + QString::number(index + 1) + QLatin1Char('.')
            + (extension.isEmpty() ? QStringLiteral("png") : extension);
        const QString imagePath = imageFolder + QLatin1Char('/') + name;
        storagejson::writeFileAtomically(imagePath, image.data, QStringLiteral("the generated image"));
        saved.imageFilePaths.append(imagePath);
        // The link is relative to the Markdown file, so it still holds when file and folder move
        // together.
        markdownPaths.append(baseName + QLatin1Char('/') + name);
    }

    saved.markdownFilePath = folder + QLatin1Char('/') + baseName + QStringLiteral(".md");
    // Written last, so an image write that throws leaves no Markdown file linking to images that
    // are not there.
    storagejson::writeFileAtomically(
        saved.markdownFilePath, imageFileContent(record, markdownPaths).toUtf8(), QStringLiteral("the output file"));
    return saved;
}

void OutputStore::rewriteText(const QString &path, const QString &markdown) const
{
    // The path comes from the history file: only a file of our own folder is ever written.
    const QString folder = QFileInfo(m_rootDirectory).canonicalFilePath();
    const QFileInfo file(path);
    // A link in the outputs folder may point anywhere its target's folder allows; an edit is
    // never written through one.
    if (file.isSymLink())
        throw StorageError(QStringLiteral("Could not save the edit: the output file %1 is a symbolic link.").arg(path));
    // Resolves ".." and linked folders, so the prefix test below judges the real location. The
    // result is empty when the file does not exist.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile())
        throw StorageError(
            QStringLiteral("Could not save the edit: the output file %1 is gone or is not a file.").arg(path));
    // A root that cannot be resolved gives an empty `folder`; the prefix would then be just "/",
    // which fits every absolute path. The slash after the folder keeps out a neighbour such as
    // "outputs-old".
    if (folder.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        throw StorageError(
            QStringLiteral("Could not save the edit: the output file %1 is not in the outputs folder.").arg(path));

    const QString content
        = QString::fromUtf8(storagejson::readWholeFile(canonical, QStringLiteral("the output file ") + path));
    storagejson::writeFileAtomically(
        canonical, contentWithText(content, markdown).toUtf8(), QStringLiteral("the output file"));
}

QString OutputStore::contentWithText(const QString &content, const QString &markdown)
{
    QString header;
    QString body = content;
    if (content.startsWith(QStringLiteral("> **Quillmot output**"))) {
        const qsizetype end = content.indexOf(QStringLiteral("\n\n"));
        // Without a blank line the whole content counts as header and the old text as empty.
        header = end < 0 ? content.trimmed() : content.left(end);
        body = end < 0 ? QString() : content.mid(end + 2);
    }
    // The links of an image output follow its text, one paragraph each.
    static const QRegularExpression imageLink(QStringLiteral(R"(^!\[Generated image\]\([^)\n]*\)$)"));
    QStringList paragraphs = body.trimmed().split(QStringLiteral("\n\n"));
    QStringList images;
    // Goes backwards from the end and stops at the first paragraph that is not such a link, so a
    // link in the middle of the text is replaced along with it. Prepending keeps the images in
    // their order.
    while (!paragraphs.isEmpty() && imageLink.match(paragraphs.last().trimmed()).hasMatch())
        images.prepend(paragraphs.takeLast().trimmed());

    QStringList parts;
    if (!header.isEmpty())
        parts << header;
    // Empty text is left out when images follow, so no extra blank lines appear before them.
    // Without images it is kept as an empty part, which gives the header, a blank line and a
    // newline just as fileContent does. Replacing "old" by "new" in a header, "old" and one link
    // gives the header, "new" and the same link.
    if (!markdown.isEmpty() || images.isEmpty())
        parts << markdown;
    parts << images;
    return parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace quillmot
