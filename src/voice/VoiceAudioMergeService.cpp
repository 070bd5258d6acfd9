#include "voice/VoiceAudioMergeService.h"

#include "platform/OggOpusReader.h"
#include "platform/OggOpusWriter.h"
#include "voice/VoiceContinuousRecordingEngine.h"
#include "voice/VoiceRecoveryAudioValidator.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

QString messageFor(VoiceAudioMergeError::Kind kind, const std::optional<QString> &detail)
{
    switch (kind) {
    case VoiceAudioMergeError::Kind::exportFailed:
        return detail && !detail->isEmpty() ? u"Failed to export merged audio: "_s + *detail
                                            : u"Failed to export merged audio."_s;
    case VoiceAudioMergeError::Kind::noUsableSources:
        return u"No usable audio sources were available to merge."_s;
    case VoiceAudioMergeError::Kind::compositionTrackUnavailable:
        return u"Failed to create an audio composition track."_s;
    case VoiceAudioMergeError::Kind::exportSessionUnavailable:
        return u"Failed to create an audio export session."_s;
    }
    return {};
}

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

void removeIfExists(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        throw Error(u"Could not delete %1: %2"_s.arg(path, file.errorString()));
}

// Replaces `destination` with `temporary` in one step: the destination is never missing.
void moveOver(const QString &temporary, const QString &destination)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0)
        throw Error(u"Could not move the merged audio to %1: %2"_s.arg(
            destination, QString::fromLocal8Bit(std::strerror(errno))));
}

// Decoded audio handed from the decoding thread to the encoding one. Bounded, so a long source
// never sits in memory whole.
class DecodedBlocks {
public:
    // Runs on the decoding thread: false once the consumer gave up.
    bool push(std::vector<float> block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_blocks.size() < capacity || m_abandoned; });
        if (m_abandoned)
            return false;
        m_blocks.push_back(std::move(block));
        m_changed.notify_all();
        return true;
    }

    void finish(std::exception_ptr error)
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_error = std::move(error);
        m_changed.notify_all();
    }

    // The next block; none at the end. Rethrows the decoder's error.
    std::optional<std::vector<float>> pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_blocks.empty() || m_finished; });
        if (!m_blocks.empty()) {
            std::vector<float> block = std::move(m_blocks.front());
            m_blocks.pop_front();
            m_changed.notify_all();
            return block;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return std::nullopt;
    }

    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_changed.notify_all();
    }

private:
    static constexpr size_t capacity = 32;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<float>> m_blocks;
    bool m_finished = false;
    bool m_abandoned = false;
    std::exception_ptr m_error;
};

void decodeAll(const QStringList &sources, DecodedBlocks &blocks)
{
    try {
        for (const QString &source : sources) {
            OggOpusReader reader(source); // a source that no longer opens fails the merge
            if (reader.totalFrames() <= 0)
                continue;
            for (;;) {
                // 120 ms: the longest packet Opus has, so a read never stops half way through one.
                std::vector<float> block(5760);
                const int frames = reader.readMono(block.data(), int(block.size()));
                if (frames == 0)
                    break;
                block.resize(size_t(frames));
                if (!blocks.push(std::move(block)))
                    return;
            }
        }
        blocks.finish(nullptr);
    } catch (...) {
        blocks.finish(std::current_exception());
    }
}

// Decodes every source and encodes them, one after the other, into `temporary`. Decoding runs
// on a thread of its own, beside the encoding, which is the slower half.
void exportMergedAudioFiles(const QStringList &sources, const QString &temporary)
{
    OggOpusWriter::Settings settings;
    settings.sampleRate = OggOpusReader::sampleRate; // decoded audio comes out at 48 kHz
    settings.channelCount = 1;
    settings.bitRate = VoiceContinuousRecordingEngine::outputSettings().bitRate;
    settings.complexity = VoiceAudioMergeService::encoderComplexity;
    OggOpusWriter writer;
    DecodedBlocks blocks;
    std::thread decoder([&] { decodeAll(sources, blocks); });
    try {
        while (auto block = blocks.pop()) {
            try {
                if (!writer.isOpen())
                    writer.open(temporary, settings);
                writer.write(block->data(), int(block->size()));
            } catch (const Error &error) {
                throw VoiceAudioMergeError(VoiceAudioMergeError::Kind::exportFailed, error.message());
            }
        }
    } catch (...) {
        blocks.abandon();
        decoder.join();
        throw;
    }
    decoder.join();
    if (!writer.isOpen())
        throw VoiceAudioMergeError(VoiceAudioMergeError::Kind::noUsableSources);
    try {
        writer.finish();
    } catch (const Error &error) {
        throw VoiceAudioMergeError(VoiceAudioMergeError::Kind::exportFailed, error.message());
    }
}

// Copies through the temporary file, so a failed copy leaves the destination as it was.
void copyOver(const QString &source, const QString &temporary, const QString &destination)
{
    QFile input(source);
    if (!input.copy(temporary))
        throw Error(u"Could not copy %1 to %2: %3"_s.arg(source, temporary, input.errorString()));
    moveOver(temporary, destination);
}

} // namespace

VoiceAudioMergeError::VoiceAudioMergeError(Kind kind, const std::optional<QString> &detail)
    : Error(messageFor(kind, detail))
    , m_kind(kind)
{
}

QString VoiceAudioMergeService::temporaryFilePath(const QString &destination)
{
    const QFileInfo file(destination);
    return file.absolutePath() + u"/."_s + file.fileName() + u".merge-tmp"_s;
}

void VoiceAudioMergeService::mergeAudioFiles(const QStringList &sources, const QString &destination)
{
    QStringList usable;
    for (const QString &source : sources) {
        if (VoiceRecoveryAudioValidator::isUsableAudioFile(source))
            usable.append(source);
    }
    if (usable.isEmpty())
        throw VoiceAudioMergeError(VoiceAudioMergeError::Kind::noUsableSources);
    if (usable.size() == 1 && samePath(usable.first(), destination))
        return;

    const QString temporary = temporaryFilePath(destination);
    removeIfExists(temporary); // left by a run that died half way
    try {
        if (usable.size() == 1)
            copyOver(usable.first(), temporary, destination);
        else {
            exportMergedAudioFiles(usable, temporary);
            moveOver(temporary, destination);
        }
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

} // namespace quillmot
