/*
 * Encodes PCM into an Ogg/Opus file through libopusenc, which passes finished pages back to
 * callbacks that write them to a descriptor owned here. Opening creates the file and puts the
 * headers in it at once; writes then feed the encoder, and finishing drains what it still buffers.
 * Destroying or reopening the writer without finishing drops that buffered audio but keeps the
 * pages already written. The descriptor, encoder, frame count and last write error live in one
 * heap state, whose address the encoder holds as its callback data.
 */
#include "platform/OggOpusWriter.h"

#include "core/Error.h"

#include <QFile>

#include <opusenc.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillmot {

struct OggOpusWriter::State {
    QString path;
    int fd = -1;
    OggOpusEnc *encoder = nullptr;
    qint64 frames = 0;
    int writeErrno = 0; // the first failed write(2), reported by the call that caused it

    // Called by the encoder for each piece of output; nonzero reports failure. The loop covers
    // short writes: if 3000 of 4096 bytes go out, the next pass sends the other 1096. errno is
    // saved at once because the encoder returns only its own code to the caller.
    static int writePage(void *user, const unsigned char *data, opus_int32 length)
    {
        auto *state = static_cast<State *>(user);
        while (length > 0) {
            const ssize_t written = ::write(state->fd, data, size_t(length));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                state->writeErrno = errno;
                return 1;
            }
            data += written;
            length -= opus_int32(written);
        }
        return 0;
    }

    // Marks the descriptor as gone, so a later close() can't close a number the system may have
    // given to another file.
    static int closeFile(void *user)
    {
        auto *state = static_cast<State *>(user);
        if (state->fd < 0)
            return 0;
        // A finished file is on the disk before anyone renames it into place or uploads it.
        ::fdatasync(state->fd);
        const int result = ::close(state->fd);
        state->fd = -1;
        return result == 0 ? 0 : 1;
    }

    // The system's error says more than the encoder's general write failure, so it wins when there
    // is one.
    QString reason(int code) const
    {
        return writeErrno ? QString::fromLocal8Bit(std::strerror(writeErrno)) : QString::fromUtf8(ope_strerror(code));
    }

    [[noreturn]] void fail(const QString &what, int code) const
    {
        throw Error(QStringLiteral("Could not %1 the audio file %2: %3").arg(what, path, reason(code)));
    }

    // Can be called in any state and more than once. The second branch is for a file that was
    // created but never got an encoder. The path, frame count and write error stay, so messages
    // can still be built afterwards.
    void close()
    {
        if (encoder) {
            // Destroying without draining closes through closeFile; the pages already written stay.
            ope_encoder_destroy(encoder);
            encoder = nullptr;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

OggOpusWriter::OggOpusWriter()
    : m_state(std::make_unique<State>())
{
}

OggOpusWriter::~OggOpusWriter()
{
    m_state->close();
}

void OggOpusWriter::open(const QString &path, const Settings &settings)
{
    m_state->close();
    m_state->path = path;
    m_state->frames = 0;
    m_state->writeErrno = 0;
    m_state->fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_state->fd < 0)
        throw Error(QStringLiteral("Could not create the audio file %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    // The encoder is given the state's address, not the writer's, and calls back with it until it
    // is destroyed.
    const OpusEncCallbacks callbacks { &State::writePage, &State::closeFile };
    OggOpusComments *comments = ope_comments_create();
    int error = OPE_OK;
    m_state->encoder = comments ? ope_encoder_create_callbacks(
                           &callbacks, m_state.get(), comments, settings.sampleRate, settings.channelCount, 0, &error)
                                : nullptr;
    if (comments)
        ope_comments_destroy(comments);
    // When the comments could not be allocated, no encoder was tried and error is still OPE_OK, so
    // an allocation failure is reported instead.
    if (!m_state->encoder) {
        m_state->close();
        m_state->fail(QStringLiteral("create"), error == OPE_OK ? OPE_ALLOC_FAIL : error);
    }
    OggOpusEnc *encoder = m_state->encoder;
    ope_encoder_ctl(encoder, OPUS_SET_BITRATE(settings.bitRate));
    ope_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(settings.complexity));
    ope_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    if (settings.wideband)
        ope_encoder_ctl(encoder, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
    // Encode each frame as soon as it is complete (the default holds two seconds back), and
    // let a page wait at most this long before it is written.
    ope_encoder_ctl(encoder, OPE_SET_DECISION_DELAY(0));
    // The delay is counted in 48 kHz samples whatever the input rate, 48 to a millisecond: 500 ms
    // becomes 24000.
    ope_encoder_ctl(encoder, OPE_SET_MUXING_DELAY(settings.maxPageDelayMs * 48));
    // Writes the header pages now, so a full disk shows up here and not at some later write, and a
    // recording that ends without audio still has its headers.
    error = ope_encoder_flush_header(encoder);
    if (error != OPE_OK) {
        const QString reason = m_state->reason(error);
        m_state->close();
        throw Error(QStringLiteral("Could not write the audio file %1: %2").arg(path, reason));
    }
}

bool OggOpusWriter::isOpen() const
{
    return m_state->encoder != nullptr;
}

void OggOpusWriter::write(const qint16 *samples, int frames)
{
    // Also reached after finish(), which leaves no encoder behind.
    if (!m_state->encoder)
        throw Error(QStringLiteral("The audio file %1 is not open for writing.").arg(m_state->path));
    const int error = ope_encoder_write(m_state->encoder, samples, frames);
    if (error != OPE_OK)
        m_state->fail(QStringLiteral("write"), error);
    // Counted only once the encoder has accepted the samples; a frame is one sample per channel,
    // so stereo doesn't double it.
    m_state->frames += frames;
}

void OggOpusWriter::write(const float *samples, int frames)
{
    if (!m_state->encoder)
        throw Error(QStringLiteral("The audio file %1 is not open for writing.").arg(m_state->path));
    const int error = ope_encoder_write_float(m_state->encoder, samples, frames);
    if (error != OPE_OK)
        m_state->fail(QStringLiteral("write"), error);
    m_state->frames += frames;
}

void OggOpusWriter::finish()
{
    if (!m_state->encoder)
        return;
    if (m_state->frames == 0) {
        // Draining an empty stream makes the encoder invent a frame of audio; a file that
        // recorded nothing keeps its headers only.
        m_state->close();
        return;
    }
    const int error = ope_encoder_drain(m_state->encoder);
    ope_encoder_destroy(m_state->encoder); // closes the file
    m_state->encoder = nullptr;
    // The encoder is already gone by now, so the writer is closed even when this throws, and
    // calling finish() again does nothing.
    if (error != OPE_OK)
        m_state->fail(QStringLiteral("finish"), error);
}

// Covers only pages already handed to writePage; audio still inside the encoder is not on the disk
// after this.
void OggOpusWriter::sync()
{
    if (m_state->fd >= 0)
        ::fdatasync(m_state->fd);
}

qint64 OggOpusWriter::framesWritten() const
{
    return m_state->frames;
}

const QString &OggOpusWriter::path() const
{
    return m_state->path;
}

} // namespace quillmot
