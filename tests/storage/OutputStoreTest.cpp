/*
 * Fixes the exact form of saved outputs: the file name, the header lines, the text, the numbered
 * images, and the cases that must fail. The tests build a record with a fixed UTC time, pass it
 * through the store, and compare the resulting name or content literally. The editing tests first
 * save outputs and then hand the returned paths to rewriteText, so they depend on the layout the
 * saving tests check. The slug, duration and source-name tests use static or free functions and
 * need no folder. One test replaces the static provider of AppRuntimeMetadata and has to reset it
 * before it ends.
 */
#include "storage/OutputStore.h"

#include "core/AppRuntimeMetadata.h"
#include "storage/StorageError.h"
#include "storage/StorageTestSupport.h"
#include "support/FixedBuildMode.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace quillmot {
namespace {

using test::readFile;
using test::utc;

// The fixture does not create the outputs folder; a test that needs it beforehand calls
// outputDirectory() or saves something first.
class OutputStoreTest : public test::TempHomeTest {
protected:
    QString root() const { return home.documents() + QStringLiteral("/quillmot/outputs"); }
    // The time zone is fixed to UTC, so the times in names and headers do not depend on the
    // machine that runs the tests.
    OutputStore store() const { return OutputStore(root(), QTimeZone::utc()); }

    OutputRecord record() const
    {
        // The optional header fields are left alone, so a test gets just the header lines whose
        // fields it sets.
        OutputRecord r;
        r.markdown = QStringLiteral("Result text");
        r.source = OutputSource::selectionTransform;
        r.createdAt = utc("2026-03-05T14:07:09Z");
        return r;
    }
};

// Both strings are UTF-8 and must be read with fromUtf8, since some cases hold accented or
// Japanese text.
struct SlugCase {
    const char *input;
    const char *slug;
};

class OutputSlug : public ::testing::TestWithParam<SlugCase> { };

TEST_P(OutputSlug, FoldsRunsOfOtherCharactersIntoOneHyphen)
{
    EXPECT_EQ(OutputStore::slug(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().slug));
}

// In "Rewrite: Formal/Short!" the colon and the space together give one hyphen, the slash gives
// another, and the final mark gives none because hyphens at the ends are dropped. Letters and
// digits of any script here survive, and input without any of them becomes "output", so a name is
// never left without its middle part.
INSTANTIATE_TEST_SUITE_P(Names, OutputSlug,
    ::testing::Values(SlugCase { "Rewrite: Formal/Short!", "rewrite-formal-short" }, SlugCase { "?!...", "output" },
        SlugCase { "", "output" }, SlugCase { "   \n ", "output" }, SlugCase { "  Fix  grammar \n", "fix-grammar" },
        SlugCase { "Résumé Über", "résumé-über" }, SlugCase { "日本語 メモ", "日本語-メモ" },
        SlugCase { "a_b.c", "a-b-c" }, SlugCase { "Version 2 (beta)", "version-2-beta" }));

TEST(OutputSlugLength, IsCutAt64CharactersEvenWhenThatLeavesAHyphen)
{
    // Before the cut the slug is 63 letters, a hyphen and "bbbb", 68 characters in all. Keeping 64
    // ends it on the hyphen, so trimming at the ends happens before the cut and not again after
    // it.
    EXPECT_EQ(OutputStore::slug(QString(63, u'a') + QStringLiteral(" bbbb")), QString(63, u'a') + u'-');
    EXPECT_EQ(OutputStore::slug(QString(80, u'c')), QString(64, u'c'));
    // An accent stays with its letter: 64 user-perceived characters, not 64 code units.
    const QString accented = QString(70, u'e').replace(u'e', QStringLiteral("e\u0301"));
    // Each letter is an e plus a combining mark, two UTF-16 code units, so 64 kept letters give a
    // size() of 128. Composing them into single characters would give 64 instead.
    EXPECT_EQ(OutputStore::slug(accented).size(), 128);
}

TEST_F(OutputStoreTest, BaseNameCarriesTheTimeTheSlugAndAUniquePart)
{
    // Without a helper name the raw value of the source takes the place of the slug. The last
    // eight hexadecimal digits differ between calls, so they can be matched only by a pattern.
    const QRegularExpression form(QStringLiteral("^2026-03-05_14-07-09_voice-prompt-processing_[0-9a-f]{8}$"));
    EXPECT_TRUE(
        form.match(store().fileBaseName(utc("2026-03-05T14:07:09Z"), std::nullopt, OutputSource::voicePromptProcessing))
            .hasMatch());

    // A present but blank helper name gives "output", not the source.
    EXPECT_TRUE(store()
                    .fileBaseName(utc("2026-03-05T14:07:09Z"), QStringLiteral("  "), OutputSource::ask)
                    .contains(QStringLiteral("_output_")));

    // Names carry the store's own time zone.
    const OutputStore berlinWinter(root(), QTimeZone(3600));
    // The store is one hour ahead of UTC, which turns 23:30 into 00:30 of the following day: the
    // date in the name has to change along with the hour.
    EXPECT_TRUE(berlinWinter.fileBaseName(utc("2026-03-05T23:30:00Z"), QStringLiteral("X"), OutputSource::ask)
                    .startsWith(QStringLiteral("2026-03-06_00-30-00_x_")));
}

TEST_F(OutputStoreTest, FullHeaderAndContentAreWrittenExactly)
{
    OutputRecord r = record();
    // The outer spaces are dropped in the header, but the punctuation stays, unlike in the file
    // name.
    r.helperName = QStringLiteral("  Rewrite: Formal/Short!  ");
    r.model = QStringLiteral(" gpt-4.1 ");
    r.audioDurationSeconds = 125;
    // The line breaks \n, \r\n and \r each come out as one written-out \n, which keeps the
    // question on a single header line. The backslash in the path is doubled, so it can be told
    // from such an escape. The blank ending is trimmed before that and leaves no escape behind.
    r.sourceQuestion = QStringLiteral("  first line\nsecond C:\\path\r\nthird\rfourth \n");
    r.sourceContext = QStringLiteral("context");
    // The text of a plain output is not trimmed. Its own newlines at both ends stay, after the
    // empty line that closes the header and before the one newline added at the end.
    r.markdown = QStringLiteral("\n\nBody keeps its blank lines\n\n");

    EXPECT_EQ(store().fileContent(r),
        QStringLiteral("> **Quillmot output** \u00b7 Text transform\n"
                       "> Created: Mar 5, 2026 at 2:07:09 PM\n"
                       "> Helper: Rewrite: Formal/Short!\n"
                       "> Model: `gpt-4.1`\n"
                       "> Voice Duration: 2m 5s\n"
                       "> Question: first line\\nsecond C:\\\\path\\nthird\\nfourth\n"
                       "> Context: context\n"
                       "\n"
                       "\n\nBody keeps its blank lines\n\n"
                       "\n"));
}

TEST_F(OutputStoreTest, BlankFieldsWriteOnlyTheFirstTwoLines)
{
    // The fields are blank in different ways: spaces, a null string, zero, and spaces around a
    // newline. None of them may leave a header line with an empty value.
    OutputRecord r = record();
    r.helperName = QStringLiteral("   ");
    r.model = QString();
    r.audioDurationSeconds = 0;
    r.sourceQuestion = QStringLiteral(" \n ");
    r.sourceContext = QString();
    // Five past midnight checks the twelve-hour clock: hour 0 is written as 12 AM and the minutes
    // keep their leading zero.
    r.createdAt = utc("2026-12-25T00:05:00Z");
    EXPECT_EQ(store().fileContent(r),
        QStringLiteral("> **Quillmot output** \u00b7 Text transform\n"
                       "> Created: Dec 25, 2026 at 12:05:00 AM\n"
                       "\nResult text\n"));
}

TEST(OutputStoreDuration, RoundsToWholeSecondsWithoutCarryingIntoHours)
{
    // Rounding comes before the split into minutes and seconds: 59.5 becomes 60 and so "1m", not
    // "0m 60s". A seconds part of zero is left out. 3725 is 62 times 60 plus 5 and stays "62m 5s",
    // and negative values count as zero.
    const std::pair<double, const char *> cases[] = {
        { 0, "0s" },
        { 0.4, "0s" },
        { -3, "0s" },
        { 42, "42s" },
        { 59.4, "59s" },
        { 59.5, "1m" },
        { 120, "2m" },
        { 125, "2m 5s" },
        { 3725, "62m 5s" },
        { 7200, "120m" },
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(OutputStore::formattedAudioDuration(seconds), QLatin1String(text)) << seconds;
}

TEST_F(OutputStoreTest, VoiceDurationLineAppearsOnlyForPositiveDurations)
{
    // NaN is in the list because it compares false with every number: a check written as "skip
    // when not above zero" drops it, while "skip when zero or less" would let it through.
    for (const double seconds : { 0.0, -1.0, std::nan("") }) {
        OutputRecord r = record();
        r.audioDurationSeconds = seconds;
        EXPECT_FALSE(store().fileContent(r).contains(QStringLiteral("Voice Duration"))) << seconds;
    }
    OutputRecord r = record();
    r.audioDurationSeconds = 59.5;
    // The newlines around the text make sure that it is a whole header line and not part of
    // another.
    EXPECT_TRUE(store().fileContent(r).contains(QStringLiteral("\n> Voice Duration: 1m\n")));
}

TEST_F(OutputStoreTest, SaveWritesTheMarkdownFileIntoTheOutputsFolder)
{
    OutputRecord r = record();
    r.helperName = QStringLiteral("Rewrite: Formal/Short!");
    const QString path = store().save(r);

    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), root());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^2026-03-05_14-07-09_rewrite-formal-short_[0-9a-f]{8}\\.md$"))
                    .match(info.fileName())
                    .hasMatch())
        << info.fileName().toStdString();
    // The file must hold exactly what fileContent() returns for the same record; the format itself
    // is checked by the tests above.
    EXPECT_EQ(QString::fromUtf8(readFile(path)), store().fileContent(r));

    // Same helper, same second: still two files.
    EXPECT_NE(store().save(r), path);
    // Counting the files as well shows that the second save did not replace the first.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 2);
}

TEST_F(OutputStoreTest, ImageOutputWritesNumberedImagesBesideItsMarkdown)
{
    ImageOutputRecord r;
    r.markdown = QStringLiteral("  Here you go.  \n");
    // The second image has a blank file extension and is still expected as image-2.png. The third
    // keeps its own "jpg" and does not take "jpeg" from its MIME type.
    r.images = { OpenAIImageResult { "PNGDATA", QStringLiteral("image/png"), QStringLiteral("png") },
        OpenAIImageResult { "OTHER", QStringLiteral("image/png"), QStringLiteral(" ") },
        OpenAIImageResult { "JPEG", QStringLiteral("image/jpeg"), QStringLiteral("jpg") } };
    r.source = OutputSource::selectionImageTransform;
    r.helperName = QStringLiteral("Draw");
    r.createdAt = utc("2026-03-05T14:07:09Z");

    const SavedImageOutput saved = store().saveImage(r);
    // The image folder has the name of the Markdown file without ".md". The links in the text are
    // relative to that file, so they stay valid when the file and its folder move together.
    const QString base = QFileInfo(saved.markdownFilePath).completeBaseName();
    EXPECT_TRUE(base.startsWith(QStringLiteral("2026-03-05_14-07-09_draw_")));
    const QString folder = root() + QLatin1Char('/') + base;
    EXPECT_EQ(saved.imageFilePaths,
        (QStringList { folder + "/image-1.png", folder + "/image-2.png", folder + "/image-3.jpg" }));
    EXPECT_EQ(readFile(saved.imageFilePaths.at(0)), "PNGDATA");
    EXPECT_EQ(readFile(saved.imageFilePaths.at(1)), "OTHER");
    EXPECT_EQ(readFile(saved.imageFilePaths.at(2)), "JPEG");

    // Here the text is trimmed, unlike in a plain output, and one empty line separates it from the
    // links and the links from each other.
    EXPECT_EQ(QString::fromUtf8(readFile(saved.markdownFilePath)),
        QStringLiteral("> **Quillmot output** \u00b7 Image transform\n"
                       "> Created: Mar 5, 2026 at 2:07:09 PM\n"
                       "> Helper: Draw\n"
                       "\n"
                       "Here you go.\n"
                       "\n")
            + "![Generated image](" + base + "/image-1.png)\n\n![Generated image](" + base
            + "/image-2.png)\n\n![Generated image](" + base + "/image-3.jpg)\n");
}

TEST_F(OutputStoreTest, ImageOutputWithBlankTextHasNoTextParagraph)
{
    ImageOutputRecord r;
    r.markdown = QStringLiteral(" \n ");
    r.images = { OpenAIImageResult { "X", QStringLiteral("image/png"), QStringLiteral("png") } };
    r.source = OutputSource::capture;
    r.createdAt = utc("2026-03-05T14:07:09Z");
    // imageFileContent() gets the link paths from its caller and writes them as given, so this
    // needs no image on disk. The blank text must not leave an extra empty line between the header
    // and the link.
    EXPECT_EQ(store().imageFileContent(r, { QStringLiteral("b/image-1.png") }),
        QStringLiteral("> **Quillmot output** \u00b7 Capture\n"
                       "> Created: Mar 5, 2026 at 2:07:09 PM\n"
                       "\n"
                       "![Generated image](b/image-1.png)\n"));
}

TEST_F(OutputStoreTest, ImageOutputWithoutImagesIsRefused)
{
    ImageOutputRecord r;
    r.createdAt = utc("2026-03-05T14:07:09Z");
    EXPECT_THROW(store().saveImage(r), StorageError);
    // No Markdown file may remain from the refused save. The listing is also empty when the folder
    // does not exist, so the check holds whether or not it was created.
    EXPECT_TRUE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// An edited result replaces the text of its file; the header and an image output's links stay.
TEST_F(OutputStoreTest, AnEditReplacesTheTextAndKeepsTheHeaderAndTheImageLinks)
{
    OutputRecord text = record();
    text.markdown = QStringLiteral("First paragraph.\n\nSecond paragraph.");
    const QString textFile = store().save(text);
    ImageOutputRecord drawn;
    drawn.markdown = QStringLiteral("Here you go.");
    drawn.images = { OpenAIImageResult { "A", QStringLiteral("image/png"), QStringLiteral("png") },
        OpenAIImageResult { "B", QStringLiteral("image/png"), QStringLiteral("png") } };
    drawn.createdAt = utc("2026-03-05T14:07:09Z");
    const SavedImageOutput image = store().saveImage(drawn);
    const QString base = QFileInfo(image.markdownFilePath).completeBaseName();
    const QString links
        = "![Generated image](" + base + "/image-1.png)\n\n![Generated image](" + base + "/image-2.png)";
    // This file has no output header, so an edit replaces all of its content.
    const QString plain = root() + QStringLiteral("/notes.md");
    test::writeFile(plain, "Written by hand.\n");

    // The header ends at the first empty line, and section() returns everything before it.
    const QString textHeader = store().fileContent(text).section(QStringLiteral("\n\n"), 0, 0);
    // The header of the image output is rebuilt from the same source and time, with the remaining
    // fields absent just as in the saved record.
    const QString imageHeader = store()
                                    .headerLines(drawn.source, drawn.createdAt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt)
                                    .join(QLatin1Char('\n'));
    // The order matters, because several cases edit the same file and each starts from what the
    // one before it wrote. The empty edit of the image output must remove a text that itself
    // contains an empty line, so the text reaches up to the links and not just to the next
    // paragraph break.
    const struct {
        QString path;
        QString edit;
        QString written;
    } cases[] = {
        { textFile, QStringLiteral("One line now."), textHeader + QStringLiteral("\n\nOne line now.\n") },
        { textFile, QString(), textHeader + QStringLiteral("\n\n\n") },
        { image.markdownFilePath, QStringLiteral("New caption\n\nin two paragraphs"),
            imageHeader + QStringLiteral("\n\nNew caption\n\nin two paragraphs\n\n") + links + QLatin1Char('\n') },
        { image.markdownFilePath, QString(), imageHeader + QStringLiteral("\n\n") + links + QLatin1Char('\n') },
        { plain, QStringLiteral("Edited."), QStringLiteral("Edited.\n") },
    };
    for (const auto &edit : cases) {
        SCOPED_TRACE(edit.edit.toStdString());
        store().rewriteText(edit.path, edit.edit);
        EXPECT_EQ(QString::fromUtf8(readFile(edit.path)), edit.written);
    }
}

// The file named in the history is written only when it is one of the outputs folder's.
TEST_F(OutputStoreTest, AnEditOfAFileOutsideTheOutputsFolderOrOfAMissingOneIsRefused)
{
    // Creates the outputs folder, which has to exist before a link can be made in it.
    store().outputDirectory();
    const QString outside = home.file(QStringLiteral("elsewhere/notes.md"));
    test::writeFile(outside, "Keep me.\n");
    const QString link = root() + QStringLiteral("/link.md");
    ASSERT_TRUE(QFile::link(outside, link));
    // The link lies in the outputs folder but leads out of it, and the third path begins with the
    // folder's path but leaves it through "..". Comparing the start of the path text would accept
    // both. The last one is in the folder but does not exist.
    for (const QString &path :
        { outside, link, root() + QStringLiteral("/../elsewhere/notes.md"), root() + QStringLiteral("/gone.md") }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(store().rewriteText(path, QStringLiteral("Overwritten.")), StorageError);
    }
    // Catches a write that went through the link before the error was thrown.
    EXPECT_EQ(readFile(outside), "Keep me.\n");
}

TEST_F(OutputStoreTest, AnOutputsPathThatIsAFileFailsWithAnError)
{
    // A plain file takes the place of the folder, so the folder cannot be created.
    test::writeFile(root(), "not a folder");
    EXPECT_THROW(store().outputDirectory(), StorageError);
    EXPECT_THROW(store().save(record()), StorageError);
}

TEST_F(OutputStoreTest, DefaultFolderIsNamedByTheBuildInDocuments)
{
    const QString documents = AppRuntimeMetadata::documentsDirectory();
    AppRuntimeMetadata::setProvider(std::make_shared<quillmot::test::FixedBuildMode>(QStringLiteral("release")));
    EXPECT_EQ(OutputStore().rootDirectory(), documents + QStringLiteral("/Quillmot/outputs"));
    AppRuntimeMetadata::setProvider(std::make_shared<quillmot::test::FixedBuildMode>(QStringLiteral("dev")));
    EXPECT_EQ(OutputStore::defaultRootDirectory(), documents + QStringLiteral("/QuillmotDev/outputs"));
    // The provider is static and outlives this test, so it is cleared for the tests that follow.
    // The checks above are EXPECT and not ASSERT, so a failed one still lets the test get here.
    AppRuntimeMetadata::setProvider(nullptr);
    // Shows that the default folders compared above lie below the fixture's home and not in the
    // real user's documents.
    EXPECT_TRUE(documents.startsWith(home.path()));
}

TEST(OutputSourceNames, RawValuesAndTitles)
{
    // The raw value is the form that is read back and used in file names; the title is what the
    // first header line shows.
    const std::tuple<OutputSource, const char *, const char *> cases[] = {
        { OutputSource::ask, "ask", "Ask" },
        { OutputSource::capture, "capture", "Capture" },
        { OutputSource::selectionTransform, "selection-transform", "Text transform" },
        { OutputSource::selectionImageTransform, "selection-image-transform", "Image transform" },
        { OutputSource::voicePromptProcessing, "voice-prompt-processing", "Voice prompt" },
        { OutputSource::voiceInstructionProcessing, "voice-instruction-processing", "Voice instruction" },
    };
    for (const auto &[source, raw, title] : cases) {
        EXPECT_EQ(rawValue(source), QLatin1String(raw));
        EXPECT_EQ(headerTitle(source), QLatin1String(title));
        EXPECT_EQ(outputSourceFromRawValue(QString::fromLatin1(raw)), source);
    }
    // The name of the enumerator is not a raw value: only the hyphenated spelling is read.
    EXPECT_FALSE(outputSourceFromRawValue(u"selectionTransform").has_value());
}

} // namespace
} // namespace quillmot
