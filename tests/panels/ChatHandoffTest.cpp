// The hand-off prompts, their head-and-tail previews and the chat links.
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace quillmot;
namespace Renderer = quillmot::MarkdownResultRenderer;

namespace {

// The expected wording is written out here and not taken from the renderer, so a change to the
// prompt text makes these tests fail.
const QString opening = QStringLiteral("I started this in Quillmot. Continue the conversation from this point.");
const QString closing = QStringLiteral("Continue from here. I will ask follow-up questions next.");

// Each field line must bring its own "> " and the last one no line break, as the blank line added
// here is what ends the header and starts the answer.
QString withHeader(const QString &fields, const QString &answer)
{
    return QStringLiteral("> **Quillmot output** · Ask\n") + fields + QStringLiteral("\n\n") + answer;
}

// Counts units, not characters: a letter with a combining accent repeated 100 times gives 200
// UTF-16 units.
QString repeated(const QString &unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

// The "q" value of a link, decoded.
QString promptOf(const QUrl &url)
{
    // Full decoding turns escapes such as %26 back into "&"; the default decoding may leave some
    // in place, and the comparison with the prompt would fail.
    return QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

} // namespace

TEST(ChatHandoffTest, PromptsTakeWhatTheResultHas)
{
    // Without a header the whole text is the answer. There is no request, so the two prompts built
    // around one return nothing.
    const QString plain = QStringLiteral("Just an answer");
    EXPECT_EQ(Renderer::chatGPTContinuationPrompt(plain),
        opening + QStringLiteral("\n\nQuillmot answer:\nJust an answer\n\n") + closing);
    EXPECT_EQ(Renderer::chatGPTContinuationPrimaryInputPrompt(plain), std::nullopt);
    EXPECT_EQ(Renderer::chatGPTContinuationCompactPrompt(plain, 420), std::nullopt);

    // The doubled backslash puts a literal \n into the header, which keeps the field on one line;
    // the renderer turns it into a real line break.
    const QString requestOnly = withHeader(QStringLiteral("> Question: Fix this\\nplease"), QStringLiteral("Fixed."));
    EXPECT_EQ(Renderer::chatGPTContinuationPrimaryInputPrompt(requestOnly),
        opening + QStringLiteral("\n\nOriginal request:\nFix this\nplease\n\n") + closing);

    const QString both
        = withHeader(QStringLiteral("> Question: Summarise\n> Context: Long text"), QStringLiteral("Summary."));
    EXPECT_EQ(Renderer::chatGPTContinuationPrompt(both),
        opening
            + QStringLiteral("\n\nOriginal request:\nSummarise\n\nContext that was available in Quillmot:\nLong text"
                             "\n\nQuillmot answer:\nSummary.\n\n")
            + closing);
    // With a context present the headings change to Source and Prompt, the source comes first, and
    // the answer is left out.
    EXPECT_EQ(Renderer::chatGPTContinuationPrimaryInputPrompt(both),
        opening + QStringLiteral("\n\nSource:\nLong text\n\nPrompt:\nSummarise\n\n") + closing);
    // Both texts are far below 420 characters, so the previews hold them whole, without a
    // truncation mark.
    EXPECT_EQ(Renderer::chatGPTContinuationCompactPrompt(both, 420),
        QStringLiteral("I started this in Quillmot. The full handoff was too large for a URL, so this is a shortened "
                       "source and prompt context.\n\nSource preview:\nLong text\n\nPrompt preview:\nSummarise\n\n")
            + closing);

    // A request of white space counts as none; an empty answer drops its section.
    const QString blankRequest = withHeader(QStringLiteral("> Question:  \\n  "), QString());
    EXPECT_EQ(Renderer::chatGPTContinuationPrimaryInputPrompt(blankRequest), std::nullopt);
    // With neither request nor answer only the two fixed sentences remain, joined by a single
    // blank line.
    EXPECT_EQ(Renderer::chatGPTContinuationPrompt(blankRequest), opening + QStringLiteral("\n\n") + closing);
}

TEST(ChatHandoffTest, PreviewKeepsHeadAndTail)
{
    const QString hundred
        = repeated(QStringLiteral("a"), 45) + repeated(QStringLiteral("m"), 10) + repeated(QStringLiteral("z"), 45);
    // The limit of 90 is split into 45 from each end, so the ten "m" drop out. The mark comes on
    // top of the limit.
    EXPECT_EQ(Renderer::handoffPreview(hundred, 90),
        repeated(QStringLiteral("a"), 45) + QStringLiteral("\n[truncated]\n") + repeated(QStringLiteral("z"), 45));
    // At least 40 characters stay, whatever the limit.
    const QString fifty
        = repeated(QStringLiteral("h"), 20) + repeated(QStringLiteral("-"), 10) + repeated(QStringLiteral("t"), 20);
    // The limit of 10 is raised to 40, which keeps 20 from each end and drops the ten dashes.
    EXPECT_EQ(Renderer::handoffPreview(fifty, 10),
        repeated(QStringLiteral("h"), 20) + QStringLiteral("\n[truncated]\n") + repeated(QStringLiteral("t"), 20));
    // The text is trimmed before it is measured: 53 characters become 50, which just fits and
    // stays uncut.
    EXPECT_EQ(Renderer::handoffPreview(QStringLiteral("  ") + fifty + QStringLiteral("\n"), 50), fifty);
    // Characters are what the user sees: an accent stays with its letter.
    const QString accented = repeated(QStringLiteral("e\u0301"), 100);
    EXPECT_EQ(Renderer::handoffPreview(accented, 90),
        repeated(QStringLiteral("e\u0301"), 45) + QStringLiteral("\n[truncated]\n")
            + repeated(QStringLiteral("e\u0301"), 45));
}

TEST(ChatHandoffTest, LinkCarriesThePromptUpTo3500Characters)
{
    const QUrl base = Renderer::chatGPTContinuationBaseURL();
    EXPECT_EQ(base.scheme(), QStringLiteral("https"));
    EXPECT_EQ(base.path(), QStringLiteral("/"));
    // A prompt of white space alone gives the bare address, with no query.
    EXPECT_EQ(Renderer::chatGPTContinuationURL(QStringLiteral(" \n\t ")), base);

    // Unescaped, "&" would end the value, "#" would start a fragment, and "+" or "%" could be read
    // as something else. The leading line break must survive too, so the prompt is not trimmed.
    const QString tricky = QStringLiteral("\nfirst line & second = 1+1 #tag ü 100%");
    const std::optional<QUrl> link = Renderer::chatGPTContinuationURL(tricky);
    ASSERT_TRUE(link);
    EXPECT_EQ(promptOf(*link), tricky);

    // An "x" is never escaped and costs one character, so this many fill the link exactly to its
    // maximum. One more gives no link at all, not a shortened one.
    const int room = Renderer::maximumContinuationURLLength - int(base.toEncoded().size()) - 3; // "?q="
    const std::optional<QUrl> exact = Renderer::chatGPTContinuationURL(repeated(QStringLiteral("x"), room));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->toEncoded().size(), Renderer::maximumContinuationURLLength);
    EXPECT_EQ(Renderer::chatGPTContinuationURL(repeated(QStringLiteral("x"), room + 1)), std::nullopt);
}

TEST(ChatHandoffTest, CompactLinkUsesTheFirstLimitThatFits)
{
    // Latin text fits at 420; text that percent-encodes to nine bytes a character needs 160.
    for (const auto &[unit, limit] : { std::pair { QStringLiteral("word "), 420 }, { QStringLiteral("語"), 160 } }) {
        // At 420 characters a single preview of 語 already takes 420 * 9 = 3780 encoded characters,
        // over the 3500 allowed; at 160, two previews take at most 2880.
        const QString markdown = withHeader(QStringLiteral("> Question: ") + repeated(unit, 3000)
                + QStringLiteral("\n> Context: ") + repeated(unit, 3000),
            QStringLiteral("answer"));
        const std::optional<QUrl> link = Renderer::chatGPTContinuationCompactURL(markdown);
        ASSERT_TRUE(link) << limit;
        // Comparing with the prompt for this very limit proves which limit was chosen, not merely
        // that the link fits.
        EXPECT_EQ(promptOf(*link), Renderer::chatGPTContinuationCompactPrompt(markdown, limit)) << limit;
    }
    // No request means no compact prompt at any limit, hence no link.
    EXPECT_EQ(Renderer::chatGPTContinuationCompactURL(QStringLiteral("no header at all")), std::nullopt);
}
