// A recording as the transcription reads it back: any bytes in an audio file of the recovery
// folder, decoded in small pieces into a buffer that must never be overrun.

#include "FuzzSupport.h"
#include "platform/OggOpusReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/fuzzed.ogg");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytes(data, size));
    }
    try {
        OggOpusReader reader(path);
        // The buffer is exactly as large as asked: the sanitizer catches a write past it.
        constexpr int step = 37;
        std::vector<float> buffer(step);
        qint64 decoded = 0;
        for (int calls = 0; calls < 100000; ++calls) {
            const int got = reader.readMono(buffer.data(), step);
            fuzz::check(got >= 0 && got <= step, "a read never returns more frames than asked");
            if (got == 0)
                break;
            decoded += got;
        }
        fuzz::check(decoded >= 0, "the decoded length is not negative");
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
    }
    return 0;
}
