#include "platform/OggOpusJoin.h"

#include "core/Error.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <ogg/ogg.h>
#include <opus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

// The identification header: "OpusHead", version, channel count, pre-skip (16 bits, little
// endian), input rate, output gain, mapping family and, for families other than 0, the table.
constexpr int headMinimumSize = 19;
constexpr int headPreSkipOffset = 10;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool startsWith(const ogg_packet &packet, const char *magic)
{
    const auto length = long(std::strlen(magic));
    return packet.bytes >= length && std::memcmp(packet.packet, magic, size_t(length)) == 0;
}

// What decides how packets decode; the pre-skip and the input rate (which only informs) may
// differ between the pieces.
QByteArray decodingLayout(const QByteArray &head)
{
    return head.mid(9, 1) + head.mid(16);
}

// The joined stream, kept in memory (a few hundred kilobytes a minute) and written at the end.
// The last page is held back: its granule position and end-of-stream flag are settled only when
// the last source has been read.
class JoinedStream {
public:
    JoinedStream()
    {
        // A fresh serial number: nothing may mistake the result for one of its sources.
        ogg_stream_init(&m_stream, int(QRandomGenerator::global()->generate() & 0x7fffffff));
    }
    ~JoinedStream() { ogg_stream_clear(&m_stream); }
    JoinedStream(const JoinedStream &) = delete;
    JoinedStream &operator=(const JoinedStream &) = delete;

    // The first source's headers, each on pages of its own as the format requires.
    void writeHeaders(const ogg_packet &head, const ogg_packet &tags)
    {
        m_head = QByteArray(reinterpret_cast<const char *>(head.packet), int(head.bytes));
        addPacket(head.packet, head.bytes, 0);
        flushPages();
        addPacket(tags.packet, tags.bytes, 0);
        flushPages();
    }
    const QByteArray &head() const { return m_head; }

    void addAudio(const ogg_packet &packet, int samples)
    {
        m_samples += samples;
        addPacket(packet.packet, packet.bytes, m_samples);
    }
    qint64 samples() const { return m_samples; }

    // Ends a page where the source ended one, so the last page carries as many samples as the
    // source's did: the end trimming written on it then stays within that page.
    void flushPages()
    {
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0) {
            releaseHeldPage();
            m_held.append(reinterpret_cast<const char *>(page.header), int(page.header_len));
            m_held.append(reinterpret_cast<const char *>(page.body), int(page.body_len));
            m_heldHeaderLength = int(page.header_len);
            m_granuleBeforeHeld = m_heldGranule;
            m_heldGranule = ogg_page_granulepos(&page);
        }
    }

    // Sets the stream's pre-skip and the last page's granule position (its end-of-stream flag
    // too), then writes every page to `path`. Returns the granule position set.
    qint64 writeTo(const QString &path, int preSkip, qint64 finalGranule)
    {
        flushPages();
        if (m_held.isEmpty() || m_bytes.isEmpty())
            throw Error(u"The joined audio for %1 holds no pages."_s.arg(path));
        finalGranule = std::max(finalGranule, m_granuleBeforeHeld); // granule positions never go back
        setGranuleAndEnd(m_held, m_heldHeaderLength, finalGranule);
        releaseHeldPage();
        setPreSkip(preSkip);
        writeFile(path);
        return finalGranule;
    }

private:
    void addPacket(unsigned char *data, long bytes, qint64 granule)
    {
        ogg_packet packet {};
        packet.packet = data;
        packet.bytes = bytes;
        packet.granulepos = granule;
        packet.packetno = m_packets++;
        if (ogg_stream_packetin(&m_stream, &packet) != 0)
            throw Error(u"Could not add an audio packet to the joined stream."_s);
    }

    void releaseHeldPage()
    {
        m_bytes.append(m_held);
        m_held.clear();
    }

    static void setChecksum(QByteArray &bytes, int offset, int headerLength, int bodyLength)
    {
        ogg_page page {};
        page.header = reinterpret_cast<unsigned char *>(bytes.data() + offset);
        page.header_len = headerLength;
        page.body = page.header + headerLength;
        page.body_len = bodyLength;
        ogg_page_checksum_set(&page);
    }

    static void setGranuleAndEnd(QByteArray &page, int headerLength, qint64 granule)
    {
        page[5] = char(page[5] | 0x04);
        for (int i = 0; i < 8; ++i)
            page[6 + i] = char((quint64(granule) >> (8 * i)) & 0xff);
        setChecksum(page, 0, headerLength, int(page.size()) - headerLength);
    }

    // The identification header is alone on the first page.
    void setPreSkip(int preSkip)
    {
        const int headerLength = 27 + quint8(m_bytes[26]);
        const int offset = headerLength + headPreSkipOffset;
        m_bytes[offset] = char(preSkip & 0xff);
        m_bytes[offset + 1] = char((preSkip >> 8) & 0xff);
        m_head[headPreSkipOffset] = m_bytes[offset];
        m_head[headPreSkipOffset + 1] = m_bytes[offset + 1];
        setChecksum(m_bytes, 0, headerLength, int(m_head.size()));
    }

    void writeFile(const QString &path) const
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Error(u"Could not create the audio file %1: %2"_s.arg(path, systemError()));
        const char *data = m_bytes.constData();
        qsizetype left = m_bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                const QString reason = systemError();
                ::close(fd);
                throw Error(u"Could not write the audio file %1: %2"_s.arg(path, reason));
            }
            data += written;
            left -= written;
        }
        // On the disk before anyone renames it into place or uploads it.
        if (::fdatasync(fd) != 0 || ::close(fd) != 0)
            throw Error(u"Could not write the audio file %1: %2"_s.arg(path, systemError()));
    }

    ogg_stream_state m_stream {};
    ogg_int64_t m_packets = 0;
    qint64 m_samples = 0;
    QByteArray m_head;
    QByteArray m_bytes;
    QByteArray m_held;
    int m_heldHeaderLength = 0;
    qint64 m_heldGranule = 0;
    qint64 m_granuleBeforeHeld = 0;
};

// What a source brought to the join, in 48 kHz samples.
struct SourcePiece {
    int preSkip = 0;
    qint64 samples = 0; // of every packet copied
    qint64 endPadding = 0; // samples of the last packets that its final granule position leaves out
    qint64 lastPageSamples = 0;

    qint64 decodedLength() const { return samples - endPadding - preSkip; }
};

class SourceReader {
public:
    SourceReader(const QString &path, JoinedStream &joined, bool first)
        : m_path(path)
        , m_joined(joined)
        , m_first(first)
    {
        ogg_sync_init(&m_sync);
    }
    ~SourceReader()
    {
        ogg_sync_clear(&m_sync);
        if (m_streamStarted)
            ogg_stream_clear(&m_stream);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    SourcePiece read()
    {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw Error(u"Could not open the audio file %1: %2"_s.arg(m_path, systemError()));
        for (;;) {
            ogg_page page;
            const int found = ogg_sync_pageout(&m_sync, &page);
            if (found > 0)
                readPage(page);
            else if (found == 0 && !readMore())
                break; // a page cut short by a crash stays out, as it does when decoding
        }
        if (m_packets < 2)
            fail(u"not an Ogg/Opus file"_s);
        if (m_piece.samples == 0)
            fail(u"it holds no audio"_s);
        // The granule position of the last page counts from the stream's start offset, which the
        // first audio page shows; whatever the packets hold beyond it is padding.
        const qint64 start = std::max<qint64>(0, m_firstAudioGranule - m_firstAudioPageSamples);
        m_piece.endPadding = std::clamp<qint64>(start + m_piece.samples - m_lastGranule, 0, m_piece.lastPageSamples);
        return m_piece;
    }

private:
    [[noreturn]] void fail(const QString &reason) const
    {
        throw Error(u"Could not join the audio file %1: %2"_s.arg(m_path, reason));
    }

    bool readMore()
    {
        constexpr long chunk = 64 * 1024;
        char *buffer = ogg_sync_buffer(&m_sync, chunk);
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, size_t(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw Error(u"Could not read the audio file %1: %2"_s.arg(m_path, systemError()));
            ogg_sync_wrote(&m_sync, long(got));
            return got > 0;
        }
    }

    void readPage(ogg_page &page)
    {
        if (!m_streamStarted) {
            if (!ogg_page_bos(&page))
                fail(u"not an Ogg/Opus file"_s);
            ogg_stream_init(&m_stream, ogg_page_serialno(&page));
            m_streamStarted = true;
        } else if (ogg_page_serialno(&page) != m_stream.serialno) {
            fail(u"it holds more than one audio stream"_s);
        }
        if (ogg_stream_pagein(&m_stream, &page) != 0)
            fail(u"a damaged page"_s);

        qint64 pageSamples = 0;
        ogg_packet packet;
        for (;;) {
            const int result = ogg_stream_packetout(&m_stream, &packet);
            if (result == 0)
                break;
            if (result < 0)
                continue; // pages missing from the file: what follows still joins
            if (m_packets == 0)
                readHead(packet);
            else if (m_packets == 1) {
                if (!startsWith(packet, "OpusTags"))
                    fail(u"a damaged stream header"_s);
                if (m_first)
                    m_joined.writeHeaders(m_headPacket, packet);
            } else {
                const int samples = opus_packet_get_nb_samples(packet.packet, opus_int32(packet.bytes), 48000);
                if (samples <= 0)
                    fail(u"a damaged audio packet"_s);
                m_joined.addAudio(packet, samples);
                pageSamples += samples;
                m_piece.samples += samples;
            }
            ++m_packets;
        }
        if (pageSamples == 0)
            return;
        m_joined.flushPages();
        const qint64 granule = ogg_page_granulepos(&page);
        if (m_firstAudioPageSamples == 0) {
            m_firstAudioGranule = granule;
            m_firstAudioPageSamples = pageSamples;
        }
        m_lastGranule = granule;
        m_piece.lastPageSamples = pageSamples;
    }

    void readHead(const ogg_packet &packet)
    {
        if (!startsWith(packet, "OpusHead") || packet.bytes < headMinimumSize)
            fail(u"not an Ogg/Opus file"_s);
        if ((packet.packet[8] & 0xf0) != 0)
            fail(u"an unknown stream version"_s);
        const QByteArray head(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
        if (m_first) {
            m_headBytes = head;
            m_headPacket = packet;
            m_headPacket.packet = reinterpret_cast<unsigned char *>(m_headBytes.data());
        } else if (decodingLayout(head) != decodingLayout(m_joined.head())) {
            fail(u"its channels or gain differ from the first piece's"_s);
        }
        m_piece.preSkip = int(packet.packet[headPreSkipOffset]) | (int(packet.packet[headPreSkipOffset + 1]) << 8);
    }

    QString m_path;
    JoinedStream &m_joined;
    bool m_first;
    int m_fd = -1;
    ogg_sync_state m_sync {};
    ogg_stream_state m_stream {};
    bool m_streamStarted = false;
    qint64 m_packets = 0;
    QByteArray m_headBytes;
    ogg_packet m_headPacket {};
    qint64 m_firstAudioGranule = 0;
    qint64 m_firstAudioPageSamples = 0;
    qint64 m_lastGranule = 0;
    SourcePiece m_piece;
};

} // namespace

qint64 joinOggOpusFiles(const QStringList &sources, const QString &destination)
{
    if (sources.isEmpty())
        throw Error(u"No audio files to join into %1."_s.arg(destination));
    JoinedStream joined;
    qint64 decodedLength = 0;
    qint64 innerPadding = 0; // pre-skip and end padding of every piece, but the first's pre-skip
    qint64 lastEndPadding = 0;
    int firstPreSkip = 0;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const SourcePiece piece = SourceReader(sources[i], joined, i == 0).read();
        decodedLength += piece.decodedLength();
        if (i == 0)
            firstPreSkip = piece.preSkip;
        else
            innerPadding += lastEndPadding + piece.preSkip;
        lastEndPadding = piece.endPadding;
    }
    // The warm-up and padding left at the seams are made up for at the start.
    const qint64 preSkip = firstPreSkip + innerPadding;
    if (preSkip > std::numeric_limits<quint16>::max())
        throw Error(u"Too many audio pieces to join into %1 (%2)."_s.arg(destination).arg(sources.size()));
    if (decodedLength <= 0)
        throw Error(u"The audio pieces for %1 hold no audio."_s.arg(destination));
    return joined.writeTo(destination, int(preSkip), joined.samples() - lastEndPadding) - preSkip;
}

} // namespace quillmot
