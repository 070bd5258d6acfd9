#include "core/ProcessMemory.h"

#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillmot::ProcessMemory {

namespace {

std::optional<double> residentMiBFrom(const QString &statusPath)
{
    QFile status(statusPath);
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

} // namespace

std::optional<double> residentMiB()
{
    return residentMiBFrom(QStringLiteral("/proc/self/status"));
}

std::optional<double> residentMiB(qint64 pid)
{
    return residentMiBFrom(QStringLiteral("/proc/%1/status").arg(pid));
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quillmot::ProcessMemory
