/*
 * Reads a process's resident memory from its status file under /proc and converts it to MiB. The
 * public functions differ only in the process they ask about and in whether they return the total
 * or the whole breakdown. An unreadable file gives no value rather than zero.
 */
#include "core/ProcessMemory.h"

#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillmot::ProcessMemory {

namespace {

std::optional<ProcessMemory::Resident> residentFrom(const QString &statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    Resident resident;
    bool haveTotal = false;
    const std::pair<const char *, double *> fields[] = {
        { "VmRSS:", &resident.totalMiB },
        { "RssAnon:", &resident.anonymousMiB },
        { "RssFile:", &resident.filesMiB },
        { "RssShmem:", &resident.sharedMemoryMiB },
    };
    for (const QByteArray &line : status.readAll().split('\n')) {
        for (const auto &[name, value] : fields) {
            if (!line.startsWith(name))
                continue;
            bool ok = false;
            // "VmRSS:    2048 kB" loses its name and padding, leaving "2048 kB"; the first word
            // gives 2048, stored as 2.0 MiB.
            const double kib = line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').first().toDouble(&ok);
            if (!ok)
                return std::nullopt;
            *value = kib / 1024.0;
            haveTotal = haveTotal || value == &resident.totalMiB;
        }
    }
    // Only the total is required; a missing breakdown line leaves its field as it was initialised.
    return haveTotal ? std::optional(resident) : std::nullopt;
}

std::optional<double> residentMiBFrom(const QString &statusPath)
{
    const std::optional<Resident> resident = residentFrom(statusPath);
    return resident ? std::optional(resident->totalMiB) : std::nullopt;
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

std::optional<Resident> resident(qint64 pid)
{
    return residentFrom(QStringLiteral("/proc/%1/status").arg(pid));
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // glibc may keep freed heap pages for reuse; this asks it to hand them back to the system.
    malloc_trim(0);
#endif
}

} // namespace quillmot::ProcessMemory
