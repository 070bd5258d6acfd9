// A helper's Markdown file, as the loader reads it: UTF-8, then the front matter and the prompt.

#include "FuzzSupport.h"
#include "model/ConfigFileOperations.h"
#include "model/HelperMarkdownParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QString fallbackName = QStringLiteral("fuzzed-helper");
    Helper read;
    try {
        read = HelperMarkdownParser::parse(configfiles::decodeUtf8(fuzz::bytes(data, size)), fallbackName);
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

    // A save followed by a load gives the same helper: nothing the user wrote changes on the way.
    const QByteArray written = HelperMarkdownParser::serialize(read).toUtf8();
    Helper reread;
    try {
        reread = HelperMarkdownParser::parse(configfiles::decodeUtf8(written), fallbackName);
    } catch (const Error &error) {
        std::fprintf(stderr, "The written file was refused: %s\n", error.what());
        fuzz::check(false, "a file we wrote reads back");
    }
    reread.id = read.id; // ids are not written: each load of a file without one makes a new id
    fuzz::check(reread == read, "a helper written and read again is the same helper");
    return 0;
}
