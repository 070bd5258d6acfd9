// What an Ask or capture run records: its prompt, a capture's input text, image types and the
// artefact paths of its Activity Log entry.
#include "workflows/AskCapture/AskCaptureRules.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::AskCaptureRules;

TEST(AskCaptureRulesTest, PromptJoinsTheTrimmedBaselineAndTheInstructionAsGiven)
{
    struct Case {
        const char *why;
        QString instruction;
        QString baseline;
        QString prompt;
    };
    const Case cases[] = {
        { "baseline trimmed, one blank line", QStringLiteral("do x"), QStringLiteral("  Base \n"),
            QStringLiteral("Base\n\ndo x") },
        { "the instruction is not trimmed", QStringLiteral(" do x\n"), QStringLiteral("Base"),
            QStringLiteral("Base\n\n do x\n") },
        { "a blank baseline leaves the instruction alone", QStringLiteral(" do x "), QStringLiteral(" \n\t"),
            QStringLiteral(" do x ") },
        { "inner line breaks of the baseline stay", QStringLiteral("do x"), QStringLiteral("\nOne.\n\nTwo.\n"),
            QStringLiteral("One.\n\nTwo.\n\ndo x") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(askPrompt(c.instruction, c.baseline), c.prompt) << c.why;
}

TEST(AskCaptureRulesTest, CaptureInputIsTheTrimmedInstructionOrScreenshot)
{
    EXPECT_EQ(captureInputSummary(QStringLiteral("  What is this?\n")), QStringLiteral("What is this?"));
    EXPECT_EQ(captureInputSummary(QStringLiteral(" \n\t ")), QStringLiteral("Screenshot"));
}

TEST(AskCaptureRulesTest, ImageTypes)
{
    struct ExtensionCase {
        QString extension;
        QString normalized;
        QString mimeType;
    };
    const ExtensionCase extensions[] = {
        { QStringLiteral(" JPG "), QStringLiteral("jpg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("jpeg"), QStringLiteral("jpeg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("WebP"), QStringLiteral("webp"), QStringLiteral("image/webp") },
        { QStringLiteral("gif"), QStringLiteral("gif"), QStringLiteral("image/gif") },
        { QStringLiteral("tif"), QStringLiteral("tif"), QStringLiteral("image/tiff") },
        { QStringLiteral("TIFF\n"), QStringLiteral("tiff"), QStringLiteral("image/tiff") },
        { QStringLiteral("heic"), QStringLiteral("heic"), QStringLiteral("image/heic") },
        { QStringLiteral("bmp"), QStringLiteral("bmp"), QStringLiteral("image/png") },
        { QStringLiteral("  "), QStringLiteral("png"), QStringLiteral("image/png") },
    };
    for (const ExtensionCase &c : extensions) {
        EXPECT_EQ(normalizedImageFileExtension(c.extension), c.normalized) << qPrintable(c.extension);
        EXPECT_EQ(mimeTypeForImageFileExtension(c.extension), c.mimeType) << qPrintable(c.extension);
    }
    const std::pair<QString, QString> mimeTypes[] = {
        { QStringLiteral("IMAGE/JPEG"), QStringLiteral("jpg") },
        { QStringLiteral("image/jpg"), QStringLiteral("jpg") },
        { QStringLiteral("image/WEBP"), QStringLiteral("webp") },
        { QStringLiteral("image/gif"), QStringLiteral("png") },
        { QStringLiteral(""), QStringLiteral("png") },
    };
    for (const auto &[mimeType, extension] : mimeTypes)
        EXPECT_EQ(imageFileExtension(mimeType), extension) << qPrintable(mimeType);
}

TEST(AskCaptureRulesTest, ArtifactPathsAreTrimmedAndTheFirstOccurrenceWins)
{
    struct Case {
        const char *why;
        std::optional<QStringList> existing;
        QList<std::optional<QString>> adding;
        std::optional<QStringList> merged;
    };
    const Case cases[] = {
        { "existing ones first, each trimmed once; missing and blank new ones dropped",
            QStringList { QStringLiteral(" /out/a.md "), QStringLiteral("/out/b.png\n"), QStringLiteral("/out/a.md") },
            { QStringLiteral("/out/b.png"), std::nullopt, QStringLiteral("  "), QStringLiteral("/out/c.png"),
                QStringLiteral(" /out/a.md") },
            QStringList { QStringLiteral("/out/a.md"), QStringLiteral("/out/b.png"), QStringLiteral("/out/c.png") } },
        { "nothing at all gives none", std::nullopt, {}, std::nullopt },
        { "only blanks give none", QStringList { QStringLiteral(" ") }, { std::nullopt, QString() }, std::nullopt },
        { "new paths alone", std::nullopt, { QStringLiteral("/out/x.md") },
            QStringList { QStringLiteral("/out/x.md") } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(mergedArtifactPaths(c.existing, c.adding), c.merged) << c.why;

    // The form with plain strings follows the same rule.
    EXPECT_EQ(mergedArtifactPaths(
                  QStringList { QStringLiteral("/a") }, QStringList { QStringLiteral(" /a "), QStringLiteral("/b") }),
        (QStringList { QStringLiteral("/a"), QStringLiteral("/b") }));
}

TEST(AskCaptureRulesTest, ImageArtifactsListTheMarkdownFileFirst)
{
    EXPECT_TRUE(imageArtifactPaths(std::nullopt).isEmpty());
    const SavedImageOutput saved { { QStringLiteral("/out/r/1.png"), QStringLiteral("/out/r/2.jpg") },
        QStringLiteral("/out/r.md") };
    EXPECT_EQ(imageArtifactPaths(saved),
        (QStringList { QStringLiteral("/out/r.md"), QStringLiteral("/out/r/1.png"), QStringLiteral("/out/r/2.jpg") }));
}
