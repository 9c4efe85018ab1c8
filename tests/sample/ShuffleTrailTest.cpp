// The shuffle followed backwards from kept states against the shuffle itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sample/Shuffle.h"
#include "sample/ShuffleTrail.h"
#include "sample/WideDraw.h"

namespace quorvane {
namespace {

// The shuffle of shuffleGroup with every draw joined from two outputs, as drawBelow draws for
// groups of 2^32 games and more: the two-output draws followed on groups that fit a test.
std::vector<std::uint64_t> shuffledWithJoinedDraws(std::uint64_t size, MersenneTwister& random) {
    std::vector<std::uint64_t> ranks(size);
    for (std::uint64_t i = 0; i < size; ++i)
        ranks[i] = i;
    for (std::uint64_t i = 0; i < size; ++i) {
        const std::uint64_t high = random.next();
        const std::uint64_t low = random.next();
        const auto j = static_cast<std::uint64_t>(joinedRemainder(high, low, size));
        if (j != i) std::swap(ranks[i], ranks[j]);
    }
    return ranks;
}

// Each game's rank, in the order shuffleGroup leaves a group of `size` games.
std::vector<std::uint64_t> shuffledRanks(std::uint64_t size, MersenneTwister& random) {
    GameList<GameSpan> group;
    for (std::uint64_t rank = 0; rank < size; ++rank)
        group.push_back(GameSpan{rank, rank + 1});
    shuffleGroup(group, random);
    std::vector<std::uint64_t> ranks;
    for (const GameSpan& game : group)
        ranks.push_back(game.begin);
    return ranks;
}

struct TrailCase {
    std::string name;
    std::uint64_t size;
    std::uint64_t places;
    ReplayShape shape;
    unsigned outputs;
};

// Sizes 0, 1 and 2, small groups, groups just below, at and above the kept-state interval
// and the leaf, several levels of replay, all places and few, and two-output draws.
const TrailCase kTrailCases[] = {
    {"Empty", 0, 0, {}, 1},
    {"OneGame", 1, 1, {}, 1},
    {"TwoGames", 2, 2, {}, 1},
    {"TwoGamesFirstPlace", 2, 1, {}, 1},
    {"SmallAllPlaces", 37, 37, {}, 1},
    {"SmallFewPlaces", 37, 3, {}, 1},
    {"JustBelowInterval", 15, 15, {4, 4}, 1},
    {"AtInterval", 16, 16, {4, 4}, 1},
    {"JustAboveInterval", 17, 17, {4, 4}, 1},
    {"ThreeLevels", 1000, 40, {3, 5}, 1},
    {"LeafOfOne", 200, 200, {2, 1}, 1},
    {"DefaultShapeLarge", 200'000, 1000, {}, 1},
    {"JoinedDrawsSmall", 9, 9, {}, 2},
    {"JoinedDrawsLevels", 500, 60, {3, 7}, 2},
    {"JoinedDrawsIntervals", 17, 17, {4, 4}, 2},
};

class ShuffleTrailTest : public ::testing::TestWithParam<TrailCase> {};

TEST_P(ShuffleTrailTest, GivesTheRanksTheShuffleLeavesAndEndsWhereItEnds) {
    const TrailCase& c = GetParam();
    MersenneTwister random;
    random.seed(20270104U);
    const std::vector<std::uint64_t> shuffled =
        c.outputs == 1 ? shuffledRanks(c.size, random) : shuffledWithJoinedDraws(c.size, random);
    const MersenneTwisterState afterShuffle = random.state();
    const std::uint32_t nextAfterShuffle = random.next();

    random.seed(20270104U);
    const ShuffleTrail trail = ShuffleTrail::skip(random, c.size, c.shape, c.outputs);
    EXPECT_TRUE(random.state() == afterShuffle);
    EXPECT_EQ(random.next(), nextAfterShuffle);
    EXPECT_LE(trail.keptStates(), c.shape.keptStates);

    const std::vector<std::uint64_t> ranks = trail.ranksAt(c.places);
    ASSERT_EQ(ranks.size(), c.places);
    for (std::uint64_t p = 0; p < c.places; ++p)
        ASSERT_EQ(ranks[p], shuffled[p]) << "place " << p;
}

INSTANTIATE_TEST_SUITE_P(Groups, ShuffleTrailTest, ::testing::ValuesIn(kTrailCases),
                         [](const auto& info) { return info.param.name; });

// A draw of a group of 2^32 games or more takes two outputs (drawBelow), one below that, and
// the trail takes what its group's draws take unless told otherwise.
TEST(ShuffleTrail, TakesTwoOutputsADrawFrom2To32GamesOn) {
    EXPECT_EQ(outputsPerDraw((WideUnsigned{1} << 32) - 1), 1U);
    EXPECT_EQ(outputsPerDraw(WideUnsigned{1} << 32), 2U);
    MersenneTwister random;
    random.seed(7U);
    EXPECT_EQ(ShuffleTrail::skip(random, 5).outputsPerDraw(), 1U);
    EXPECT_EQ(ShuffleTrail::skip(random, 5, {}, 2).outputsPerDraw(), 2U);
}

// Skipping outputs leaves the state where drawing them would.
TEST(ShuffleTrail, SkippingOutputsIsDrawingThem) {
    for (const std::uint64_t outputs : {0ULL, 1ULL, 623ULL, 624ULL, 625ULL, 5000ULL}) {
        MersenneTwisterState drawn;
        drawn.seed(99U);
        MersenneTwisterState skipped = drawn;
        for (std::uint64_t i = 0; i < outputs; ++i)
            drawn.next();
        skipped.skip(outputs);
        EXPECT_EQ(skipped.next(), drawn.next()) << outputs;
    }
}

}  // namespace
}  // namespace quorvane
