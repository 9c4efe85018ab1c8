// The worker pool: its tasks, its threads, what it throws, and its fall-back to the caller.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "os/WorkerPool.h"
#include "support/ChildCheck.h"
#include "support/Subprocess.h"

namespace quorvane {
namespace {

// Each task once, on no more threads than the pool has and none of them the caller's.
TEST(WorkerPool, RunsEveryTaskOnceOnItsOwnThreads) {
    for (const unsigned threads : {1U, 3U, 8U}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        ASSERT_EQ(pool.threadCount(), threads);
        std::vector<std::atomic<int>> runs(200);
        std::mutex mutex;
        std::set<std::thread::id> ranOn;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            pool.submit([&, k] {
                ++runs[k];
                const std::lock_guard lock(mutex);
                ranOn.insert(std::this_thread::get_id());
            });
        }
        pool.wait();
        for (std::size_t k = 0; k < runs.size(); ++k)
            EXPECT_EQ(runs[k].load(), 1) << k;
        EXPECT_LE(ranOn.size(), threads);
        EXPECT_FALSE(ranOn.contains(std::this_thread::get_id()));
    }
}

// Tasks that wait for each other need the threads asked for, all at once.
TEST(WorkerPool, StartsEveryThreadAskedFor) {
    constexpr unsigned kThreads = 4;
    WorkerPool pool(kThreads);
    std::atomic<unsigned> arrived = 0;
    for (unsigned t = 0; t < kThreads; ++t) {
        pool.submit([&] {
            ++arrived;
            while (arrived.load() < kThreads)
                std::this_thread::yield();
        });
    }
    pool.wait();
    EXPECT_EQ(arrived.load(), kThreads);
}

// What the first task submitted of those that throw threw, whichever finished first; the
// pool goes on taking tasks after it.
TEST(WorkerPool, WaitThrowsWhatTheFirstFailingTaskThrew) {
    for (const unsigned threads : {0U, 1U, 4U}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        std::atomic<bool> laterThrew = false;
        pool.submit([] {});
        pool.submit([&] {
            while (threads > 1 && !laterThrew.load())
                std::this_thread::yield();
            throw std::bad_alloc();
        });
        pool.submit([&] {
            laterThrew = true;
            throw std::runtime_error("later");
        });
        EXPECT_THROW(pool.wait(), std::bad_alloc);
        int ran = 0;
        pool.submit([&] { ++ran; });
        EXPECT_NO_THROW(pool.wait());
        EXPECT_EQ(ran, 1);
    }
}

// No thread: each task runs within submit, on the caller's thread, and what it throws still
// waits for wait.
TEST(WorkerPool, WithNoThreadTheCallerRunsEachTaskAsItIsSubmitted) {
    WorkerPool pool(0);
    EXPECT_EQ(pool.threadCount(), 0U);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> order;
    pool.submit([&] { order.push_back(1); });
    EXPECT_EQ(order, std::vector<int>{1});
    pool.submit([&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(2);
        throw std::bad_alloc();
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_THROW(pool.wait(), std::bad_alloc);
}

// Where no thread can start (a process limit of one, as an ordinary user where the tests run
// as root), the pool has none and the caller does the work.
TEST(WorkerPool, WhereNoThreadCanStartTheCallerDoesTheWork) {
    EXPECT_TRUE(testing::holdsInChild([] {
        if (::geteuid() == 0 && (::setgid(testing::kUnprivilegedUser) != 0 ||
                                 ::setuid(testing::kUnprivilegedUser) != 0)) {
            return false;
        }
        const rlimit one{1, 1};
        if (::setrlimit(RLIMIT_NPROC, &one) != 0) return false;
        WorkerPool pool(4);
        const std::thread::id caller = std::this_thread::get_id();
        bool onCaller = false;
        pool.submit([&] { onCaller = std::this_thread::get_id() == caller; });
        pool.wait();
        return pool.threadCount() == 0 && onCaller;
    }));
}

// The tasks still waiting when the pool goes are run before it has gone.
TEST(WorkerPool, GoingRunsTheTasksLeft) {
    std::atomic<int> ran = 0;
    {
        WorkerPool pool(2);
        for (int k = 0; k < 50; ++k)
            pool.submit([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace quorvane
