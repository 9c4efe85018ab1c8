// Starts threads with the cleanup signals blocked, and counts the processors the process may use.
#include "os/Threads.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "os/Cgroup.h"
#include "os/TemporaryFile.h"

namespace quorvane {

namespace {

// usableProcessors takes the smaller of two limits: the processors in the affinity mask, and the
// tightest CPU quota of the process's cgroup and those above it. threadsFor then caps that at what
// its caller allows, but never below one. A quota that cannot be read sets no limit. startThread
// stands apart: it starts work with the terminating signals blocked and gives nullopt when the
// system refuses a thread.
unsigned processorsOfAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        // hardware_concurrency may return 0 when the number is unknown, hence the max.
        return std::max(1U, std::thread::hardware_concurrency());
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The tightest quota of the process's cgroup and the cgroups above it.
std::optional<unsigned> processorsOfCgroupQuota() {
    const std::optional<std::string> folder = ownCgroupFolder();
    if (!folder) return std::nullopt;
    return processorsOfNestedQuotas(*folder, kCgroupRoot);
}

}  // namespace

std::optional<std::thread> startThread(std::function<void()> work) {
    const TerminatingSignalBlock block;
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::optional<unsigned> processorsOfQuota(const std::string& cpuMax) {
    std::istringstream fields(cpuMax);
    std::string quota;
    std::uint64_t period = 0;
    if (!(fields >> quota >> period) || quota == "max" || period == 0) return std::nullopt;
    std::uint64_t allowed = 0;
    try {
        allowed = std::stoull(quota);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Rounds up, so part of a processor counts as one: quota 150000 with period 100000 gives
    // 249999 / 100000 = 2. A quota of 0 gives 0, which the clamp raises to 1.
    const std::uint64_t processors = (allowed + period - 1) / period;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(processors, 1, 1U << 16));
}

std::optional<unsigned> processorsOfNestedQuotas(const std::string& folder,
                                                 const std::string& root) {
    const std::optional<std::uint64_t> tightest =
        tightestAlongCgroups(folder, root, "cpu.max", [](const std::string& cpuMax) {
            return std::optional<std::uint64_t>(processorsOfQuota(cpuMax));
        });
    if (!tightest) return std::nullopt;
    return static_cast<unsigned>(*tightest);
}

unsigned usableProcessors() {
    const unsigned affinity = processorsOfAffinity();
    const std::optional<unsigned> quota = processorsOfCgroupQuota();
    return quota ? std::min(affinity, *quota) : affinity;
}

unsigned threadsFor(unsigned most) {
    // std::clamp needs an upper bound no lower than the lower one, so a `most` of 0 counts as 1.
    return std::clamp(usableProcessors(), 1U, std::max(1U, most));
}

}  // namespace quorvane
