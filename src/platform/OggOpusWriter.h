#pragma once

#include <QString>

#include <memory>

namespace quillmot {

// Encodes PCM to an Ogg/Opus file. Every Ogg page goes to the kernel with write(2) the moment
// the encoder completes it (no user-space buffer), so when the process dies the file still
// decodes up to its last page, at most `maxPageDelayMs` behind the audio handed in.
// Failures throw Error with the reason. Not thread-safe: one thread at a time.
class OggOpusWriter {
public:
    struct Settings {
        int sampleRate = 16000; // of the samples handed in: 8000, 12000, 16000, 24000 or 48000
        int channelCount = 1;
        int bitRate = 32000;
        int complexity = 10; // 0 (fastest) … 10 (best)
        int maxPageDelayMs = 1000; // how long audio may wait in memory before its page is written
        bool wideband = true; // code at most 8 kHz of audio bandwidth: speech needs no more
    };

    OggOpusWriter();
    ~OggOpusWriter(); // closes an unfinished file as it stands
    OggOpusWriter(const OggOpusWriter &) = delete;
    OggOpusWriter &operator=(const OggOpusWriter &) = delete;

    // Creates the file (replacing one that exists) and writes the stream headers at once, so a
    // file exists and names its format before any audio arrives.
    void open(const QString &path, const Settings &settings);
    bool isOpen() const;

    // Interleaved samples, `frames` per channel.
    void write(const qint16 *samples, int frames);
    void write(const float *samples, int frames);

    // Encodes what is still buffered, writes the last page and closes the file.
    void finish();
    // Asks the kernel to put what was written so far on the disk (fdatasync).
    void sync();

    qint64 framesWritten() const;
    const QString &path() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quillmot
