#pragma once

#include <QString>

namespace quillmot {

// A byte count as a user reads a file's size: decimal units (1 KB = 1000 bytes), whole
// kilobytes, one decimal for megabytes and two above, no trailing zeros, the C locale. "Zero KB",
// "1 byte", "640 bytes", "12 KB", "10.5 MB", "1.23 GB".
QString fileByteCountText(qint64 bytes);

} // namespace quillmot
