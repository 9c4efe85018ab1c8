// Runs submitted tasks on the pool's threads, or on the caller's where it has none.
#include "os/WorkerPool.h"

#include <optional>

#include "os/Threads.h"

namespace quorvane {

WorkerPool::WorkerPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        std::optional<std::thread> thread = startThread([this] { work(); });
        if (!thread) break;
        threads_.push_back(std::move(*thread));
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    arrived_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    Task submitted{submitted_, std::move(task)};
    ++submitted_;
    ++unfinished_;
    if (threads_.empty()) {
        lock.unlock();
        run(submitted);
        return;
    }
    waiting_.push_back(std::move(submitted));
    lock.unlock();
    arrived_.notify_one();
}

void WorkerPool::wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return unfinished_ == 0; });
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

// Takes tasks until the pool goes and none is left.
void WorkerPool::work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Task task = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        run(task);
    }
}

void WorkerPool::run(Task& task) {
    std::exception_ptr thrown;
    try {
        task.work();
    } catch (...) {
        thrown = std::current_exception();
    }
    // The task's own state goes before it counts as finished: a waiter may then free what
    // that state refers to.
    task.work = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (thrown && (!thrown_ || task.index < thrownIndex_)) {
            thrown_ = std::move(thrown);
            thrownIndex_ = task.index;
        }
        --unfinished_;
    }
    finished_.notify_all();
}

}  // namespace quorvane
