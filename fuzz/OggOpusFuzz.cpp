// An Ogg/Opus recording as found on disk: cut short by a crash, damaged, or not Ogg at all. It is
// decoded (the recovery check, the waveform) and joined with itself (a resumed recording).

#include "FuzzSupport.h"
#include "platform/OggOpusJoin.h"
#include "platform/OggOpusReader.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

QString scratchPath(const char *name)
{
    return QDir::tempPath() + QStringLiteral("/quillmot-fuzz-%1-").arg(::getpid()) + QLatin1String(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QString source = scratchPath("source.ogg");
    const QString joined = scratchPath("joined.ogg");
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytes(data, size));
    }

    const std::optional<qint64> frames = OggOpusReader::frameCount(source);
    try {
        OggOpusReader reader(source);
        float buffer[4096];
        while (const int got = reader.readMono(buffer, 4096))
            fuzz::check(got > 0 && got <= 4096, "a read gives at most what was asked");
        fuzz::check(frames.has_value(), "a file the reader opens has a frame count");
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
    }

    try {
        const qint64 length = joinOggOpusFiles({ source, source }, joined);
        fuzz::check(length >= 0, "a join has a length");
        fuzz::check(OggOpusReader::frameCount(joined) == length, "a joined file decodes to the length the join gave");
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
    }
    QFile::remove(source);
    QFile::remove(joined);
    return 0;
}
