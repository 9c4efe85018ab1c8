// Reports the progress of a parallel load from a thread of its own.
#include "load/ParallelLoadWatch.h"

#include <algorithm>

#include "load/GameIndexer.h"
#include "os/Threads.h"

namespace quorvane {

ParallelLoadWatch::ParallelLoadWatch(LoadObserver& observer, const ProgressSource& counter,
                                     std::optional<std::uint64_t> inputSize,
                                     const std::atomic<std::uint64_t>* games)
    : thread_(startThread([this, &observer, &counter, inputSize, games] {
          watch(observer, counter, inputSize, games);
      })) {}

ParallelLoadWatch::~ParallelLoadWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    if (thread_) thread_->join();
}

void ParallelLoadWatch::watch(LoadObserver& observer, const ProgressSource& counter,
                              std::optional<std::uint64_t> inputSize,
                              const std::atomic<std::uint64_t>* games) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
        if (ended_.wait_for(lock, kWatchInterval, [this] { return done_; })) break;
        // Parts read a little past their ends, and some twice: the count can pass the size.
        const std::uint64_t read = counter.bytesRead();
        const std::uint64_t counted = games != nullptr ? games->load() : kGamesNotCounted;
        const std::optional<std::uint64_t> joined =
            counted != kGamesNotCounted ? std::optional<std::uint64_t>(counted) : std::nullopt;
        observer.loading(
            LoadStatus{inputSize ? std::min(read, *inputSize) : read, inputSize, joined});
    }
}

}  // namespace quorvane
