// ParallelLoadWatch: tells a load's observer how far a parallel load has come.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "input/ProgressSource.h"
#include "load/LoadObserver.h"

namespace quorvane {

// The threads of a parallel load read with positional reads and never call the listener, so
// a thread of its own tells the observer how far they have come until the load ends. Where
// no thread can be started the load goes on unwatched.
class ParallelLoadWatch {
  public:
    // `games`, when given, counts the games accepted so far (those a join has taken), or
    // holds kGamesNotCounted.
    ParallelLoadWatch(LoadObserver& observer, const ProgressSource& counter,
                      std::optional<std::uint64_t> inputSize,
                      const std::atomic<std::uint64_t>* games = nullptr);
    ~ParallelLoadWatch();

    ParallelLoadWatch(const ParallelLoadWatch&) = delete;
    ParallelLoadWatch& operator=(const ParallelLoadWatch&) = delete;

  private:
    static constexpr std::chrono::milliseconds kWatchInterval{100};

    void watch(LoadObserver& observer, const ProgressSource& counter,
               std::optional<std::uint64_t> inputSize, const std::atomic<std::uint64_t>* games);

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::optional<std::thread> thread_;
};

}  // namespace quorvane
