// Splitting result files, header fields, the page and export documents, image inlining and the
// plain text of "Copy".
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"
#include "storage/OutputStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace quillmot;
using namespace quillmot::test;
namespace Renderer = quillmot::MarkdownResultRenderer;

namespace {

// A result file as the output store writes it.
QString resultFile(const QString &answer, const std::optional<QString> &question = std::nullopt,
    const std::optional<QString> &context = std::nullopt)
{
    OutputRecord record;
    record.markdown = answer;
    record.source = OutputSource::ask;
    record.helperName = QStringLiteral("Rewrite");
    record.model = QStringLiteral("gpt-5");
    record.sourceQuestion = question;
    record.sourceContext = context;
    // The creation time is fixed and the store gets a UTC zone, so the text does not depend on the
    // clock or time zone of the machine running the tests.
    record.createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);
    return OutputStore(QDir::tempPath(), QTimeZone::utc()).fileContent(record);
}

// The JSON literal that follows `name=` in the page script, decoded.
QString embeddedString(const QString &html, const QString &name)
{
    // Adding the name's length and one for the equals sign puts start on the opening quote of the
    // literal. The first match counts, and the name has to be present: indexOf would otherwise
    // return -1 and start would land in unrelated text near the top of the page.
    const qsizetype start = html.indexOf(name + QLatin1Char('=')) + name.size() + 1;
    // The scan begins behind the opening quote and stops at the next quote that has no backslash
    // before it, so an escaped quote inside the value does not end it.
    qsizetype end = start + 1;
    while (end < html.size() && !(html[end] == QLatin1Char('"') && html[end - 1] != QLatin1Char('\\')))
        ++end;
    const QByteArray literal = html.mid(start, end - start + 1).toUtf8();
    // The literal is wrapped in brackets because QJsonDocument expects an array or object at the
    // top level. If the literal does not parse, the array is empty and the result is an empty
    // string, which fails the comparison in a test that expects text.
    const QJsonDocument document = QJsonDocument::fromJson("[" + literal + "]");
    return document.array().at(0).toString();
}

} // namespace

// Each row is compared as a whole DisplayParts, whose values stand in the order answer, header,
// question, context. The header is expected with its quotation marks still on, while the question
// is the bare value after its label.
TEST(DisplayPartsTest, SplitsHeaderFromAnswer)
{
    struct Case {
        const char *why;
        QString markdown;
        Renderer::DisplayParts expected;
    };
    const QString header = QStringLiteral("> **Quillmot output** · Ask\n> Created: today\n> Question: Why?");
    // The rows pin where trimming applies. Without a header the text comes back untouched, even
    // its leading line breaks; after a header the line breaks around the answer go but its spaces
    // stay, so "\n\n  indented  \n\n" gives "  indented  ". A file with just a header has an empty
    // answer, not a missing one.
    const Case cases[] = {
        { "no header: the whole text, leading blank lines included", QStringLiteral("\n\n# Title\nbody"),
            { QStringLiteral("\n\n# Title\nbody"), std::nullopt, std::nullopt, std::nullopt } },
        { "a quotation without labels is content", QStringLiteral("\n> just a quote\n\ntext"),
            { QStringLiteral("\n> just a quote\n\ntext"), std::nullopt, std::nullopt, std::nullopt } },
        { "header, blank line, answer", header + QStringLiteral("\n\n# Answer\n\n- one\n"),
            { QStringLiteral("# Answer\n\n- one"), header, QStringLiteral("Why?"), std::nullopt } },
        { "a quotation right under the header belongs to it", header + QStringLiteral("\n> quoted in answer\n\nrest"),
            { QStringLiteral("rest"), header + QStringLiteral("\n> quoted in answer"), QStringLiteral("Why?"),
                std::nullopt } },
        { "CRLF line ends", QStringLiteral("> Helper: X\r\n\r\nbody\r\n"),
            { QStringLiteral("body"), QStringLiteral("> Helper: X"), std::nullopt, std::nullopt } },
        { "header only", QStringLiteral("> Model: `m`\n"),
            { QString(), QStringLiteral("> Model: `m`"), std::nullopt, std::nullopt } },
        { "white space around the answer other than line breaks stays", header + QStringLiteral("\n\n  indented  \n\n"),
            { QStringLiteral("  indented  "), header, QStringLiteral("Why?"), std::nullopt } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Renderer::displayParts(c.markdown), c.expected) << c.why;
}

// This is a round trip: resultFile has the store write the value into a header line, and
// displayParts has to give it back. The two sides must agree on the escaping, so a change to one
// needs the matching change to the other.
TEST(DisplayPartsTest, DecodesWhatTheOutputStoreEscaped)
{
    struct Case {
        const char *why;
        QString value;
    };
    const Case cases[] = {
        { "line breaks", QStringLiteral("first line\nsecond line") },
        { "a backslash and n stays a backslash and n", QStringLiteral("C:\\new\\notes") },
        { "two backslashes", QStringLiteral("a\\\\b") },
        { "CRLF becomes one break", QStringLiteral("a\r\nb") },
        { "a trailing backslash", QStringLiteral("ends with\\") },
    };
    for (const Case &c : cases) {
        // The suffix makes the context differ from the question, so mixing up the two fields would
        // show. It also moves the trailing backslash of the last row into the middle of the
        // context, which covers both positions.
        const Renderer::DisplayParts parts = Renderer::displayParts(
            resultFile(QStringLiteral("answer"), c.value, c.value + QStringLiteral(" (context)")));
        // CRLF is the one input that does not come back unchanged; it returns as a single \n, so
        // the expected value is folded the same way.
        QString expected = c.value;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(parts.sourceQuestion, expected) << c.why;
        EXPECT_EQ(parts.sourceContext, expected + QStringLiteral(" (context)")) << c.why;
        EXPECT_EQ(parts.contentMarkdown, QStringLiteral("answer")) << c.why;
    }
}

TEST(DisplayPartsTest, FieldDecodingReadsLeftToRight)
{
    // The C++ literal holds a backslash and the letter n as two characters, and decoding turns
    // them into one line break.
    EXPECT_EQ(Renderer::decodeMetadataValue(QStringLiteral("a\\nb")), QStringLiteral("a\nb"));
    // "\\n" is an escaped backslash followed by the letter n, not a line break.
    EXPECT_EQ(Renderer::decodeMetadataValue(QStringLiteral("\\\\n")), QStringLiteral("\\n"));
    // An unknown escape such as \x and a lone backslash at the end are kept as they are, so no
    // characters are lost from text that was never escaped.
    EXPECT_EQ(Renderer::decodeMetadataValue(QStringLiteral("\\x\\")), QStringLiteral("\\x\\"));
    // A label followed by nothing but spaces counts as an absent field, not as an empty value.
    EXPECT_EQ(Renderer::metadataField(QStringLiteral("Question"), QStringLiteral("> question:   ")), std::nullopt);
    // Labels match without regard to case and the first match wins: "CONTEXT: c" is taken before
    // "Context: d".
    EXPECT_EQ(
        Renderer::metadataField(QStringLiteral("Context"), QStringLiteral("> Helper: h\n> CONTEXT: c\n> Context: d")),
        QStringLiteral("c"));
}

TEST(ResultPageTest, AnswerCannotLeaveTheScriptElement)
{
    // An HTML parser ends a script element at the first closing tag, even inside a JavaScript
    // string, so the answer holds such tags along with a comment opener. U+2028 and U+2029 are
    // here because older JavaScript treats them as line ends, which would break a string literal.
    const QString answer = QStringLiteral("</script><script>alert(1)</script>\n<!-- x --> \u2028 \u2029 & done");
    const QString html = Renderer::htmlDocument(answer, QStringLiteral("t</title>"), QString(), QStringLiteral("dark"));

    EXPECT_FALSE(html.contains(QStringLiteral("alert(1)</script>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>alert")));
    EXPECT_FALSE(html.contains(QChar(0x2028)));
    // The answer arrives intact in the page's script.
    EXPECT_EQ(embeddedString(html, QStringLiteral("originalMarkdown")), answer);
    EXPECT_EQ(embeddedString(html, QStringLiteral("originalTitle")), QStringLiteral("t</title>"));
    // The same title appears twice in the page under different rules: as a JSON string in the
    // script and, here, as HTML text with its angle brackets turned into entities.
    EXPECT_TRUE(html.contains(QStringLiteral("<title>t&lt;/title&gt;</title>")));
    // Only our own script elements end: markdown-it's and the page's.
    EXPECT_EQ(html.count(QStringLiteral("</script>")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("markdown-it 14.2.0")));
    EXPECT_TRUE(html.trimmed().endsWith(
        QStringLiteral("applyThemeMode();refreshPreview();window.addEventListener('load',notifyContentHeight);\n"
                       "</script>\n</body>\n</html>")));
}

TEST(ResultPageTest, ThemeOtherThanLightOrDarkIsSystem)
{
    // The comparison is exact, so "Dark" with a capital falls back to system just as the empty
    // string does.
    for (const auto &[given, expected] : { std::pair { "light", "light" }, { "dark", "dark" }, { "system", "system" },
             { "Dark", "system" }, { "", "system" } }) {
        const QString html
            = Renderer::htmlDocument(QStringLiteral("x"), QStringLiteral("t"), QString(), QString::fromLatin1(given));
        EXPECT_EQ(embeddedString(html, QStringLiteral("initialThemeMode")), QString::fromLatin1(expected)) << given;
    }
    EXPECT_TRUE(Renderer::exportHTMLDocument(QStringLiteral("t"), QStringLiteral("<p>x</p>"), QStringLiteral("light"))
                    .contains(QStringLiteral("<html data-theme=\"light\">")));
    const QString systemExport
        = Renderer::exportHTMLDocument(QStringLiteral("t"), QStringLiteral("<p>x</p>"), QStringLiteral("other"));
    // In the system case the html element carries no data-theme attribute at all; the line break
    // in the expected text proves that the tag ends there.
    EXPECT_TRUE(systemExport.contains(QStringLiteral("<html>\n")));
    EXPECT_TRUE(systemExport.contains(QStringLiteral("<main id=\"preview\"><p>x</p></main>")));
    // A file for a browser: no editor, no messages to a window.
    EXPECT_FALSE(systemExport.contains(QStringLiteral("editor")));
    EXPECT_FALSE(systemExport.contains(QStringLiteral("quillmotMessageHandlers")));
}

TEST(ResultPageTest, MarkdownItIsUsedOnlyInThePinnedVersion)
{
    QTemporaryDir folder;
    const QString other = folder.filePath(QStringLiteral("other.js"));
    const QString pinned = folder.filePath(QStringLiteral("pinned.js"));
    // The two files differ in the version banner and in the assigned number, so the returned text
    // shows which of them was picked.
    writeFile(other, "/*! markdown-it 13.0.1 */ window.markdownit=1;");
    writeFile(pinned, "/*! markdown-it 14.2.0 */ window.markdownit=2;");
    // Candidates are tried past a missing file and past one with another version. With no match in
    // the list the result is empty, as the next check shows.
    EXPECT_EQ(Renderer::loadMarkdownItScript({ folder.filePath(QStringLiteral("missing.js")), other, pinned }),
        QStringLiteral("/*! markdown-it 14.2.0 */ window.markdownit=2;"));
    EXPECT_EQ(Renderer::loadMarkdownItScript({ other }), QString());
}

TEST(LocalImagesTest, InlinesOnlyFilesInsideTheResultFolder)
{
    QTemporaryDir root;
    // The result folder sits one level below the root, so secret.png is a real, readable file just
    // outside it. Its absence from the map is therefore due to its place, not to a failed read.
    const QString outputs = root.filePath(QStringLiteral("outputs"));
    writeFile(outputs + QStringLiteral("/result/photo.JPG"), "jpeg-bytes");
    writeFile(outputs + QStringLiteral("/result/image-1.png"), "png-bytes");
    writeFile(outputs + QStringLiteral("/empty.gif"), "");
    writeFile(root.filePath(QStringLiteral("secret.png")), "secret");
    // The link's own path is inside the folder but its target is not, so the check has to look at
    // the resolved file. The assertion stops the test if the link cannot be made, since a missing
    // file would be left out anyway and prove nothing.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("secret.png")), outputs + QStringLiteral("/link.png")));

    const QString markdown = QStringLiteral(
        "![a](result/photo.JPG) ![again](result/photo.JPG)\n"
        "![b](result/../result/image-1.png)\n"
        "![up](../secret.png) ![abs](%1) ![link](link.png)\n"
        "![remote](HTTPS://example.com/x.png) ![data](data:image/png;base64,AAAA) ![file](file:///etc/hostname)\n"
        "![empty](empty.gif) ![missing](missing.png) ![home](~/x.png)")
                                 .arg(root.filePath(QStringLiteral("secret.png")));
    const Renderer::LocalImageMap map = Renderer::localImageDataURLs(markdown, outputs);

    // Keys are the references exactly as written in the Markdown, not resolved paths, so
    // "result/../result/image-1.png" keeps its detour. The photo is referenced twice but has one
    // entry, and the empty file has none.
    EXPECT_EQ(map.keys(),
        (QStringList { QStringLiteral("result/../result/image-1.png"), QStringLiteral("result/photo.JPG") }));
    EXPECT_EQ(map.value(QStringLiteral("result/photo.JPG")),
        QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(QByteArray("jpeg-bytes").toBase64()));
    EXPECT_TRUE(
        map.value(QStringLiteral("result/../result/image-1.png")).startsWith(QStringLiteral("data:image/png;")));
    // Without a result folder there is nothing to resolve against, so the map stays empty even for
    // references that worked above.
    EXPECT_TRUE(Renderer::localImageDataURLs(markdown, QString()).isEmpty());

    // Extensions are given without the dot and in either case. One that is not recognised, here
    // bmp, falls back to image/png.
    for (const auto &[extension, type] : { std::pair { "JPEG", "image/jpeg" }, { "webp", "image/webp" },
             { "GIF", "image/gif" }, { "tif", "image/tiff" }, { "tiff", "image/tiff" }, { "bmp", "image/png" } })
        EXPECT_EQ(Renderer::mimeType(QString::fromLatin1(extension)), QString::fromLatin1(type)) << extension;
}

TEST(PlainTextTest, DropsMarkdownMarksButKeepsFencedCode)
{
    // The four blank lines before the fence shrink to one. The fence lines vanish together with
    // the language name, while "# not a heading" keeps its mark because it is code.
    EXPECT_EQ(Renderer::markdownToPlainText(
                  QStringLiteral("# Heading\n\n- **bold** and *emphasis*\n\n\n\n\n```swift\n# not a heading\n```")),
        QStringLiteral("Heading\n\nbold and emphasis\n\n# not a heading"));
    // An indented fence counts as well, and the code inside keeps both its stars and its two
    // leading spaces. Links leave their text, images their alternative text, CRLF becomes \n, and
    // the final line break is dropped.
    EXPECT_EQ(Renderer::markdownToPlainText(QStringLiteral(
                  "1. first `code`\n> quoted [link](https://x.org) ![alt](img.png)\r\n__strong__ _em_ ~~gone~~\n  ```\n"
                  "  **kept**\n  ```\n")),
        QStringLiteral("first code\nquoted link alt\nstrong em gone\n  **kept**"));
}
