#include "io/BackgroundCloser.h"

#include <unistd.h>

#include <system_error>

#include "io/TemporaryFile.h"

namespace quorvane {

BackgroundCloser::BackgroundCloser() {
    // Like every thread beside the list of temporary files, it never takes the signals that
    // walk that list (see TerminatingSignalBlock).
    const TerminatingSignalBlock block;
    try {
        thread_ = std::thread([this] { closeAll(); });
    } catch (const std::system_error&) {
        // Descriptors are then closed where they are given.
    }
}

BackgroundCloser::~BackgroundCloser() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    given_.notify_one();
    thread_.join();
}

void BackgroundCloser::close(int descriptor) {
    if (!thread_.joinable()) {
        ::close(descriptor);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_.push_back(descriptor);
    }
    given_.notify_one();
}

void BackgroundCloser::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return open_.empty() && !closing_; });
}

void BackgroundCloser::closeAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        given_.wait(lock, [this] { return stopping_ || !open_.empty(); });
        if (open_.empty()) return;
        const int descriptor = open_.front();
        open_.pop_front();
        closing_ = true;
        lock.unlock();
        // Linux frees the descriptor even when close fails; there is nothing to retry.
        ::close(descriptor);
        lock.lock();
        closing_ = false;
        if (open_.empty()) idle_.notify_all();
    }
}

}  // namespace quorvane
