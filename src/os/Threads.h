// The one way the program starts a thread, and how many processors it may keep busy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace quorvane {

// The most threads a load keeps busy, decoding or reading its parts.
inline constexpr unsigned kMaximumLoadThreads = 8;

// Runs `work` on a new thread. The thread never takes SIGINT, SIGTERM or SIGHUP (those walk
// the list of temporary files, see TerminatingSignalBlock), so they always reach the main
// thread. Empty when no thread can be started (a process short of memory or of threads):
// every caller then goes on with fewer threads, doing the work itself when it has none.
std::optional<std::thread> startThread(std::function<void()> work);

// The processors this process may run on: those of its affinity mask, fewer where a cgroup
// CPU quota allows less than that; at least 1.
unsigned usableProcessors();

// How many threads to give work that can keep up to `most` busy: no more than the usable
// processors, at least 1.
unsigned threadsFor(unsigned most);

// The processors a cgroup quota allows, from the text of cgroup v2's cpu.max ("max 100000",
// "150000 100000"): the quota over the period, rounded up; empty where there is no quota.
std::optional<unsigned> processorsOfQuota(const std::string& cpuMax);

// The processors the cgroup in `folder` may use under its own quota and those of the cgroups
// it lies in, up to `root` (each folder's cpu.max): the tightest of them, since a cgroup gets
// no more than any cgroup above it allows; empty where none has a quota.
std::optional<unsigned> processorsOfNestedQuotas(const std::string& folder,
                                                 const std::string& root);

}  // namespace quorvane
