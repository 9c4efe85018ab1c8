// The draw below a bound of up to 64 bits: how many generator outputs it takes and joins.
#include <gtest/gtest.h>

#include <random>

#include "sample/WideDraw.h"

namespace quorvane {
namespace {

// Below 2^32 a draw is one output modulo the bound; from 2^32 up it joins two outputs, the
// first as the high half. Both must consume exactly the outputs they name.
TEST(WideDraw, TakesOneOutputBelow2To32AndTwoFromThereOn) {
    const WideUnsigned kTwoTo32 = WideUnsigned{1} << 32;
    const WideUnsigned bounds[] = {1,
                                   7,
                                   kTwoTo32 - 1,
                                   kTwoTo32,
                                   kTwoTo32 + 3,
                                   WideUnsigned{3} << 40,
                                   ~std::uint64_t{0},
                                   WideUnsigned{5} << 70};
    MersenneTwister source;
    source.seed(31337U);
    std::mt19937 reference(31337U);
    for (const WideUnsigned bound : bounds) {
        for (int i = 0; i < 20; ++i) {
            WideUnsigned expected;
            if (bound < kTwoTo32) {
                expected = reference() % static_cast<std::uint32_t>(bound);
            } else {
                const std::uint64_t high = reference();
                const std::uint64_t low = reference();
                expected = WideUnsigned{(high << 32) | low} % bound;
            }
            const WideUnsigned drawn = drawBelow(source, bound);
            ASSERT_TRUE(drawn == expected) << "bound " << static_cast<double>(bound);
            ASSERT_TRUE(drawn < bound);
        }
    }
    EXPECT_EQ(source.next(), reference());  // in step: no output consumed on the side
}

}  // namespace
}  // namespace quorvane
