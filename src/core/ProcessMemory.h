#pragma once

#include <QtGlobal>

#include <optional>

namespace quillmot::ProcessMemory {

// This process's resident memory in MiB (VmRSS of /proc/self/status); none where the system does
// not say.
std::optional<double> residentMiB();
// The same of another process of this user, by its id.
std::optional<double> residentMiB(qint64 pid);

} // namespace quillmot::ProcessMemory
