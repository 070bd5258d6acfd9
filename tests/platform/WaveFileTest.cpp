/*
 * Builds small WAVE files in memory, writes each one to a temporary folder and checks what
 * readWaveFile makes of it. The helpers nest: le16 and le32 give the number fields, chunk frames a
 * body, fmt makes the format chunk, and riff wraps the chunks into a file. A table pairs each file
 * with the sample bytes expected back, or with none where the file must be refused, and one loop
 * runs them all.
 */
#include "platform/QtSoundPlayer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

using namespace quillmot;

namespace {

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The size field counts the body alone, not the pad byte that brings an odd body to an even
// length: "abc" is stored with size 3 but takes 4 + 4 + 3 + 1 = 12 bytes.
QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    QByteArray out = id + le32(quint32(body.size())) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray fmt(quint16 encoding, quint16 channels, quint32 rate, quint16 bits)
{
    // The product is worked out as an int and then cut to 16 bits, which the wrap case needs:
    // 32769 * 32 / 8 = 131076 becomes 4, the frame size of ordinary mono float.
    const quint16 frame = quint16(channels * bits / 8);
    return chunk("fmt ", le16(encoding) + le16(channels) + le32(rate) + le32(rate * frame) + le16(frame) + le16(bits));
}

QByteArray riff(const QByteArray &chunks)
{
    // The 4 counts the "WAVE" tag, which the size field covers along with the chunks.
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(WaveFileTest, SamplesAndFormatAreReadAndAnythingElseIsRefused)
{
    // As 16-bit samples these are 1, 32767, -32768 and -2. The 8 bytes also make two stereo frames
    // or two 32-bit floats.
    const QByteArray samples = QByteArray::fromHex("0100ff7f0080feff");
    struct Case {
        const char *name;
        QByteArray file;
        std::optional<QByteArray> samples; // none: refused
        QAudioFormat::SampleFormat format = QAudioFormat::Int16;
        int channels = 1;
    };
    // The limits come in pairs, one value just accepted and one just refused: 8 and 9 channels,
    // 8000 and 7999 Hz, 192000 and 192001 Hz. The stereo case has 10 bytes in frames of 4, so the
    // last 2 are dropped.
    const QList<Case> cases = {
        { "16-bit mono PCM", riff(fmt(1, 1, 44100, 16) + chunk("data", samples)), samples },
        { "a chunk of odd length before the samples is skipped with its pad byte",
            riff(fmt(1, 1, 44100, 16) + chunk("LIST", "abc") + chunk("data", samples)), samples },
        { "stereo keeps whole frames only", riff(fmt(1, 2, 48000, 16) + chunk("data", samples + "xy")), samples,
            QAudioFormat::Int16, 2 },
        { "32-bit float", riff(fmt(3, 1, 44100, 32) + chunk("data", samples)), samples, QAudioFormat::Float },
        { "compressed samples", riff(fmt(2, 1, 44100, 4) + chunk("data", samples)), std::nullopt },
        { "samples before their format", riff(chunk("data", samples) + fmt(1, 1, 44100, 16)), std::nullopt },
        { "a data chunk longer than the file", riff(fmt(1, 1, 44100, 16)) + "data" + le32(1000) + samples,
            std::nullopt },
        { "8 channels, the most an output plays", riff(fmt(1, 8, 48000, 16) + chunk("data", samples + samples)),
            samples + samples, QAudioFormat::Int16, 8 },
        { "8 kHz", riff(fmt(1, 1, 8000, 16) + chunk("data", samples)), samples },
        { "192 kHz", riff(fmt(1, 1, 192000, 16) + chunk("data", samples)), samples },
        { "9 channels", riff(fmt(1, 9, 48000, 16) + chunk("data", samples)), std::nullopt },
        { "32,769 channels (the frame size wraps)", riff(fmt(3, 32769, 44100, 32) + chunk("data", samples)),
            std::nullopt },
        { "65,535 channels", riff(fmt(1, 65535, 44100, 8) + chunk("data", samples)), std::nullopt },
        { "no channels", riff(fmt(1, 0, 44100, 16) + chunk("data", samples)), std::nullopt },
        { "7,999 Hz", riff(fmt(1, 1, 7999, 16) + chunk("data", samples)), std::nullopt },
        { "192,001 Hz", riff(fmt(1, 1, 192001, 16) + chunk("data", samples)), std::nullopt },
        { "a rate that is negative as a signed number", riff(fmt(1, 1, 0x80000000u, 16) + chunk("data", samples)),
            std::nullopt },
        { "not a WAVE file", "RIFF" + le32(4) + "AVI ", std::nullopt },
        { "empty", QByteArray(), std::nullopt },
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("sound.wav"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        // Closing flushes the buffered bytes to disk before the reader opens the same path.
        file.close();
        const std::optional<WaveSound> sound = readWaveFile(path);
        // A fatal check, so the dereference of c.samples below is reached only when both sides
        // hold a value.
        ASSERT_EQ(sound.has_value(), c.samples.has_value());
        if (!sound)
            continue;
        EXPECT_EQ(sound->samples, *c.samples);
        EXPECT_EQ(sound->format.sampleFormat(), c.format);
        EXPECT_EQ(sound->format.channelCount(), c.channels);
    }
    EXPECT_FALSE(readWaveFile(folder.filePath(QStringLiteral("missing.wav"))));
}

} // namespace
