// An output file as an edit of its result rewrites it: the file may be anything the user made of
// it, the edit anything typed.

#include "FuzzSupport.h"
#include "storage/OutputStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    if (size == 0)
        return 0;
    // The first byte says where the file ends and the edit begins.
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const qsizetype split = input.isEmpty() ? 0 : qsizetype(data[0]) % (input.size() + 1);
    const QString content = QString::fromUtf8(input.left(split));
    const QString edit = QString::fromUtf8(input.mid(split));
    const QString written = OutputStore::contentWithText(content, edit);
    fuzz::check(written.endsWith(QLatin1Char('\n')), "the file ends with a line break");
    fuzz::check(written.contains(edit), "the edit is written whole");
    if (content.startsWith(QStringLiteral("> **Quillmot output**"))) {
        const qsizetype end = content.indexOf(QStringLiteral("\n\n"));
        const QString header = end < 0 ? content.trimmed() : content.left(end);
        fuzz::check(written.startsWith(header), "the header is kept");
    }
    return 0;
}
