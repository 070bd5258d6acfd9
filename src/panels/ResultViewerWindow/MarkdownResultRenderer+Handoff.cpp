// The prompts and links that carry a result over to the chat service's web page.
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>

namespace quillmot::MarkdownResultRenderer {
namespace {

const QString opening = QStringLiteral("I started this in Quillmot. Continue the conversation from this point.");
const QString compactOpening = QStringLiteral(
    "I started this in Quillmot. The full handoff was too large for a URL, so this is a shortened source and "
    "prompt context.");
const QString closing = QStringLiteral("Continue from here. I will ask follow-up questions next.");
const QString requestLabel = QStringLiteral("Original request:\n");
const QString fullContextLabel = QStringLiteral("Context that was available in Quillmot:\n");
const QString answerLabel = QStringLiteral("Quillmot answer:\n");
const QString sourceLabel = QStringLiteral("Source:\n");
const QString promptLabel = QStringLiteral("Prompt:\n");
const QString sourcePreviewLabel = QStringLiteral("Source preview:\n");
const QString promptPreviewLabel = QStringLiteral("Prompt preview:\n");
// Goes between the head and the tail in handoffPreview, in addition to the characters that the
// limit allows.
const QString cutMarker = QStringLiteral("\n[truncated]\n");

// Characters kept per section, in the order chatGPTContinuationCompactURL tries them. They must
// descend, because the first limit whose link fits is used and the larger previews should get
// their chance first.
constexpr std::array compactSectionLimits = { 420, 260, 160, 90 };

struct HandoffInputs {
    QString request;
    QString context;
    QString answer;
};

// A field that displayParts did not find becomes an empty string here, so the prompt builders can
// treat a missing field and a blank one alike with isEmpty().
HandoffInputs handoffInputs(const QString &markdown)
{
    const DisplayParts parts = displayParts(markdown);
    return HandoffInputs {
        parts.sourceQuestion.value_or(QString()).trimmed(),
        parts.sourceContext.value_or(QString()).trimmed(),
        parts.contentMarkdown.trimmed(),
    };
}

// Offsets of the user-perceived character boundaries, 0 and the end included.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    // Text of n characters gives n + 1 entries, so entry k is the offset just after the first k
    // characters. Empty text gives the 0 alone, which handoffPreview reads as a count of zero.
    QList<qsizetype> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary()) {
        if (position > 0)
            boundaries.append(position);
    }
    return boundaries;
}

} // namespace

QUrl chatGPTContinuationBaseURL()
{
    static const QUrl base(QStringLiteral("https://chatgpt.com/"));
    return base;
}

// A section with no text is left out together with its label. The opening and closing lines stay
// in any case, so even empty Markdown gives a usable prompt.
QString chatGPTContinuationPrompt(const QString &markdown)
{
    const HandoffInputs inputs = handoffInputs(markdown);
    QStringList sections { opening };
    if (!inputs.request.isEmpty())
        sections << requestLabel + inputs.request;
    if (!inputs.context.isEmpty())
        sections << fullContextLabel + inputs.context;
    if (!inputs.answer.isEmpty())
        sections << answerLabel + inputs.answer;
    sections << closing;
    return sections.join(QStringLiteral("\n\n"));
}

// Carries the request and the context but not the answer, and returns nullopt when both are empty,
// since only the fixed lines would be left.
std::optional<QString> chatGPTContinuationPrimaryInputPrompt(const QString &markdown)
{
    const HandoffInputs inputs = handoffInputs(markdown);
    if (inputs.request.isEmpty() && inputs.context.isEmpty())
        return std::nullopt;
    QStringList sections { opening };
    if (!inputs.context.isEmpty())
        sections << sourceLabel + inputs.context;
    // Beside a source the request is labelled as the prompt that goes with it; alone it keeps the
    // label of the full prompt.
    if (!inputs.request.isEmpty())
        sections << (inputs.context.isEmpty() ? requestLabel : promptLabel) + inputs.request;
    sections << closing;
    return sections.join(QStringLiteral("\n\n"));
}

// Counts user-perceived characters instead of UTF-16 units, so a cut does not split an emoji or a
// letter from its accent. For 1000 characters and a limit of 420, head and tail get 210 each: the
// text up to entry 210 and from entry 790 on stays, with the marker between.
QString handoffPreview(const QString &text, int limit)
{
    const QString trimmed = text.trimmed();
    const QList<qsizetype> boundaries = graphemeBoundaries(trimmed);
    const qsizetype count = boundaries.size() - 1;
    if (count <= limit)
        return trimmed;
    const qsizetype kept = std::max(limit, 40);
    const qsizetype headCount = kept / 2;
    const qsizetype tailCount = kept - headCount;
    const qsizetype headEnd = boundaries[headCount];
    const qsizetype tailStart = boundaries[count - tailCount];
    return trimmed.left(headEnd) + cutMarker + trimmed.mid(tailStart);
}

std::optional<QString> chatGPTContinuationCompactPrompt(const QString &markdown, int sectionCharacterLimit)
{
    const HandoffInputs inputs = handoffInputs(markdown);
    if (inputs.request.isEmpty() && inputs.context.isEmpty())
        return std::nullopt;
    QStringList sections { compactOpening };
    if (!inputs.context.isEmpty())
        sections << sourcePreviewLabel + handoffPreview(inputs.context, sectionCharacterLimit);
    if (!inputs.request.isEmpty())
        sections << promptPreviewLabel + handoffPreview(inputs.request, sectionCharacterLimit);
    sections << closing;
    return sections.join(QStringLiteral("\n\n"));
}

std::optional<QUrl> chatGPTContinuationURL(const QString &prompt)
{
    const QUrl base = chatGPTContinuationBaseURL();
    if (prompt.trimmed().isEmpty())
        return base;
    // Every byte outside the unreserved set is percent-encoded, "+" and "&" included, so the
    // service reads back exactly the prompt.
    const QByteArray encoded
        = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment) + "?q=" + QUrl::toPercentEncoding(prompt);
    // The limit applies to the encoded form, where a space takes three bytes and "é" six
    // ("%C3%A9"), so a prompt with far fewer characters can still be refused.
    if (encoded.size() > maximumContinuationURLLength)
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> chatGPTContinuationCompactURL(const QString &markdown)
{
    // Whether a prompt exists depends on the request and context, not on the limit, so a missing
    // one ends the loop at once instead of trying smaller previews.
    for (const int limit : compactSectionLimits) {
        const std::optional<QString> prompt = chatGPTContinuationCompactPrompt(markdown, limit);
        if (!prompt)
            return std::nullopt;
        if (const std::optional<QUrl> url = chatGPTContinuationURL(*prompt))
            return url;
    }
    return std::nullopt;
}

} // namespace quillmot::MarkdownResultRenderer
