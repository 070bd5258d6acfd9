#pragma once

#include <QtGlobal>

#include <optional>

namespace quillmot::ProcessMemory {

// This process's resident memory in MiB (VmRSS of /proc/self/status); none where the system does
// not say.
std::optional<double> residentMiB();
// The same of another process of this user, by its id.
std::optional<double> residentMiB(qint64 pid);
// Resident memory by kind, in MiB (/proc/<pid>/status). Pages of mapped files (libraries,
// fonts) are clean and shared: the kernel drops them under pressure and reads them back; the
// anonymous ones are what the process itself holds.
struct Resident {
    double totalMiB = 0;
    double anonymousMiB = 0;
    double filesMiB = 0;
    double sharedMemoryMiB = 0;
};
std::optional<Resident> resident(qint64 pid);
// Hands the memory this process freed back to the system where the allocator would keep it
// (glibc keeps what a worker thread freed in that thread's arena): after a one-off large job.
void releaseFreedMemory();

} // namespace quillmot::ProcessMemory
