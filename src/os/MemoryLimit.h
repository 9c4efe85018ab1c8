// The memory this process may use: physical memory, a cgroup's memory.max, RLIMIT_AS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// The least of the machine's physical memory, the memory.max of the process's cgroup (v2)
// and of the cgroups above it, and the soft RLIMIT_AS; nothing when none of them is known.
std::optional<std::uint64_t> usableMemory();

// The limit in the text of cgroup v2's memory.max ("max", "1073741824"); empty for "max" or
// text that is not a number.
std::optional<std::uint64_t> bytesOfMemoryMax(const std::string& memoryMax);

}  // namespace quorvane
