// Runs in a process of its own: it checks what the very first generator handle of a process
// does to the shared state, which no other test may have touched before.
#include <gtest/gtest.h>

#include "sample/MersenneTwister.h"

namespace quorvane {
namespace {

TEST(MersenneTwisterFirstConstruction, SeedsWith5489) {
    MersenneTwister generator;
    EXPECT_EQ(generator.next(), 3499211612U);
    EXPECT_EQ(generator.next(), 581869302U);
    MersenneTwister later;
    EXPECT_EQ(later.next(), 3890346734U);
}

}  // namespace
}  // namespace quorvane
