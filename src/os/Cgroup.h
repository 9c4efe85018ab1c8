// The cgroup (v2) of the process: where it lies, and the tightest of a limit along its tree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// Where the cgroup (v2) file system is mounted.
inline constexpr const char* kCgroupRoot = "/sys/fs/cgroup";

// The folder of the cgroup (v2) the process is in, from /proc/self/cgroup ("0::/a/b").
std::optional<std::string> ownCgroupFolder();

// The first line of a file, empty when it cannot be read.
std::string firstLineOf(const std::string& path);

// The least of what `limitOf` reads from the first line of `file` in `folder` and in each
// folder above it up to `root`: a cgroup is held to the limits of all the cgroups above it.
// Empty where none of them sets one.
std::optional<std::uint64_t> tightestAlongCgroups(
    const std::string& folder, const std::string& root, const std::string& file,
    const std::function<std::optional<std::uint64_t>(const std::string&)>& limitOf);

}  // namespace quorvane
