#pragma once

#include <QString>

#include <optional>
#include <vector>

struct OggOpusFile;

namespace quillmot {

// Decodes an Ogg/Opus file (chained streams included) to 48 kHz mono samples.
class OggOpusReader {
public:
    // Decoded audio always comes out at this rate, whatever the rate recorded.
    static constexpr int sampleRate = 48000;

    // Opens and checks the file; throws Error with the reason when it is not readable Ogg/Opus.
    explicit OggOpusReader(const QString &path);
    ~OggOpusReader();
    OggOpusReader(const OggOpusReader &) = delete;
    OggOpusReader &operator=(const OggOpusReader &) = delete;

    // The decoded length in frames at `sampleRate`.
    qint64 totalFrames() const { return m_totalFrames; }

    // Decodes up to `maxFrames` frames into `buffer`, the channels mixed down to one. Returns the
    // frames decoded, 0 at the end; throws Error when the stream is damaged.
    int readMono(float *buffer, int maxFrames);

    // The decoded length in frames, or none when the file does not open as Ogg/Opus. Never throws.
    static std::optional<qint64> frameCount(const QString &path);

private:
    QString m_path;
    OggOpusFile *m_file = nullptr;
    qint64 m_totalFrames = 0;
    std::vector<float> m_interleaved;
    std::vector<float> m_pending; // decoded frames not yet handed out
    size_t m_pendingStart = 0;
};

} // namespace quillmot
