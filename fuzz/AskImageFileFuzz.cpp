// What an image file chosen for Ask may hold: any bytes under a name the policy lets through.

#include "FuzzSupport.h"
#include "workflows/AskCapture/AskImageFileLoader.h"
#include "workflows/AskCapture/AskImageFilePolicy.h"

// Hands the raw input to the loader as a PNG and accepts two outcomes: a file whose bytes, picture
// and type agree, or an AskImageFileError with both message and advice.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QByteArray input = fuzz::bytes(data, size);
    try {
        // The name part is upper-case on purpose of the check below: "PNG" must still come out as
        // "png" and "image/png".
        const AskImageFile file = AskImageFileLoader::fromBytes(input, QStringLiteral("PNG"));
        fuzz::check(file.image.data == input, "the bytes sent are the file's, unchanged");
        fuzz::check(!file.picture.isNull(), "an accepted file has a picture to preview");
        fuzz::check(
            file.image.mimeType == QLatin1String("image/png") && file.image.fileExtension == QLatin1String("png"),
            "the type follows the name");
    } catch (const AskImageFileError &error) {
        fuzz::checkRefusal(error);
        fuzz::check(!error.advice().trimmed().isEmpty(), "a refusal says what to do instead");
    }
    return 0;
}
