// The apportionment of a sample over the ECO groups: the shares and the draws of extra games.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample/Apportionment.h"

namespace quorvane {
namespace {

// Exact arithmetic of the test's own, independent of the code under test.
__extension__ typedef unsigned __int128 Exact;

std::string decimal(Exact value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

// A draw that answers from a script and records every weightSum it is asked for. A draw past
// the end of the script is a failure: the call drew more extra games than expected. gtest
// reports the exception as a failure of the test.
class ScriptedDraw {
  public:
    explicit ScriptedDraw(std::vector<std::uint64_t> answers = {}) : answers_(std::move(answers)) {}

    WeightDraw function() {
        return [this](WideUnsigned weightSum) -> WideUnsigned {
            asked_.push_back(weightSum);
            // Thrown, not just reported, so that a call that keeps drawing cannot run away.
            if (next_ == answers_.size()) {
                throw std::runtime_error("unscripted draw from weightSum " + decimal(weightSum));
            }
            const std::uint64_t r = answers_[next_++];
            EXPECT_TRUE(r < weightSum)
                << "scripted r " << r << " outside weightSum " << decimal(weightSum);
            return r;
        };
    }

    // The weightSums asked for, in order (all of them fit 64 bits in these tests).
    std::vector<std::uint64_t> asked() const {
        std::vector<std::uint64_t> sums;
        for (const WideUnsigned sum : asked_) {
            EXPECT_TRUE(sum >> 64 == 0) << "weightSum " << decimal(sum) << " beyond 64 bits";
            sums.push_back(static_cast<std::uint64_t>(sum));
        }
        return sums;
    }

  private:
    std::vector<std::uint64_t> answers_;
    std::size_t next_ = 0;
    std::vector<WideUnsigned> asked_;
};

const GroupCounts kWorkedSizes{10, 20, 30, 0, 40};
const GroupCounts kNothingUsed{};

// ---------------------------------------------------------------------------------------------
// The worked example: sizes 10, 20, 30, 0, 40.

TEST(Apportionment, WorkedExampleFirstCallThenSecondCall) {
    // Count 7: weights 70, 40, 10, 0, 80. r = 150 lies in E's range (120 to 199); E leaves the
    // draw and r = 30 lies in A's range of the remaining 120.
    ScriptedDraw first({150, 30});
    const GroupCounts afterFirst = apportion(kWorkedSizes, kNothingUsed, 0, 7, first.function());
    EXPECT_EQ(first.asked(), (std::vector<std::uint64_t>{200, 120}));
    EXPECT_EQ(afterFirst, (GroupCounts{1, 1, 2, 0, 3}));

    // Count 5 from there: weights 20, 40, 60, 0, 0 (E was ahead); r = 100 is C's.
    ScriptedDraw second({100});
    const GroupCounts afterSecond = apportion(kWorkedSizes, afterFirst, 7, 5, second.function());
    EXPECT_EQ(second.asked(), (std::vector<std::uint64_t>{120}));
    EXPECT_EQ(afterSecond, (GroupCounts{1, 2, 4, 0, 5}));
}

struct TwoDrawCase {
    std::uint64_t firstR;
    std::uint64_t secondR;
    std::uint64_t secondWeightSum;  // 200 less the weight of the group drawn first
    GroupCounts quota;
};

std::ostream& operator<<(std::ostream& os, const TwoDrawCase& c) {
    return os << "r " << c.firstR << " then " << c.secondR;
}

class ApportionmentFirstCallDraws : public ::testing::TestWithParam<TwoDrawCase> {};

// The running-total choice at every edge of the ranges A 0-69, B 70-109, C 110-119, E 120-199
// (D has no range), and the second draw over what the first one left.
TEST_P(ApportionmentFirstCallDraws, ChoosesByRunningTotal) {
    const TwoDrawCase& c = GetParam();
    ScriptedDraw draw({c.firstR, c.secondR});
    const GroupCounts quota = apportion(kWorkedSizes, kNothingUsed, 0, 7, draw.function());
    EXPECT_EQ(draw.asked(), (std::vector<std::uint64_t>{200, c.secondWeightSum}));
    EXPECT_EQ(quota, c.quota);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExample, ApportionmentFirstCallDraws,
    ::testing::Values(
        // A first; left: B 0-39, C 40-49, E 50-129.
        TwoDrawCase{0, 0, 130, {1, 2, 2, 0, 2}}, TwoDrawCase{69, 129, 130, {1, 1, 2, 0, 3}},
        TwoDrawCase{69, 40, 130, {1, 1, 3, 0, 2}},
        // B first; left: A 0-69, C 70-79, E 80-159.
        TwoDrawCase{70, 0, 160, {1, 2, 2, 0, 2}}, TwoDrawCase{109, 159, 160, {0, 2, 2, 0, 3}},
        TwoDrawCase{109, 79, 160, {0, 2, 3, 0, 2}},
        // C first; left: A 0-69, B 70-109, E 110-189.
        TwoDrawCase{110, 79, 190, {0, 2, 3, 0, 2}}, TwoDrawCase{119, 189, 190, {0, 1, 3, 0, 3}},
        TwoDrawCase{119, 110, 190, {0, 1, 3, 0, 3}},
        // E first; left: A 0-69, B 70-109, C 110-119.
        TwoDrawCase{120, 69, 120, {1, 1, 2, 0, 3}}, TwoDrawCase{199, 70, 120, {0, 2, 2, 0, 3}},
        TwoDrawCase{150, 109, 120, {0, 2, 2, 0, 3}}, TwoDrawCase{150, 110, 120, {0, 1, 3, 0, 3}},
        TwoDrawCase{150, 119, 120, {0, 1, 3, 0, 3}}));

struct OneDrawCase {
    std::uint64_t r;
    GroupCounts quota;
};

std::ostream& operator<<(std::ostream& os, const OneDrawCase& c) {
    return os << "r " << c.r;
}

class ApportionmentSecondCallDraw : public ::testing::TestWithParam<OneDrawCase> {};

// After 1, 1, 2, 0, 3 a call with count 5 draws once from 120: A 0-19, B 20-59, C 60-119.
// E, ahead of its share, is out of the draw.
TEST_P(ApportionmentSecondCallDraw, ChoosesByRunningTotal) {
    ScriptedDraw draw({GetParam().r});
    const GroupCounts quota = apportion(kWorkedSizes, {1, 1, 2, 0, 3}, 7, 5, draw.function());
    EXPECT_EQ(draw.asked(), (std::vector<std::uint64_t>{120}));
    EXPECT_EQ(quota, GetParam().quota);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExample, ApportionmentSecondCallDraw,
    ::testing::Values(OneDrawCase{0, {2, 2, 3, 0, 5}}, OneDrawCase{19, {2, 2, 3, 0, 5}},
                      OneDrawCase{20, {1, 3, 3, 0, 5}}, OneDrawCase{59, {1, 3, 3, 0, 5}},
                      OneDrawCase{60, {1, 2, 4, 0, 5}}, OneDrawCase{119, {1, 2, 4, 0, 5}}));

// ---------------------------------------------------------------------------------------------
// Calls whose base quotas are exact draw nothing.

struct ExactCase {
    const char* name;
    GroupCounts sizes;
    GroupCounts used;
    std::uint64_t selectedBefore;
    std::uint64_t count;
    GroupCounts quota;
};

std::ostream& operator<<(std::ostream& os, const ExactCase& c) {
    return os << c.name;
}

class ApportionmentExactShares : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ApportionmentExactShares, DrawNothing) {
    const ExactCase& c = GetParam();
    ScriptedDraw noDraw;
    EXPECT_EQ(apportion(c.sizes, c.used, c.selectedBefore, c.count, noDraw.function()), c.quota);
    EXPECT_TRUE(noDraw.asked().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApportionmentExactShares,
    ::testing::Values(
        ExactCase{"WholeWorkedPool", kWorkedSizes, {}, 0, 100, kWorkedSizes},
        ExactCase{"WorkedPoolCount10", kWorkedSizes, {}, 0, 10, {1, 2, 3, 0, 4}},
        ExactCase{
            "WorkedPoolRestAfterCount10", kWorkedSizes, {1, 2, 3, 0, 4}, 10, 90, kWorkedSizes},
        ExactCase{"WholeOddPool", {7, 13, 0, 5, 21}, {}, 0, 46, {7, 13, 0, 5, 21}},
        ExactCase{"SingleGroup", {0, 0, 5, 0, 0}, {}, 0, 3, {0, 0, 3, 0, 0}},
        ExactCase{"SingleGroupAgain", {0, 0, 5, 0, 0}, {0, 0, 3, 0, 0}, 3, 2, {0, 0, 5, 0, 0}},
        ExactCase{"OneEach", {1, 1, 1, 1, 1}, {}, 0, 5, {1, 1, 1, 1, 1}},
        // 2e9 x 1e9 wraps 32 and stays below 64 bits.
        ExactCase{"BillionsWithoutWrap",
                  {1000000000, 1000000000, 1000000000, 0, 1000000000},
                  {},
                  0,
                  2000000000,
                  {500000000, 500000000, 500000000, 0, 500000000}},
        // S x target = 5e9 x 1.2e10 = 6e19 is beyond 64 bits.
        ExactCase{"BeyondSixtyFourBits",
                  {5000000000, 5000000000, 5000000000, 0, 5000000000},
                  {2500000000, 2500000000, 2500000000, 0, 2500000000},
                  10000000000,
                  2000000000,
                  {3000000000, 3000000000, 3000000000, 0, 3000000000}}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Empty groups.

TEST(Apportionment, GroupWithoutGamesHasNoRangeInTheDraw) {
    // Weights 0, 5, 0, 5, 0: B takes 0-4, D 5-9; A, C and E, without games, take nothing.
    const GroupCounts sizes{0, 5, 0, 5, 0};
    for (const std::uint64_t r : {0U, 4U}) {
        ScriptedDraw draw({r});
        EXPECT_EQ(apportion(sizes, kNothingUsed, 0, 1, draw.function()),
                  (GroupCounts{0, 1, 0, 0, 0}));
        EXPECT_EQ(draw.asked(), (std::vector<std::uint64_t>{10}));
    }
    for (const std::uint64_t r : {5U, 9U}) {
        ScriptedDraw draw({r});
        EXPECT_EQ(apportion(sizes, kNothingUsed, 0, 1, draw.function()),
                  (GroupCounts{0, 0, 0, 1, 0}));
    }
}

// ---------------------------------------------------------------------------------------------
// A cumulative target above the pool: after 1, 1, 2, 0, 3 a call with count 94 (target 101)
// has base quotas 10, 19, 30, 0, 40 and weights 10, 120, 30, 0, 40 (A 0-9, B 10-129,
// C 130-159, E 160-199). Only B has room for an extra game; the caller refuses the rest.

class ApportionmentBeyondThePool : public ::testing::TestWithParam<TwoDrawCase> {};

TEST_P(ApportionmentBeyondThePool, DrawsTwoExtraGames) {
    const TwoDrawCase& c = GetParam();
    ScriptedDraw draw({c.firstR, c.secondR});
    const GroupCounts quota = apportion(kWorkedSizes, {1, 1, 2, 0, 3}, 7, 94, draw.function());
    EXPECT_EQ(draw.asked(), (std::vector<std::uint64_t>{200, c.secondWeightSum}));
    EXPECT_EQ(quota, c.quota);
    bool someGroupAboveItsSize = false;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        someGroupAboveItsSize = someGroupAboveItsSize || quota[g] > kWorkedSizes[g];
    }
    EXPECT_TRUE(someGroupAboveItsSize);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExample, ApportionmentBeyondThePool,
    ::testing::Values(TwoDrawCase{9, 0, 190, {11, 20, 30, 0, 40}},      // A, then B (0-119 of 190)
                      TwoDrawCase{9, 189, 190, {11, 19, 30, 0, 41}},    // A, then E
                      TwoDrawCase{10, 0, 80, {11, 20, 30, 0, 40}},      // B, then A (0-9 of 80)
                      TwoDrawCase{129, 10, 80, {10, 20, 31, 0, 40}},    // B, then C (10-39)
                      TwoDrawCase{129, 79, 80, {10, 20, 30, 0, 41}},    // B, then E (40-79)
                      TwoDrawCase{130, 10, 170, {10, 20, 31, 0, 40}},   // C, then B (10-129 of 170)
                      TwoDrawCase{159, 169, 170, {10, 19, 31, 0, 41}},  // C, then E
                      TwoDrawCase{160, 0, 160, {11, 19, 30, 0, 41}},    // E, then A (0-9 of 160)
                      TwoDrawCase{199, 159, 160, {10, 19, 31, 0, 41}}   // E, then C
                      ));

// ---------------------------------------------------------------------------------------------
// Exhausted weights: sizes 1, 3, 1, 0, 1 and small calls.

TEST(Apportionment, ExhaustedWeightsAreWeighedAfresh) {
    const GroupCounts sizes{1, 3, 1, 0, 1};
    constexpr std::uint64_t total = 6;

    // Count 1: weights 1, 3, 1, 0, 1; r = 0 is A's.
    ScriptedDraw first({0});
    const GroupCounts afterFirst = apportion(sizes, kNothingUsed, 0, 1, first.function());
    EXPECT_EQ(first.asked(), (std::vector<std::uint64_t>{6}));
    EXPECT_EQ(afterFirst, (GroupCounts{1, 0, 0, 0, 0}));

    // Count 1 (target 2): weights 0, 6, 2, 0, 2; r = 6 is C's (6-7).
    ScriptedDraw second({6});
    const GroupCounts afterSecond = apportion(sizes, afterFirst, 1, 1, second.function());
    EXPECT_EQ(second.asked(), (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(afterSecond, (GroupCounts{1, 0, 1, 0, 0}));

    // Count 1 (target 3): weights 0, 9, 0, 0, 3; r = 9 is E's (9-11).
    ScriptedDraw third({9});
    const GroupCounts afterThird = apportion(sizes, afterSecond, 2, 1, third.function());
    EXPECT_EQ(third.asked(), (std::vector<std::uint64_t>{12}));
    EXPECT_EQ(afterThird, (GroupCounts{1, 0, 1, 0, 1}));
    // B, passed over three times, now lags its share of 1.5 games by more than one game:
    // S x target - T x quota = 9 is not below T = 6.
    EXPECT_GE(sizes[1] * 3 - total * afterThird[1], total);

    // Count 3 (target 6): base quotas 1, 1, 1, 0, 1, weights 0, 12, 0, 0, 0. B is drawn and
    // every weight is 0 with one game missing; weighed afresh B has 18 - 12 = 6 and takes a
    // second extra game. No quota is above its size.
    ScriptedDraw fourth({5, 3});
    const GroupCounts afterFourth = apportion(sizes, afterThird, 3, 3, fourth.function());
    EXPECT_EQ(fourth.asked(), (std::vector<std::uint64_t>{12, 6}));
    EXPECT_EQ(afterFourth, sizes);
}

// ---------------------------------------------------------------------------------------------
// Wide products: expected values worked out here in exact 128-bit arithmetic.

struct ExactCall {
    GroupCounts baseQuota{};
    std::array<Exact, kEcoGroupCount> weight{};
    Exact weightSum = 0;
    std::uint64_t missing = 0;  // extra games to draw
    std::size_t positiveWeights = 0;
};

ExactCall exactCall(const GroupCounts& sizes, const GroupCounts& used, std::uint64_t before,
                    std::uint64_t count) {
    Exact total = 0;
    for (const std::uint64_t size : sizes)
        total += size;
    const Exact target = Exact{before} + count;
    ExactCall call;
    Exact baseSum = 0;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        call.baseQuota[g] = static_cast<std::uint64_t>(Exact{count} * sizes[g] / total + used[g]);
        baseSum += call.baseQuota[g];
        const Exact share = Exact{sizes[g]} * target;
        const Exact given = total * call.baseQuota[g];
        call.weight[g] = share > given ? share - given : 0;
        call.weightSum += call.weight[g];
        if (call.weight[g] > 0) ++call.positiveWeights;
    }
    call.missing = static_cast<std::uint64_t>(target - baseSum);
    return call;
}

// Walks a run of calls with count 2^31 - 1 over pools of billions of games, where S x target
// and T x quota pass 2^64. Each call is checked against the exact expectation: the draw
// answers either 0 (the first group still weighted) or weightSum - 1 (the last one). Always
// passing over the same groups makes them lag, so the weights can run out and be weighed
// afresh.
void expectWideRun(const GroupCounts& sizes, bool drawLowest) {
    constexpr std::uint64_t count = 2147483647;
    Exact total = 0;
    for (const std::uint64_t size : sizes)
        total += size;
    GroupCounts used{};
    std::uint64_t before = 0;
    while (Exact{before} + count <= total) {
        const ExactCall expected = exactCall(sizes, used, before, count);
        GroupCounts quota = expected.baseQuota;
        std::vector<Exact> expectedAsks;
        std::array<Exact, kEcoGroupCount> weight = expected.weight;
        Exact weightSum = expected.weightSum;
        for (std::uint64_t extra = 0; extra < expected.missing; ++extra) {
            if (weightSum == 0) {  // exhausted: every lag weighed afresh
                for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
                    const Exact share = Exact{sizes[g]} * (Exact{before} + count);
                    const Exact given = total * quota[g];
                    weight[g] = share > given ? share - given : 0;
                    weightSum += weight[g];
                }
            }
            expectedAsks.push_back(weightSum);
            std::size_t drawn = drawLowest ? 0 : kEcoGroupCount - 1;
            while (weight[drawn] == 0)
                drawLowest ? ++drawn : --drawn;
            ++quota[drawn];
            weightSum -= weight[drawn];
            weight[drawn] = 0;
        }

        std::vector<Exact> asks;
        const GroupCounts actual =
            apportion(sizes, used, before, count, [&](WideUnsigned weightSum) -> WideUnsigned {
                asks.push_back(weightSum);
                if (asks.size() > expected.missing) throw std::runtime_error("too many draws");
                return drawLowest ? 0 : weightSum - 1;
            });
        ASSERT_EQ(asks.size(), expectedAsks.size()) << "after " << before << " games";
        for (std::size_t i = 0; i < asks.size(); ++i) {
            EXPECT_TRUE(asks[i] == expectedAsks[i])
                << "draw " << i << ": weightSum " << decimal(asks[i]) << ", expected "
                << decimal(expectedAsks[i]);
        }
        ASSERT_EQ(actual, quota) << "after " << before << " games";
        used = actual;
        before += count;
    }
}

TEST(Apportionment, WideProductsBeyond32Bits) {
    // T = 2,400,000,007: count x S reaches about 1.9e18.
    expectWideRun({700000000, 900000000, 500000000, 0, 300000007}, true);
    expectWideRun({700000000, 900000000, 500000000, 0, 300000007}, false);
}

TEST(Apportionment, WideProductsBeyond64Bits) {
    // T about 1.9e10 over eight calls: S x target reaches about 1.2e20.
    const GroupCounts sizes{3000000007, 5000000011, 7000000013, 17, 4000000003};
    expectWideRun(sizes, true);
    expectWideRun(sizes, false);
    // count x S passes 2^64 as well.
    const GroupCounts larger{12000000007, 1, 9000000001, 0, 30000000029};
    expectWideRun(larger, true);
    expectWideRun(larger, false);
}

TEST(Apportionment, WideProductsHandWorked) {
    // Sizes 3e9, 0, 0, 0, 1e9 + 1 (T = 4e9 + 1) and count 2^31 - 1 from a fresh pool:
    // A's share is 3e9 x (2^31 - 1) / (4e9 + 1) = 1610612734.85, E's 536870912.15. The base
    // quotas 1610612734 and 536870912 are one game short of 2147483647; the weights are the
    // remainders 3389387266 (A) and 610612735 (E), 4e9 + 1 together.
    const GroupCounts sizes{3000000000, 0, 0, 0, 1000000001};
    ScriptedDraw toA({3389387265});
    EXPECT_EQ(apportion(sizes, kNothingUsed, 0, 2147483647, toA.function()),
              (GroupCounts{1610612735, 0, 0, 0, 536870912}));
    EXPECT_EQ(toA.asked(), (std::vector<std::uint64_t>{4000000001}));
    ScriptedDraw toE({3389387266});
    EXPECT_EQ(apportion(sizes, kNothingUsed, 0, 2147483647, toE.function()),
              (GroupCounts{1610612734, 0, 0, 0, 536870913}));
}

TEST(Apportionment, WideProductsStraddlingTwoToThe64) {
    // Sizes 8589934597, 0, 0, 0, 1 (T = 8589934598) and count 2^31 - 1 from a fresh pool.
    // count x S of A is 2^64 + 2147483643, while T x its base quota lies just below 2^64:
    // products cut to 64 bits would lose A's base quota and its weight.
    // A's share is (2^31 - 1) x (1 - 1/T) = 2147483646.75, E's 0.25 (just below). Base quotas
    // 2147483646 and 0, one game short; weights 6442450951 (A) and 2147483647 (E), T together.
    const GroupCounts sizes{8589934597, 0, 0, 0, 1};
    ScriptedDraw toA({6442450950});
    EXPECT_EQ(apportion(sizes, kNothingUsed, 0, 2147483647, toA.function()),
              (GroupCounts{2147483647, 0, 0, 0, 0}));
    EXPECT_EQ(toA.asked(), (std::vector<std::uint64_t>{8589934598}));
    ScriptedDraw toE({6442450951});
    EXPECT_EQ(apportion(sizes, kNothingUsed, 0, 2147483647, toE.function()),
              (GroupCounts{2147483646, 0, 0, 0, 1}));
}

// ---------------------------------------------------------------------------------------------
// Properties over random pools, random series of counts and random draws.
//
// For every call:
// - every weightSum asked for is positive; the quotas sum to the cumulative target;
// - no quota is below the group's count before the call, and a group without games gets none;
// - while the target does not exceed the pool, no quota exceeds its group's size;
// - no group is ahead of its exact cumulative share by a whole game: quota x T < S x target + T
//   (the other side does not hold: a group passed over in several calls can lag by more than a
//   game, see ExhaustedWeightsAreWeighedAfresh);
// - the call draws exactly as many extra games as the base quotas miss, count minus the sum of
//   floor(count x S / T), which is at most 4 and below the number of groups with games;
// - when the groups with a positive base weight are at least as many as the missing games, each
//   extra game goes to a different one of them. Otherwise the weights run out and are weighed
//   afresh, and a group may get a second extra game; only the points above are asserted then.

GroupCounts randomSizes(std::mt19937& rng) {
    static constexpr std::uint64_t kScales[] = {3, 12, 100, 5000};
    const std::uint64_t scale = kScales[rng() % 4];
    GroupCounts sizes{};
    do {
        for (std::uint64_t& size : sizes)
            size = rng() % 4 == 0 ? 0 : 1 + rng() % scale;
    } while (sizes == GroupCounts{});
    return sizes;
}

struct PropertyTally {
    int calls = 0;
    int exhaustedCalls = 0;
    int callsWithFourDraws = 0;
};

// Runs one call with random draws, checks it and returns its quotas.
GroupCounts checkCall(const GroupCounts& sizes, const GroupCounts& used, std::uint64_t before,
                      std::uint64_t count, std::mt19937& rng, PropertyTally& tally) {
    Exact total = 0;
    std::size_t groupsWithGames = 0;
    for (const std::uint64_t size : sizes) {
        total += size;
        if (size > 0) ++groupsWithGames;
    }
    const Exact target = Exact{before} + count;
    const ExactCall expected = exactCall(sizes, used, before, count);

    const std::string where = "sizes " + std::to_string(sizes[0]) + "," + std::to_string(sizes[1]) +
                              "," + std::to_string(sizes[2]) + "," + std::to_string(sizes[3]) +
                              "," + std::to_string(sizes[4]) + ", before " +
                              std::to_string(before) + ", count " + std::to_string(count);

    std::uint64_t draws = 0;
    const GroupCounts quota =
        apportion(sizes, used, before, count, [&](WideUnsigned weightSum) -> WideUnsigned {
            if (++draws > 4) throw std::runtime_error("more than four draws: " + where);
            EXPECT_TRUE(weightSum > 0) << "draw from an empty weightSum";
            if (weightSum == 0) return 0;
            const Exact r = (Exact{rng()} << 32) | rng();
            return r % weightSum;
        });
    ++tally.calls;
    Exact sum = 0;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        sum += quota[g];
        EXPECT_GE(quota[g], used[g]) << where;
        if (sizes[g] == 0) {
            EXPECT_EQ(quota[g], 0U) << where;
        }
        if (target <= total) {
            EXPECT_LE(quota[g], sizes[g]) << where << ", group " << g;
        }
        EXPECT_TRUE(total * quota[g] < Exact{sizes[g]} * target + total)
            << where << ", group " << g << " ahead by a whole game";
    }
    EXPECT_TRUE(sum == target) << where;

    EXPECT_EQ(draws, expected.missing) << where;
    EXPECT_LE(draws, 4U) << where;
    EXPECT_LT(draws, groupsWithGames) << where;
    if (draws == 4) ++tally.callsWithFourDraws;
    if (expected.missing <= expected.positiveWeights) {
        for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
            const std::uint64_t extra = quota[g] - expected.baseQuota[g];
            EXPECT_LE(extra, expected.weight[g] > 0 ? 1U : 0U) << where << ", group " << g;
        }
    } else {
        ++tally.exhaustedCalls;
    }
    return quota;
}

TEST(ApportionmentProperties, HoldOverRandomPoolsCountsAndDraws) {
    std::mt19937 rng(20240611U);
    PropertyTally tally;
    for (int pool = 0; pool < 400; ++pool) {
        const GroupCounts sizes = randomSizes(rng);
        std::uint64_t total = 0;
        for (const std::uint64_t size : sizes)
            total += size;
        const bool smallSteps = rng() % 3 == 0;

        GroupCounts used{};
        std::uint64_t before = 0;
        while (before < total) {
            const std::uint64_t left = total - before;
            const std::uint64_t widest = smallSteps || rng() % 3 == 0 ? 3 : total / 8 + 1;
            const std::uint64_t count = 1 + rng() % std::min(left, widest);
            used = checkCall(sizes, used, before, count, rng, tally);
            if (::testing::Test::HasFailure()) return;
            before += count;
        }
        // A call past the pool still hands out its whole target.
        checkCall(sizes, used, before, 1 + rng() % 3, rng, tally);
    }
    // The series must reach the cases that matter.
    EXPECT_GT(tally.exhaustedCalls, 0);
    EXPECT_GT(tally.callsWithFourDraws, 0);
}

}  // namespace
}  // namespace quorvane
