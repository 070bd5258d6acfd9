#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

class VoiceAudioMergeError : public Error {
public:
    enum class Kind { exportFailed, noUsableSources, compositionTrackUnavailable, exportSessionUnavailable };

    explicit VoiceAudioMergeError(Kind kind, const std::optional<QString> &detail = std::nullopt);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Joins recorded audio files end to end into one. Blocks its caller until the destination holds
// the result, like a file copy.
class VoiceAudioMergeService {
public:
    // Unusable sources (missing, empty, not audio) are dropped. One usable source is copied (or
    // left alone when it is the destination); the packets of several are joined, in order, into
    // one stream in a hidden temporary file beside the destination, which then replaces the
    // destination in one rename. The result decodes to the sum of the sources' lengths. The
    // destination may be one of the sources. On any failure the destination is as it was and no
    // temporary file is left. Throws VoiceAudioMergeError or Error.
    static void mergeAudioFiles(const QStringList &sources, const QString &destination);

    // ".<destination's name>.merge-tmp" beside the destination.
    static QString temporaryFilePath(const QString &destination);
};

} // namespace quillmot
