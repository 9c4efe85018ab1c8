// GamePool::select: the progress lines, the refusals and the state they leave, the games each
// output gets over a run, and the draws that continue the load's generator stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sample/MersenneTwister.h"
#include "sampler/GamePool.h"
#include "support/FixedClock.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::makeGame;
using quorvane::testing::readFile;
using quorvane::testing::splitLines;
using quorvane::testing::TempDir;

constexpr std::int64_t kClock = testing::kFixedTime;
const GroupCounts kWorkedSizes{10, 20, 30, 0, 40};

// A pool file in which every game has a White name of its own ("A0", "A1", ..., "E39"), so
// that an output file tells which games it received. The groups take turns, so each group's
// games are spread over the whole file.
struct PoolFile {
    std::string path;
    std::map<std::string, std::size_t> inputIndex;
    std::vector<std::string> gameText;                                // in input order
    std::array<std::vector<std::string>, kEcoGroupCount> groupNames;  // in input order
};

PoolFile writePool(const TempDir& dir, const GroupCounts& sizes) {
    static const char* const kResults[] = {"1-0", "0-1", "1/2-1/2", "*"};
    PoolFile pool;
    std::string content;
    GroupCounts written{};
    for (bool more = true; more;) {
        more = false;
        for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
            if (written[g] == sizes[g]) continue;
            const std::string name = ecoLetter(g) + std::to_string(written[g]);
            const std::string eco =
                ecoLetter(g) + std::string("4") + static_cast<char>('0' + written[g] % 10);
            const std::string game = makeGame(eco, kResults[pool.gameText.size() % 4], name);
            pool.inputIndex[name] = pool.gameText.size();
            pool.gameText.push_back(game);
            pool.groupNames[g].push_back(name);
            content += game;
            ++written[g];
            more = true;
        }
    }
    pool.path = dir.write("pool.pgn", content);
    return pool;
}

// The White names of an output file's games, in file order.
std::vector<std::string> whiteNames(const std::string& text) {
    const std::string prefix = "[White \"";
    std::vector<std::string> names;
    for (const std::string& line : splitLines(text)) {
        if (line.rfind(prefix, 0) == 0) {
            names.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 2));
        }
    }
    return names;
}

// What an output holding exactly these games must contain: their lines verbatim, in input
// order.
std::string expectedOutput(const PoolFile& pool, std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return pool.inputIndex.at(a) < pool.inputIndex.at(b);
    });
    std::string text;
    for (const std::string& name : names)
        text += pool.gameText[pool.inputIndex.at(name)];
    return text;
}

std::string countLine(std::uint64_t games, std::size_t group) {
    return std::to_string(games) + " games ECO " + ecoLetter(group);
}

std::vector<std::string> selectingLines(std::int32_t count, const std::string& outputFile,
                                        const GroupCounts& perGroup) {
    std::vector<std::string> lines{
        "", "Selecting " + std::to_string(count) + " games from " + outputFile};
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        lines.push_back(countLine(perGroup[g], g));
    return lines;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The load as the test predicts it: each group's order after the shuffle with the clock's
// seed, and the engine positioned at the first draw after the shuffle.
struct Prediction {
    std::array<std::vector<std::string>, kEcoGroupCount> order;
    std::mt19937 engine;
};

Prediction predictLoad(const PoolFile& pool, std::int64_t clock) {
    Prediction prediction{pool.groupNames, std::mt19937(static_cast<std::uint32_t>(clock))};
    for (std::vector<std::string>& group : prediction.order) {
        const std::size_t size = group.size();
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t j = prediction.engine() % size;
            if (j != i) std::swap(group[i], group[j]);
        }
    }
    return prediction;
}

// The games of group g from position `from` up to, not including, `to` of its shuffled order.
void appendGames(const Prediction& prediction, std::size_t g, std::uint64_t from, std::uint64_t to,
                 std::vector<std::string>& names) {
    for (std::uint64_t i = from; i < to; ++i)
        names.push_back(prediction.order[g][i]);
}

using Weights = std::array<std::uint64_t, kEcoGroupCount>;

// The group whose range of the running total holds r.
std::size_t groupHolding(const Weights& weights, std::uint64_t r) {
    std::uint64_t runningTotal = 0;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        runningTotal += weights[g];
        if (r < runningTotal) return g;
    }
    ADD_FAILURE() << "r = " << r << " beyond the weights";
    return kEcoGroupCount;
}

// Draws one extra game as select does, r = engine() % weightSum, and takes the group out of
// the draw.
std::size_t drawExtra(std::mt19937& engine, Weights& weights) {
    std::uint64_t weightSum = 0;
    for (const std::uint64_t weight : weights)
        weightSum += weight;
    const std::size_t drawn = groupHolding(weights, engine() % weightSum);
    weights[drawn] = 0;
    return drawn;
}

// A pool on a fixed clock, loaded from a generated file, whose streams the test reads.
class SelectOnPool : public ::testing::Test {
  protected:
    void load(const GroupCounts& sizes, std::int64_t clock = kClock) {
        clearStreams();
        file_ = writePool(dir_, sizes);
        pool_ = std::make_unique<GamePool>([clock] { return clock; }, out_, err_);
        ASSERT_TRUE(pool_->load(file_.path));
        ASSERT_EQ(err_.str(), "");
        clearStreams();
    }

    void clearStreams() {
        out_.str("");
        err_.str("");
    }

    std::vector<std::string> outLines() const { return splitLines(out_.str()); }

    TempDir dir_;
    PoolFile file_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::unique_ptr<GamePool> pool_;
};

// ---------------------------------------------------------------------------------------------
// The progress lines of calls whose shares are exact: no extra game, no draw.

struct ExactCallCase {
    std::int32_t count;
    GroupCounts perGroup;
};

std::ostream& operator<<(std::ostream& os, const ExactCallCase& c) {
    return os << "count " << c.count;
}

class SelectExactShares : public SelectOnPool,
                          public ::testing::WithParamInterface<ExactCallCase> {};

TEST_P(SelectExactShares, PrintsSelectingAndFiveCountLinesAndDrawsNothing) {
    const ExactCallCase& c = GetParam();
    load(kWorkedSizes);
    Prediction prediction = predictLoad(file_, kClock);
    const std::string output = dir_.file("sample.pgn");

    ASSERT_TRUE(pool_->select(output, c.count));

    // Byte for byte, every group's line included, 0 and 1 games alike.
    std::string expected =
        "\nSelecting " + std::to_string(c.count) + " games from " + output + "\n";
    for (std::size_t g = 0; g < kEcoGroupCount; ++g)
        expected += countLine(c.perGroup[g], g) + "\n";
    EXPECT_EQ(out_.str(), expected);
    EXPECT_EQ(err_.str(), "");

    std::vector<std::string> chosen;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        appendGames(prediction, g, 0, c.perGroup[g], chosen);
    }
    EXPECT_EQ(readFile(output), expectedOutput(file_, chosen));
    EXPECT_EQ(pool_->usedInGroup(), c.perGroup);
    EXPECT_EQ(pool_->selectedGames(), static_cast<std::uint64_t>(c.count));
    // Nothing was drawn: the generator stands right after the shuffle.
    EXPECT_EQ(MersenneTwister{}.next(), prediction.engine());
}

INSTANTIATE_TEST_SUITE_P(WorkedPool, SelectExactShares,
                         ::testing::Values(ExactCallCase{10, {1, 2, 3, 0, 4}},
                                           ExactCallCase{20, {2, 4, 6, 0, 8}},
                                           ExactCallCase{100, {10, 20, 30, 0, 40}}));

// ---------------------------------------------------------------------------------------------
// Counts that are not positive.

class SelectNonPositiveCount : public SelectOnPool,
                               public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(SelectNonPositiveCount, OnlySaysNoFilesToSelectAndChangesNothing) {
    load(kWorkedSizes);
    Prediction prediction = predictLoad(file_, kClock);
    ASSERT_TRUE(pool_->select(dir_.file("first.pgn"), 10));  // exact shares, no draw
    clearStreams();
    const std::string output = dir_.file("refused.pgn");

    EXPECT_FALSE(pool_->select(output, GetParam()));

    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "No files to select\n");
    EXPECT_FALSE(exists(output));
    EXPECT_EQ(pool_->selectedGames(), 10U);
    EXPECT_EQ(pool_->usedInGroup(), (GroupCounts{1, 2, 3, 0, 4}));
    EXPECT_EQ(MersenneTwister{}.next(), prediction.engine());
}

INSTANTIATE_TEST_SUITE_P(Counts, SelectNonPositiveCount, ::testing::Values(0, -1, -100, INT32_MIN));

TEST_F(SelectOnPool, RefusedCountLeavesTheNextDrawsAsTheyWere) {
    // Two loads on the same clock: the one with a refused call in between must pick the same
    // games in a call with extra draws as the one without.
    load(kWorkedSizes);
    const std::string withoutRefusal = dir_.file("without.pgn");
    ASSERT_TRUE(pool_->select(withoutRefusal, 7));
    const std::vector<std::string> linesWithout = outLines();

    load(kWorkedSizes);
    EXPECT_FALSE(pool_->select(dir_.file("refused.pgn"), 0));
    clearStreams();
    const std::string withRefusal = dir_.file("with.pgn");
    ASSERT_TRUE(pool_->select(withRefusal, 7));
    const std::vector<std::string> linesWith = outLines();

    ASSERT_EQ(linesWith.size(), 7U);
    ASSERT_EQ(linesWithout.size(), 7U);
    EXPECT_EQ(std::vector<std::string>(linesWith.begin() + 2, linesWith.end()),
              std::vector<std::string>(linesWithout.begin() + 2, linesWithout.end()));
    EXPECT_EQ(readFile(withRefusal), readFile(withoutRefusal));
}

// ---------------------------------------------------------------------------------------------
// A pool without games.

class SelectFromEmptyPool : public SelectOnPool,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(SelectFromEmptyPool, SaysThereAreNoGamesAndWritesNoFile) {
    const std::string input = dir_.write("empty.pgn", GetParam());
    pool_ = std::make_unique<GamePool>([] { return kClock; }, out_, err_);
    ASSERT_TRUE(pool_->load(input));
    ASSERT_EQ(pool_->totalGames(), 0U);
    clearStreams();
    const std::string output = dir_.file("sample.pgn");

    EXPECT_FALSE(pool_->select(output, 5));

    EXPECT_EQ(out_.str(), "\nSelecting 5 games from " + output + "\n");
    EXPECT_EQ(err_.str(), "No games to choose from in " + input + "\n");
    EXPECT_FALSE(exists(output));
    EXPECT_EQ(pool_->selectedGames(), 0U);
    EXPECT_EQ(pool_->usedInGroup(), GroupCounts{});
}

INSTANTIATE_TEST_SUITE_P(Inputs, SelectFromEmptyPool,
                         ::testing::Values("", "\n\n\n", "{ only a comment }\n", "% escape\n"));

// ---------------------------------------------------------------------------------------------
// Runs that ask for more games than a group holds, with no draw involved.

struct ShortGroupCase {
    const char* name;
    GroupCounts sizes;
    std::vector<std::int32_t> earlierCounts;
    std::int32_t count;
    std::vector<std::string> countLines;  // after the empty line and the Selecting line
    char failingLetter;
    std::uint64_t selectedAfter;
    GroupCounts usedAfter;
};

std::ostream& operator<<(std::ostream& os, const ShortGroupCase& c) {
    return os << c.name;
}

class SelectShortGroup : public SelectOnPool,
                         public ::testing::WithParamInterface<ShortGroupCase> {};

TEST_P(SelectShortGroup, NamesTheGroupAfterItsCountLineAndWritesNoFile) {
    const ShortGroupCase& c = GetParam();
    load(c.sizes);
    for (std::size_t i = 0; i < c.earlierCounts.size(); ++i) {
        ASSERT_TRUE(
            pool_->select(dir_.file("earlier" + std::to_string(i) + ".pgn"), c.earlierCounts[i]));
    }
    clearStreams();
    const std::string output = dir_.file("sample.pgn");

    EXPECT_FALSE(pool_->select(output, c.count));

    std::vector<std::string> expectedLines{
        "", "Selecting " + std::to_string(c.count) + " games from " + output};
    expectedLines.insert(expectedLines.end(), c.countLines.begin(), c.countLines.end());
    EXPECT_EQ(outLines(), expectedLines);
    EXPECT_EQ(err_.str(),
              std::string("Not enough games with ECO ") + c.failingLetter + " to chose from\n");
    EXPECT_FALSE(exists(output));
    EXPECT_EQ(pool_->selectedGames(), c.selectedAfter);
    EXPECT_EQ(pool_->usedInGroup(), c.usedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectShortGroup,
    ::testing::Values(
        // One group of 3, all handed out; one more has no draw: 4 = floor(1 x 3 / 3) + 3.
        ShortGroupCase{"SecondCallPastTheOnlyGroup",
                       {0, 0, 3, 0, 0},
                       {3},
                       1,
                       {"0 games ECO A", "0 games ECO B", "1 games ECO C"},
                       'C',
                       4,
                       {0, 0, 3, 0, 0}},
        // A first call above the pool: A's base quota floor(5 x 2 / 3) = 3 is above its 2.
        ShortGroupCase{
            "FirstCallAboveThePool", {2, 0, 1, 0, 0}, {}, 5, {"3 games ECO A"}, 'A', 5, {}}),
    [](const ::testing::TestParamInfo<ShortGroupCase>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------------
// The worked example's pool on a clock whose draws are known in advance. The first call with
// count 7 has weights 70, 40, 10, 0, 80; the test searches for a clock whose first two draws
// after the shuffle pick E (r % 200 in 120-199) and then A (r % 120 in 0-69).

const Weights kFirstCallWeights{70, 40, 10, 0, 80};

bool firstCallPicksEThenA(std::mt19937 engine) {
    Weights weights = kFirstCallWeights;
    return drawExtra(engine, weights) == 4 && drawExtra(engine, weights) == 0;
}

// The first clock value from kClock on whose prediction passes `wanted`.
template <typename Wanted>
std::int64_t searchClock(const PoolFile& pool, Wanted wanted) {
    for (std::int64_t clock = kClock; clock < kClock + 20000; ++clock) {
        if (wanted(predictLoad(pool, clock).engine)) return clock;
    }
    ADD_FAILURE() << "no clock value found";
    return kClock;
}

TEST_F(SelectOnPool, DrawsOfTheWorkedExampleContinueTheShuffleStream) {
    const PoolFile shape = writePool(dir_, kWorkedSizes);
    const std::int64_t clock = searchClock(shape, firstCallPicksEThenA);
    load(kWorkedSizes, clock);
    Prediction prediction = predictLoad(file_, clock);
    Weights weights = kFirstCallWeights;
    drawExtra(prediction.engine, weights);  // E
    drawExtra(prediction.engine, weights);  // A

    const std::string first = dir_.file("first.pgn");
    ASSERT_TRUE(pool_->select(first, 7));
    EXPECT_EQ(outLines(), selectingLines(7, first, {1, 1, 2, 0, 3}));
    std::vector<std::string> chosen;
    const GroupCounts afterFirst{1, 1, 2, 0, 3};
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        appendGames(prediction, g, 0, afterFirst[g], chosen);
    }
    EXPECT_EQ(readFile(first), expectedOutput(file_, chosen));
    EXPECT_EQ(pool_->usedInGroup(), afterFirst);

    // Count 5: one extra game from weights 20, 40, 60, 0, 0, drawn with the next output.
    clearStreams();
    Weights secondWeights{20, 40, 60, 0, 0};
    const std::size_t drawn = drawExtra(prediction.engine, secondWeights);
    GroupCounts afterSecond{1, 2, 3, 0, 5};
    ++afterSecond[drawn];
    GroupCounts perGroup{};
    chosen.clear();
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        perGroup[g] = afterSecond[g] - afterFirst[g];
        appendGames(prediction, g, afterFirst[g], afterSecond[g], chosen);
    }
    const std::string second = dir_.file("second.pgn");
    ASSERT_TRUE(pool_->select(second, 5));
    EXPECT_EQ(outLines(), selectingLines(5, second, perGroup));
    EXPECT_EQ(readFile(second), expectedOutput(file_, chosen));
    EXPECT_EQ(pool_->usedInGroup(), afterSecond);
    EXPECT_EQ(pool_->selectedGames(), 12U);
    EXPECT_EQ(MersenneTwister{}.next(), prediction.engine());
}

// After the first call of the worked example a call with count 94 asks for 101 of 100 games:
// base quotas 10, 19, 30, 0, 40 and weights 10, 120, 30, 0, 40. The clock is chosen so that
// its two extra games go to B and C: A and B fit and take their games, C is the group named.
TEST_F(SelectOnPool, WorkedExampleBeyondThePoolNamesTheFirstGroupThatDoesNotFit) {
    const PoolFile shape = writePool(dir_, kWorkedSizes);
    const std::int64_t clock = searchClock(shape, [](std::mt19937 engine) {
        if (!firstCallPicksEThenA(engine)) return false;
        engine.discard(2);
        Weights weights{10, 120, 30, 0, 40};
        const std::size_t first = drawExtra(engine, weights);
        const std::size_t second = drawExtra(engine, weights);
        return std::min(first, second) == 1 && std::max(first, second) == 2;
    });
    load(kWorkedSizes, clock);
    ASSERT_TRUE(pool_->select(dir_.file("first.pgn"), 7));
    ASSERT_EQ(pool_->usedInGroup(), (GroupCounts{1, 1, 2, 0, 3}));
    clearStreams();
    const std::string output = dir_.file("beyond.pgn");

    EXPECT_FALSE(pool_->select(output, 94));

    EXPECT_EQ(outLines(),
              (std::vector<std::string>{"", "Selecting 94 games from " + output, "9 games ECO A",
                                        "19 games ECO B", "29 games ECO C"}));
    EXPECT_EQ(err_.str(), "Not enough games with ECO C to chose from\n");
    EXPECT_FALSE(exists(output));
    EXPECT_EQ(pool_->selectedGames(), 101U);
    EXPECT_EQ(pool_->usedInGroup(), (GroupCounts{10, 20, 2, 0, 3}));
}

// ---------------------------------------------------------------------------------------------
// Whole runs over several pool shapes and clocks: no game goes to two outputs, every output
// holds exactly its count of games, verbatim and in input order, with as many of each letter
// as its count lines say, no group gets ahead of its share by a whole game, and a run that
// takes every game hands out the whole pool. One more game is then refused.

struct RunCase {
    const char* name;
    GroupCounts sizes;
    std::vector<std::int32_t> counts;  // summing to the pool's size
};

std::ostream& operator<<(std::ostream& os, const RunCase& c) {
    return os << c.name;
}

class SelectRun : public SelectOnPool, public ::testing::WithParamInterface<RunCase> {};

std::uint64_t countFromLine(const std::string& line, std::size_t group) {
    const std::string suffix = std::string(" games ECO ") + ecoLetter(group);
    EXPECT_TRUE(line.size() > suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
        << line;
    return std::stoull(line.substr(0, line.size() - suffix.size()));
}

TEST_P(SelectRun, HandsOutEveryGameOnce) {
    const RunCase& c = GetParam();
    std::uint64_t total = 0;
    for (const std::uint64_t size : c.sizes)
        total += size;
    for (std::int64_t clock = kClock; clock < kClock + 12; ++clock) {
        SCOPED_TRACE("clock " + std::to_string(clock));
        load(c.sizes, clock);
        std::set<std::string> handedOut;
        std::uint64_t selected = 0;
        for (std::size_t call = 0; call < c.counts.size(); ++call) {
            const std::int32_t count = c.counts[call];
            const std::string output = dir_.file("out" + std::to_string(call) + ".pgn");
            clearStreams();
            ASSERT_TRUE(pool_->select(output, count)) << err_.str();
            EXPECT_EQ(err_.str(), "");
            selected += static_cast<std::uint64_t>(count);

            const std::vector<std::string> lines = outLines();
            ASSERT_EQ(lines.size(), 7U);
            EXPECT_EQ(lines[1], "Selecting " + std::to_string(count) + " games from " + output);
            GroupCounts perGroup{};
            for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
                perGroup[g] = countFromLine(lines[2 + g], g);
            }

            const std::string text = readFile(output);
            const std::vector<std::string> names = whiteNames(text);
            EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
            EXPECT_EQ(text, expectedOutput(file_, names));
            GroupCounts lettersInFile{};
            for (const std::string& name : names) {
                ++lettersInFile[static_cast<std::size_t>(name[0] - 'A')];
                EXPECT_TRUE(handedOut.insert(name).second) << name << " handed out twice";
            }
            EXPECT_EQ(lettersInFile, perGroup);

            EXPECT_EQ(pool_->selectedGames(), selected);
            std::uint64_t usedSum = 0;
            for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
                const std::uint64_t used = pool_->usedInGroup()[g];
                usedSum += used;
                EXPECT_LE(used, c.sizes[g]);
                EXPECT_LT(used * total, c.sizes[g] * selected + total)
                    << "group " << ecoLetter(g) << " ahead of its share after call " << call;
            }
            EXPECT_EQ(usedSum, selected);
        }
        ASSERT_EQ(handedOut.size(), total);
        std::set<std::string> wholePool;
        for (const auto& group : file_.groupNames)
            wholePool.insert(group.begin(), group.end());
        EXPECT_EQ(handedOut, wholePool);

        // Every group is used up: one more game goes to some group, which cannot give it.
        clearStreams();
        const std::string beyond = dir_.file("beyond.pgn");
        EXPECT_FALSE(pool_->select(beyond, 1));
        const std::vector<std::string> lines = outLines();
        ASSERT_GE(lines.size(), 3U);
        const std::string& last = lines.back();
        const char letter = last.back();
        EXPECT_EQ(last, std::string("1 games ECO ") + letter);
        for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i], countLine(0, i - 2));
        }
        EXPECT_EQ(err_.str(),
                  std::string("Not enough games with ECO ") + letter + " to chose from\n");
        EXPECT_FALSE(exists(beyond));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SelectRun,
    ::testing::Values(
        RunCase{"WorkedExample", kWorkedSizes, {7, 5, 1, 1, 30, 2, 3, 51}},
        RunCase{"SmallCallsOnUnevenGroups", {7, 13, 0, 5, 21}, {1, 1, 2, 1, 3, 1, 1, 5, 31}},
        // Three calls of 1 and one of 3: the case in which the weights can run out.
        RunCase{"ExhaustingWeights", {1, 3, 1, 0, 1}, {1, 1, 1, 3}},
        RunCase{"OneCallPerGame", {2, 1, 3, 1, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        RunCase{"OneGroupOnly", {0, 0, 9, 0, 0}, {4, 4, 1}},
        RunCase{"OneLargeGroup", {25, 1, 1, 1, 1}, {3, 3, 3, 20}},
        RunCase{"WholePoolAtOnce", {4, 0, 6, 2, 3}, {15}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
