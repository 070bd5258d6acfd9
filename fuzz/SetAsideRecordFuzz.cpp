// The record of data files set aside and not told yet, as the next launch reads it, and the
// notice it makes. What is read is only what the app would have written: it reads back the same
// once written again, and each file is one line of the notice.

#include "FuzzSupport.h"
#include "core/SetAsideFiles.h"

#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    // The folders the corpus's records speak of.
    const QStringList dataFolders { QStringLiteral("/c"), QStringLiteral("/home/user/Documents/Quillmot"),
        QStringLiteral("/home/user/.config/Quillmot") };
    QStringList leftOut;
    QList<SetAsideFile> files;
    try {
        files = SetAsideFiles::decodeRecord(fuzz::bytes(data, size), dataFolders, leftOut);
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }
    fuzz::check(files.size() <= SetAsideFiles::maximumRecordedFiles, "no more files are read than a record holds");
    for (const QString &why : std::as_const(leftOut))
        fuzz::check(!why.trimmed().isEmpty(), "an entry left out says why");

    QStringList again;
    const QList<SetAsideFile> reread
        = SetAsideFiles::decodeRecord(SetAsideFiles::encodeRecord(files), dataFolders, again);
    fuzz::check(reread == files && again.isEmpty(), "a record written and read again holds the same files");

    if (!files.isEmpty()) {
        fuzz::check(!SetAsideFiles::title(files).isEmpty(), "the notice has a title");
        fuzz::check(SetAsideFiles::detail(files).count(QLatin1Char('\n')) == files.size() - 1,
            "each file is one line of the notice");
    }
    return 0;
}
