// MersenneTwister: reference outputs, the standard engine's sequence, reseeding, one state.
#include <gtest/gtest.h>

#include <random>

#include "sample/MersenneTwister.h"

namespace quorvane {
namespace {

TEST(MersenneTwister, ReferenceOutputsAfterSeed5489) {
    MersenneTwister generator;
    generator.seed(5489U);
    EXPECT_EQ(generator.next(), 3499211612U);
    EXPECT_EQ(generator.next(), 581869302U);
    EXPECT_EQ(generator.next(), 3890346734U);
    for (int i = 4; i < 10000; ++i)
        generator.next();
    EXPECT_EQ(generator.next(), 4123659995U);
}

// 2000 outputs cross three regenerations, the first at the 1st output and the next at the
// 625th; any slip in the in-place twist shows against the standard library's engine.
TEST(MersenneTwister, MatchesStandardEngineAcrossRegenerations) {
    for (const std::uint32_t seed : {0U, 1U, 5489U, 0xFFFFFFFFU, 1766370000U}) {
        MersenneTwister generator;
        generator.seed(seed);
        std::mt19937 reference(seed);
        for (int i = 1; i <= 2000; ++i) {
            ASSERT_EQ(generator.next(), reference()) << "seed " << seed << ", output " << i;
        }
    }
}

TEST(MersenneTwister, ReseedingRestartsTheSequence) {
    MersenneTwister generator;
    generator.seed(42U);
    for (int i = 0; i < 700; ++i)
        generator.next();
    generator.seed(42U);
    std::mt19937 reference(42U);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(generator.next(), reference());
}

TEST(MersenneTwister, AllHandlesShareOneStateAndLaterConstructionLeavesItAlone) {
    MersenneTwister first;
    first.seed(7U);
    std::mt19937 reference(7U);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(first.next(), reference());
    MersenneTwister second;  // must not reseed
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(second.next(), reference());
        ASSERT_EQ(first.next(), reference());
    }
}

TEST(MersenneTwister, NextBelowIsThePlainRemainder) {
    MersenneTwister generator;
    std::mt19937 reference(99U);
    generator.seed(99U);
    for (const std::uint32_t bound : {1U, 2U, 3U, 7U, 100U, 624U, 0x80000001U, 0xFFFFFFFFU}) {
        for (int i = 0; i < 50; ++i) {
            const std::uint32_t value = generator.nextBelow(bound);
            ASSERT_EQ(value, reference() % bound);
            ASSERT_LT(value, bound);
        }
    }
}

}  // namespace
}  // namespace quorvane
