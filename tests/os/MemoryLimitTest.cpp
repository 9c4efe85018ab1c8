// The memory the process may use: the text of memory.max, and the least of the limits.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "os/MemoryLimit.h"
#include "support/ChildCheck.h"
#include "support/Subprocess.h"

namespace quorvane {
namespace {

TEST(MemoryLimit, MemoryMaxTextGivesItsBytes) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"max", std::nullopt}, {"1073741824", 1073741824}, {"1073741824\n", 1073741824},
        {"", std::nullopt},    {"12x", std::nullopt},      {"-5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOfMemoryMax(c.text), c.bytes) << c.text;
}

// The soft RLIMIT_AS counts when it is the tightest limit: set, in a child, to half of what
// the process may use without it. Not under AddressSanitizer, whose shadow memory already takes
// far more address space than any such limit.
TEST(MemoryLimit, TheAddressSpaceLimitCounts) {
    if (testing::builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer";
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    const std::optional<std::uint64_t> unlimited = usableMemory();
    ASSERT_TRUE(unlimited.has_value());
    const std::uint64_t half = *unlimited / 2;
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < half) GTEST_SKIP();
    EXPECT_TRUE(testing::holdsInChild([half, before] {
        const rlimit small{half, before.rlim_max};
        if (::setrlimit(RLIMIT_AS, &small) != 0) return false;
        return usableMemory() == std::optional<std::uint64_t>(half);
    }));
}

}  // namespace
}  // namespace quorvane
