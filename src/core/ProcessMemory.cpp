#include "core/ProcessMemory.h"

#include <QFile>

namespace quillmot::ProcessMemory {

std::optional<double> residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        bool ok = false;
        const double kib = line.mid(6).trimmed().split(' ').first().toDouble(&ok);
        return ok ? std::optional(kib / 1024.0) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace quillmot::ProcessMemory
