// Finds the memory this process may use from the machine, its cgroup and its limits.
#include "os/MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "os/Cgroup.h"

namespace quorvane {

namespace {

std::optional<std::uint64_t> physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::optional<std::uint64_t> addressSpaceLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The tightest memory.max of the process's cgroup (v2) and the cgroups above it.
std::optional<std::uint64_t> cgroupMemoryLimit() {
    const std::optional<std::string> folder = ownCgroupFolder();
    if (!folder) return std::nullopt;
    return tightestAlongCgroups(*folder, kCgroupRoot, "memory.max", bytesOfMemoryMax);
}

void takeLeast(std::optional<std::uint64_t>& least, std::optional<std::uint64_t> limit) {
    if (limit) least = least ? std::min(*least, *limit) : *limit;
}

}  // namespace

std::optional<std::uint64_t> bytesOfMemoryMax(const std::string& memoryMax) {
    std::uint64_t bytes = 0;
    const char* const end = memoryMax.data() + memoryMax.size();
    const auto [stop, error] = std::from_chars(memoryMax.data(), end, bytes);
    if (error != std::errc{} || stop == memoryMax.data() || (stop != end && *stop != '\n')) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint64_t> usableMemory() {
    std::optional<std::uint64_t> least;
    takeLeast(least, physicalMemory());
    takeLeast(least, cgroupMemoryLimit());
    takeLeast(least, addressSpaceLimit());
    return least;
}

}  // namespace quorvane
