#pragma once

#include <QString>
#include <QStringList>

namespace quillmot {

// Joins Ogg/Opus files end to end into one new Ogg/Opus stream by copying their Opus packets.
// Nothing is decoded or encoded again: the audio loses nothing, and a join takes about as long
// as reading the files.
//
// The result decodes to exactly the sum of the sources' decoded lengths. A fresh stream has no
// place for the pre-skip and end padding of the pieces after the first, so those few
// milliseconds of codec warm-up stay at each seam and the same amount is skipped at the very
// start instead (through the stream's pre-skip). For speech that is below notice.
//
// Every source must hold one Opus stream (not chained) with the same channel layout and output
// gain as the first, as the recordings of this application do. A source cut short by a crash
// (no last page) is joined up to its last whole page.
//
// `destination` is created or replaced, and is on the disk when this returns. Returns the
// decoded length of the result in frames at 48 kHz. Throws Error with the reason; the
// destination may then hold part of the result.
qint64 joinOggOpusFiles(const QStringList &sources, const QString &destination);

} // namespace quillmot
