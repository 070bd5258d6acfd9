// A result file as the viewer opens it (ours, or edited by the user): split into its header and
// answer, and built into the texts that go into the page, the exported file and the hand-over.

#include "FuzzSupport.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    namespace renderer = MarkdownResultRenderer;
    const QString markdown = QString::fromUtf8(fuzz::bytes(data, size));

    const renderer::DisplayParts parts = renderer::displayParts(markdown);
    if (parts.metadataMarkdown) {
        (void)renderer::metadataField(QStringLiteral("Question"), *parts.metadataMarkdown);
        (void)renderer::metadataField(QStringLiteral("Context"), *parts.metadataMarkdown);
    }
    (void)renderer::markdownToPlainText(markdown);
    (void)renderer::chatGPTContinuationPrompt(markdown);
    (void)renderer::chatGPTContinuationCompactURL(markdown);
    (void)renderer::handoffPreview(markdown, 200);

    // A text put into the page's script stays one string: it cannot close the script element,
    // and it reads back as the text.
    const QString literal = renderer::jsonString(markdown);
    fuzz::check(!literal.contains(QStringLiteral("</")), "a script string never closes an element");
    const QJsonDocument parsed = QJsonDocument::fromJson((QLatin1Char('[') + literal + QLatin1Char(']')).toUtf8());
    fuzz::check(parsed.isArray() && parsed.array().size() == 1, "a script string is one JSON string");

    const QString script = renderer::showResultScript(markdown, markdown.left(80), QString(), QStringLiteral("dark"));
    fuzz::check(!script.contains(QStringLiteral("</script")), "the result's script never ends its element");
    (void)renderer::exportHTMLDocument(markdown.left(80), markdown, QStringLiteral("light"));
    return 0;
}
