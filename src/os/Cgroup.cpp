// Finds the process's cgroup and walks the limits of the cgroups above it.
#include "os/Cgroup.h"

#include <algorithm>
#include <fstream>

namespace quorvane {

std::optional<std::string> ownCgroupFolder() {
    std::ifstream file("/proc/self/cgroup");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("0::", 0) == 0) return kCgroupRoot + line.substr(3);
    }
    return std::nullopt;
}

std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::optional<std::uint64_t> tightestAlongCgroups(
    const std::string& folder, const std::string& root, const std::string& file,
    const std::function<std::optional<std::uint64_t>(const std::string&)>& limitOf) {
    std::optional<std::uint64_t> tightest;
    for (std::string at = folder; at.size() >= root.size();) {
        if (const std::optional<std::uint64_t> limit = limitOf(firstLineOf(at + "/" + file))) {
            tightest = tightest ? std::min(*tightest, *limit) : *limit;
        }
        const std::size_t slash = at.find_last_of('/');
        if (slash == std::string::npos || at == root) break;
        at.resize(slash);
    }
    return tightest;
}

}  // namespace quorvane
