// Image files given to Ask: which the policy takes, what a loaded one becomes, and how the
// refusals read.
#include "workflows/AskCapture/AskImageFileLoader.h"
#include "workflows/AskCapture/AskImageFilePolicy.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillmot;

namespace {

// Checks the image loader and its policy against files made in a temporary folder. The helpers
// build the input: this one lets Qt write a flat-coloured picture, write() puts bytes under a
// chosen name and paddedPng() stretches a PNG to an exact size. The tests call load() on such a
// path and look at the returned bytes, type and picture, or go through refusal(), which turns a
// thrown error into text that can be compared. The last test needs no files and asks the policy
// alone.
QByteArray encoded(const char *format, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT, because the ASSERT macros return without a value and cannot stand in a function that
    // returns one. A format Qt cannot write is reported here.
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

class AskImageFileTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        // The file closes when this object goes out of scope, so the bytes are written out before
        // the caller loads the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // A PNG that still decodes, padded after its end to exactly `size` bytes.
    QString paddedPng(const QString &name, qint64 size)
    {
        QByteArray bytes = encoded("PNG");
        // `size` must be at least the length of the encoded PNG: a negative count gives an empty
        // array, and the file would stay longer than asked.
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        return write(name, bytes);
    }

    // The refusal's title and advice; empty when the file loads.
    static std::pair<QString, QString> refusal(const QString &path)
    {
        try {
            AskImageFileLoader::load(path);
        } catch (const AskImageFileError &error) {
            // Another kind of exception is not caught here and fails the test by itself.
            return { error.title(), error.advice() };
        }
        // Two empty strings match no expected refusal, so a file that loads by mistake fails the
        // comparison.
        return {};
    }

    // Made anew for each test and deleted with its contents afterwards, so tests may reuse names.
    QTemporaryDir folder;
};

} // namespace

TEST_F(AskImageFileTest, ALoadedFileKeepsItsBytesAndTakesItsTypeFromItsName)
{
    struct Case {
        QString name;
        QByteArray bytes;
        QString mimeType;
        QString extension;
    };
    // The names cover upper case, mixed case and a trailing space: "trailing.Png " must give
    // "png". The extension keeps its own spelling, so "jpeg" is not turned into "jpg" though both
    // share one MIME type. The GIF comes as ready bytes because Qt reads that format but does not
    // write it.
    const Case cases[] = {
        { QStringLiteral("photo.JPG"), encoded("JPEG"), QStringLiteral("image/jpeg"), QStringLiteral("jpg") },
        { QStringLiteral("shot.png"), encoded("PNG"), QStringLiteral("image/png"), QStringLiteral("png") },
        { QStringLiteral("scan.jpeg"), encoded("JPEG"), QStringLiteral("image/jpeg"), QStringLiteral("jpeg") },
        { QStringLiteral("trailing.Png "), encoded("PNG"), QStringLiteral("image/png"), QStringLiteral("png") },
        { QStringLiteral("anim.gif"),
            QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="),
            QStringLiteral("image/gif"), QStringLiteral("gif") },
        // The content decides how it is decoded; the name still names the type sent.
        { QStringLiteral("misnamed.png"), encoded("JPEG"), QStringLiteral("image/png"), QStringLiteral("png") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const AskImageFile file = AskImageFileLoader::load(write(c.name, c.bytes));
        EXPECT_EQ(file.image.data, c.bytes);
        EXPECT_EQ(file.image.mimeType, c.mimeType);
        EXPECT_EQ(file.image.fileExtension, c.extension);
        EXPECT_FALSE(file.picture.isNull());
    }
    // A size other than the helper's default 40 x 30 shows that the picture is neither fixed nor
    // scaled.
    EXPECT_EQ(AskImageFileLoader::load(write(QStringLiteral("a.png"), encoded("PNG", QSize(64, 48)))).picture.size(),
        QSize(64, 48));
}

TEST_F(AskImageFileTest, TheSizeLimitIsTenMebibytesExactly)
{
    // 10 x 1024 x 1024 = 10,485,760 bytes. That size itself still loads; one byte more is refused.
    const AskImageFile atLimit = AskImageFileLoader::load(paddedPng(QStringLiteral("limit.png"), 10'485'760));
    EXPECT_EQ(atLimit.image.data.size(), 10'485'760);
    EXPECT_FALSE(atLimit.picture.isNull());

    // Both figures read 10.5 MB because the text uses decimal units and rounds: 10,485,761 /
    // 1,000,000 is about 10.49.
    EXPECT_EQ(refusal(paddedPng(QStringLiteral("over.png"), 10'485'761)),
        std::pair(QStringLiteral("Image file is too large"),
            QStringLiteral("Choose an image up to 10.5 MB. Selected file is 10.5 MB.")));

    // The check reads the size only: a huge sparse file is refused at once.
    QFile huge(write(QStringLiteral("huge.png"), {}));
    // The cast comes before the shift because 4 << 30 does not fit a 32-bit int. The result,
    // 4,294,967,296 bytes, reads as 4.29 GB.
    ASSERT_TRUE(huge.resize(qint64(4) << 30));
    EXPECT_EQ(
        refusal(huge.fileName()).second, QStringLiteral("Choose an image up to 10.5 MB. Selected file is 4.29 GB."));
}

TEST_F(AskImageFileTest, AFileThatGrewAfterTheCheckIsRefusedWithoutReadingItAll)
{
    const QString path = paddedPng(QStringLiteral("growing.png"), 5000);
    try {
        // The lower limit plays the part of growth: 5000 bytes on disk meet a read that may take
        // 4000.
        AskImageFileLoader::load(path, 4000);
        // Without this line a load that succeeds would skip the catch block and the test would
        // pass.
        FAIL() << "a file longer than the read limit loaded";
    } catch (const AskImageFileError &error) {
        EXPECT_EQ(error.title(), QStringLiteral("Image file is too large"));
        EXPECT_EQ(error.advice(), QStringLiteral("Choose an image up to 4 KB. Selected file is 5 KB."));
    }
    // The same file loads when the limit equals its length, so this limit is inclusive too.
    EXPECT_EQ(AskImageFileLoader::load(path, 5000).image.data.size(), 5000);
}

TEST_F(AskImageFileTest, RefusalsSayWhatWasWrongAndWhatToDo)
{
    const QString notReadable = QStringLiteral("Image file is not readable");
    const QString another = QStringLiteral("Choose another image file.");
    const QString unsupported = QStringLiteral("Unsupported image file");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("album.png")));
    const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading normally waits for a writer, and none comes here: a loader that
    // opened it would hang the test. Mode 0600 lets the owner read it, so permissions are not the
    // reason for the refusal.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Case {
        const char *why;
        QString path;
        QString title;
        QString advice;
    };
    // The files are written while this array is built. The first four have an accepted extension
    // and fail on their content; the BMP and the file named just "png" hold good pictures and fail
    // on their name. Sixty bytes of a PNG keep its signature and header but not the whole picture
    // data.
    const Case cases[] = {
        { "garbage under an image name", write(QStringLiteral("garbage.png"), "this is not a picture at all"),
            notReadable, another },
        { "an empty file", write(QStringLiteral("empty.jpg"), {}), notReadable, another },
        { "a cut-off PNG", write(QStringLiteral("cut.png"), encoded("PNG").left(60)), notReadable, another },
        // No HEIF reader comes with Qt here: refused before anything could be sent.
        { "HEIC without a reader",
            write(
                QStringLiteral("IMG_0001.HEIC"), QByteArray::fromHex("00000018667479706865696300000000") + "mif1heic"),
            notReadable, another },
        { "a type outside the list", write(QStringLiteral("picture.bmp"), encoded("BMP")), unsupported,
            QStringLiteral("Choose an image file: PNG, JPG, WEBP, GIF, TIFF, HEIC.") },
        { "no extension", write(QStringLiteral("png"), encoded("PNG")), unsupported,
            QStringLiteral("Choose an image file: PNG, JPG, WEBP, GIF, TIFF, HEIC.") },
        { "a folder with an image name", folder.filePath(QStringLiteral("album.png")), unsupported,
            QStringLiteral("Choose a regular image file, not a folder or package.") },
        { "a pipe, which could block the read", pipe, unsupported,
            QStringLiteral("Choose a regular image file, not a folder or package.") },
        { "a file that is gone", folder.filePath(QStringLiteral("gone.png")),
            QStringLiteral("The file \u201Cgone.png\u201D could not be found."), another },
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusal(c.path), std::pair(c.title, c.advice)) << c.why;
}

TEST(AskImageFilePolicyTest, TheFileDialogOffersTheAllowedTypesInEitherCase)
{
    const QStringList filters = AskImageFilePolicy::fileDialogNameFilters();
    // ASSERT, because first() must not be called on an empty list.
    ASSERT_EQ(filters.size(), 1);
    // contains() is case-sensitive by default, so each pattern has to appear in exactly this
    // spelling.
    for (const char *pattern : { "*.png", "*.JPG", "*.jpeg", "*.webp", "*.GIF", "*.tif", "*.TIFF", "*.heic" })
        EXPECT_TRUE(filters.first().contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(AskImageFilePolicy::fileDialogMessage(), QStringLiteral("Choose an image file up to 10.5 MB."));
}
