/*
 * Decodes Ogg/Opus through libopusfile and hands it out as mono floats in whatever block size the
 * caller asks for. The constructor opens the file and fixes its total length, so a stream whose
 * length can't be told fails there and not during decoding. Each read is served from a queue of
 * mixed-down frames, and the decoder runs again only when that queue is empty. The static length
 * query opens a handle of its own and shares no state with a reader.
 */
#include "platform/OggOpusReader.h"

#include "core/Error.h"

#include <QFile>

#include <opusfile.h>

#include <algorithm>

namespace quillmot {
namespace {

// Expects libopusfile's negative error codes. A code without a case keeps its number in the text,
// so the message still tells which one it was.
QString describe(int code)
{
    switch (code) {
    case OP_EREAD:
        return QStringLiteral("the file could not be read");
    case OP_EFAULT:
        return QStringLiteral("out of memory");
    case OP_EIMPL:
        return QStringLiteral("the stream uses a feature that is not supported");
    case OP_EINVAL:
        return QStringLiteral("the file cannot be seeked");
    case OP_ENOTFORMAT:
        return QStringLiteral("not an Ogg/Opus file");
    case OP_EBADHEADER:
        return QStringLiteral("a damaged stream header");
    case OP_EVERSION:
        return QStringLiteral("an unknown stream version");
    case OP_EBADLINK:
    case OP_EBADTIMESTAMP:
        return QStringLiteral("the stream's timing is damaged");
    case OP_EBADPACKET:
        return QStringLiteral("a damaged audio packet");
    case OP_ENOSEEK:
        return QStringLiteral("the file cannot be seeked");
    default:
        return QStringLiteral("decoding failed (%1)").arg(code);
    }
}

} // namespace

OggOpusReader::OggOpusReader(const QString &path)
    : m_path(path)
{
    int error = 0;
    m_file = op_open_file(QFile::encodeName(path).constData(), &error);
    if (!m_file)
        throw Error(QStringLiteral("Could not open the audio file %1: %2").arg(path, describe(error)));
    const ogg_int64_t total = op_pcm_total(m_file, -1);
    // A throwing constructor never gets its destructor run, so the handle is freed here. The
    // negative total is itself the error code, OP_EINVAL for a source that can't be seeked.
    if (total < 0) {
        op_free(m_file);
        m_file = nullptr;
        throw Error(QStringLiteral("Could not open the audio file %1: %2").arg(path, describe(int(total))));
    }
    m_totalFrames = total;
}

OggOpusReader::~OggOpusReader()
{
    if (m_file)
        op_free(m_file);
}

int OggOpusReader::readMono(float *buffer, int maxFrames)
{
    if (maxFrames <= 0)
        return 0;
    // A link with fewer channels than the buffer was sized for yields more frames than asked:
    // those wait here for the next call instead of running past the caller's buffer.
    if (m_pendingStart < m_pending.size()) {
        const size_t count = std::min(size_t(maxFrames), m_pending.size() - m_pendingStart);
        std::copy_n(m_pending.begin() + qsizetype(m_pendingStart), count, buffer);
        m_pendingStart += count;
        return int(count);
    }
    // Links of a chained file may differ in channel count: decode interleaved, then mix down.
    static constexpr int maxChannels = 8;
    // Sized for the widest link, as the next link's channel count is unknown before decoding. With
    // maxFrames 960 that is 7680 floats, room for 960 frames of 8 channels or 3840 of stereo.
    m_interleaved.resize(size_t(maxFrames) * maxChannels);
    for (;;) {
        int link = -1;
        const int frames = op_read_float(m_file, m_interleaved.data(), int(m_interleaved.size()), &link);
        if (frames == OP_HOLE)
            continue; // a gap in the data: what follows still decodes
        if (frames < 0)
            throw Error(QStringLiteral("Could not decode the audio file %1: %2").arg(m_path, describe(frames)));
        const OpusHead *head = op_head(m_file, link);
        const int channels = head ? std::clamp(head->channel_count, 1, maxChannels) : 1;
        m_pending.resize(size_t(frames));
        m_pendingStart = 0;
        const float *in = m_interleaved.data();
        for (int i = 0; i < frames; ++i, in += channels) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[c];
            m_pending[size_t(i)] = sum / float(channels);
        }
        // The queue now holds frames, so the nested call takes the copying branch and goes no
        // deeper. If 2500 frames were decoded for a maxFrames of 960, this call returns 960 and
        // the next two return 960 and 580.
        return frames == 0 ? 0 : readMono(buffer, maxFrames);
    }
}

std::optional<qint64> OggOpusReader::frameCount(const QString &path)
{
    int error = 0;
    OggOpusFile *file = op_open_file(QFile::encodeName(path).constData(), &error);
    if (!file)
        return std::nullopt;
    const ogg_int64_t total = op_pcm_total(file, -1);
    op_free(file);
    if (total < 0)
        return std::nullopt;
    return qint64(total);
}

} // namespace quillmot
