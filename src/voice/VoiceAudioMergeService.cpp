#include "voice/VoiceAudioMergeService.h"

#include "platform/OggOpusJoin.h"
#include "voice/VoiceRecoveryAudioValidator.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

void removeLeftover(const QString &path)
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

// Joins the sources' packets rather than decoding and encoding them again: no loss of quality
// and no encoder to wait for, so even two five-minute pieces join in a moment on the caller's
// thread.
void exportMergedAudioFiles(const QStringList &sources, const QString &temporary)
{
    try {
        joinOggOpusFiles(sources, temporary);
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
    removeLeftover(temporary); // left by a run that died half way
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
