// Closes descriptors on up to a few threads started as needed.
#include "os/BackgroundCloser.h"

#include <unistd.h>

#include <system_error>

#include "os/Threads.h"

namespace quorvane {

// Descriptors pass through one queue, open_, guarded by mutex_: close appends to it, and the
// closer threads take from its front and call ::close unlocked. Under the same lock, idleThreads_
// decides whether close tries to add a thread, and closing_ tells waitUntilIdle of closes still
// under way. On destruction, stopping_ wakes the threads, which leave only once the queue is
// empty.
BackgroundCloser::~BackgroundCloser() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    given_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void BackgroundCloser::close(int descriptor) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (idleThreads_ == 0 && threads_.size() < kMostThreads) {
        // addCloser locks mutex_ itself, and a std::mutex must not be locked twice by one thread.
        lock.unlock();
        const bool started = addCloser();
        lock.lock();
        if (!started && threads_.empty()) {
            lock.unlock();
            ::close(descriptor);
            return;
        }
    }
    open_.push_back(descriptor);
    lock.unlock();
    given_.notify_one();
}

// Only the thread that gives descriptors starts threads.
bool BackgroundCloser::addCloser() {
    std::optional<std::thread> thread = startThread([this] { closeAll(); });
    if (!thread) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::move(*thread));
    return true;
}

void BackgroundCloser::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return open_.empty() && closing_ == 0; });
}

void BackgroundCloser::closeAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idleThreads_;
        given_.wait(lock, [this] { return stopping_ || !open_.empty(); });
        --idleThreads_;
        // The wait ends with an empty queue only when stopping_ is set.
        if (open_.empty()) return;
        const int descriptor = open_.front();
        open_.pop_front();
        // Counted before unlocking, so that waitUntilIdle does not take the empty queue for
        // finished work.
        ++closing_;
        lock.unlock();
        // Linux frees the descriptor even when close fails; there is nothing to retry.
        ::close(descriptor);
        lock.lock();
        --closing_;
        if (open_.empty() && closing_ == 0) idle_.notify_all();
    }
}

}  // namespace quorvane
