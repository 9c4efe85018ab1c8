// WorkerPool: the one pool of worker threads, tasks submitted to it, waited for together.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane {

// Up to `threads` threads, all started with the pool through startThread; the first that
// cannot start ends the starting, and the pool goes on with those it has. A free thread takes
// the oldest task submitted. A pool without a thread runs each task on the calling thread,
// within submit, so that the work is done all the same.
//
// What a task throws (std::bad_alloc included) is kept and thrown by wait, on the thread that
// waits: of the tasks that threw, the one submitted first, so that the failure reported does
// not depend on which thread was faster.
class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads);
    // Lets the tasks submitted run to their end (what they throw is dropped), then joins.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads started; 0 when none could start (or none was asked for).
    unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

    void submit(std::function<void()> task);
    // Waits until every task submitted so far has run, then throws what the first of them to
    // throw threw, if any did (after which the pool takes tasks as before).
    void wait();

  private:
    struct Task {
        std::size_t index;
        std::function<void()> work;
    };

    void work();
    void run(Task& task);

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable finished_;
    std::deque<Task> waiting_;
    std::size_t submitted_ = 0;
    std::size_t unfinished_ = 0;
    std::exception_ptr thrown_;
    std::size_t thrownIndex_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quorvane
