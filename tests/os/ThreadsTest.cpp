// The one way threads start, and the count of processors the process may use.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "os/Threads.h"
#include "support/PinnedProcessor.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

TEST(Threads, AStartedThreadNeverTakesTheCleanupSignals) {
    bool allBlocked = false;
    std::optional<std::thread> thread = startThread([&] {
        sigset_t mask;
        sigemptyset(&mask);
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        allBlocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                     sigismember(&mask, SIGHUP) == 1;
    });
    ASSERT_TRUE(thread);
    thread->join();
    EXPECT_TRUE(allBlocked);
    // The starting thread's own mask is as it was.
    sigset_t mask;
    sigemptyset(&mask);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
}

TEST(Threads, QuotaTextGivesTheProcessorsItAllows) {
    const struct {
        const char* text;
        std::optional<unsigned> processors;
    } cases[] = {
        {"max 100000", std::nullopt}, {"100000 100000", 1U},     {"150000 100000", 2U},
        {"50000 100000", 1U},         {"800000 100000", 8U},     {"1 100000", 1U},
        {"", std::nullopt},           {"garbage", std::nullopt}, {"100000 0", std::nullopt},
        {"abc 100000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processorsOfQuota(c.text), c.processors) << "cpu.max [" << c.text << "]";
}

// A cgroup gets no more than any cgroup above it allows: of nested quotas, the tightest
// counts, wherever it is; a cgroup without a quota ("max", or no cpu.max) adds none.
TEST(Threads, TheTightestOfNestedQuotasCounts) {
    const struct {
        const char* name;
        const char* top;
        const char* middle;
        const char* own;
        std::optional<unsigned> processors;
        std::optional<unsigned> belowTheTop;  // with the middle cgroup as the root
    } cases[] = {
        {"tightest in the own cgroup", "800000 100000", "400000 100000", "200000 100000", 2U, 2U},
        {"tightest in the middle", "800000 100000", "100000 100000", "400000 100000", 1U, 1U},
        {"tightest at the top", "300000 100000", "800000 100000", "600000 100000", 3U, 6U},
        {"one quota above cgroups without", "max 100000", "500000 100000", nullptr, 5U, 5U},
        {"no quota anywhere", "max 100000", nullptr, "max 100000", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir root;
        const std::string middle = root.file("middle");
        const std::string own = root.file("middle/own");
        std::filesystem::create_directories(own);
        const auto quota = [](const std::string& folder, const char* text) {
            if (text != nullptr) testing::writeFile(folder + "/cpu.max", std::string(text) + "\n");
        };
        quota(root.path().string(), c.top);
        quota(middle, c.middle);
        quota(own, c.own);
        EXPECT_EQ(processorsOfNestedQuotas(own, root.path().string()), c.processors);
        // Nothing above the root is looked at.
        EXPECT_EQ(processorsOfNestedQuotas(own, middle), c.belowTheTop);
    }
}

// Pinned to one processor (taskset -c 0, a container of one CPU), the work gets one thread.
TEST(Threads, APinnedProcessGetsOneThread) {
    unsigned usable = 0;
    unsigned threads = 0;
    int before = 0;
    {
        const testing::PinnedToOneProcessor pinned;
        ASSERT_TRUE(pinned.isPinned());
        usable = usableProcessors();
        threads = threadsFor(8);
        before = pinned.processorsBefore();
    }
    EXPECT_EQ(usable, 1U);
    EXPECT_EQ(threads, 1U);
    EXPECT_GE(threadsFor(8), 1U);
    EXPECT_LE(threadsFor(8), 8U);
    EXPECT_LE(threadsFor(8), static_cast<unsigned>(before));
}

}  // namespace
}  // namespace quorvane
