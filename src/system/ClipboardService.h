#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace quillmot {

// The clipboard as the workflows use it: a snapshot of what the user had on it, to put it back
// after borrowing it, and the writer of image results.
class ClipboardService {
public:
    // The formats worth keeping that the clipboard held, in its order; empty for an empty
    // clipboard. `missing` names what its owner did not hand over in time.
    struct Snapshot {
        QList<PasteboardFormat> formats;
        QStringList missing;
        bool isEmpty() const { return formats.isEmpty(); }
        bool isComplete() const { return missing.isEmpty(); }
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    // How long the owner has to list its formats (one that hangs costs this), and to hand them
    // all over (a large image takes its owner a while to encode).
    static constexpr std::chrono::milliseconds snapshotListTimeout { 150 };
    static constexpr std::chrono::milliseconds snapshotBudget { 1000 };

    explicit ClipboardService(Pasteboard &pasteboard);

    // Starts a snapshot and returns once the owner has been asked for everything worth keeping:
    // from then on the clipboard may be taken over, the owner still answers.
    QCoro::Task<std::unique_ptr<PasteboardReading>> beginSnapshot();
    // The same, for a caller about to take the clipboard over: an owner slow to say what it
    // holds (a busy machine) is asked once more with the whole budget. A reading that still
    // lists nothing (`listedFormats()` false) means the clipboard must be left alone.
    QCoro::Task<std::unique_ptr<PasteboardReading>> beginSnapshotBeforeTakingOver();
    // The snapshot begun by `reading`, once its answers are in or its budget is spent.
    static QCoro::Task<Snapshot> completeSnapshot(std::unique_ptr<PasteboardReading> reading);
    // Both in one.
    QCoro::Task<Snapshot> snapshot();
    // Clears the clipboard and writes the snapshot back whole; an empty snapshot leaves the
    // clipboard cleared and counts as restored.
    bool restore(const Snapshot &snapshot);
    // Replaces the clipboard with one image. Decodable bytes are offered as an image (PNG and the
    // other image types the clipboard converts to) and under their own type; bytes no decoder
    // accepts are offered under their own MIME type only, never mislabelled as PNG.
    bool writeImage(const QByteArray &data, const QString &mimeType);

    Pasteboard &pasteboard() { return m_pasteboard; }

private:
    Pasteboard &m_pasteboard;
};

} // namespace quillmot
