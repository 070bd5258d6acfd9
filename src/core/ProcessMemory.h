#pragma once

#include <optional>

namespace quillmot::ProcessMemory {

// This process's resident memory in MiB (VmRSS of /proc/self/status); none where the system does
// not say.
std::optional<double> residentMiB();

} // namespace quillmot::ProcessMemory
