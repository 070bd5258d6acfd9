// A sound file (RIFF/WAVE) as the sound player reads it: ours, or one the user put in its place.

#include "FuzzSupport.h"
#include "platform/QtSoundPlayer.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QString path = QDir::tempPath() + QStringLiteral("/quillmot-fuzz-%1.wav").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytes(data, size));
    }
    const std::optional<WaveSound> sound = readWaveFile(path);
    if (sound) {
        fuzz::check(sound->format.isValid(), "a sound read has a valid format");
        fuzz::check(sound->samples.size() <= qsizetype(size), "the samples come from the file");
        const int frameBytes = sound->format.bytesPerFrame();
        fuzz::check(frameBytes > 0 && sound->samples.size() % frameBytes == 0, "the samples are whole frames");
    }
    QFile::remove(path);
    return 0;
}
