// The parallel load must give exactly the one-thread result on any cuts and any number of
// threads: the same spans in the same order, the same result, and of several diagnostics in
// different parts only the first in file order, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "load/ParallelIndexer.h"
#include "support/LoadComparison.h"
#include "support/PinnedProcessor.h"
#include "support/RandomPgnText.h"

namespace quorvane {
namespace {

using quorvane::testing::differenceBetween;
using quorvane::testing::goodGames;
using quorvane::testing::lineStarts;
using quorvane::testing::loadExactly;
using quorvane::testing::loadInFrameParts;
using quorvane::testing::loadInParallel;
using quorvane::testing::LoadResult;
using quorvane::testing::RandomPgnText;
using quorvane::testing::withCrLf;

std::vector<std::uint64_t> randomCuts(const std::string& text, std::mt19937& engine,
                                      std::size_t count) {
    std::vector<std::uint64_t> starts = lineStarts(text);
    std::vector<std::uint64_t> cuts;
    for (std::size_t i = 0; i < count && !starts.empty(); ++i)
        cuts.push_back(starts[engine() % starts.size()]);
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

void expectAgreesOnAllThreadCounts(const std::string& text, std::uint32_t seed) {
    const LoadResult expected = loadExactly(text);
    std::mt19937 engine(seed);
    for (unsigned threads = 1; threads <= kMaximumLoadThreads; ++threads) {
        MemorySource source(text);
        const std::vector<std::vector<std::uint64_t>> cutSets = {
            chooseCuts(source, text.size(), threads),
            randomCuts(text, engine, threads),
            randomCuts(text, engine, 3 * threads),
        };
        for (const auto& cuts : cutSets) {
            ASSERT_EQ(differenceBetween(expected, loadInParallel(text, cuts, threads, {})), "")
                << threads << " threads, " << cuts.size() << " cuts";
        }
        // Parts at frames, whose starts fall anywhere, a line start or not.
        std::vector<std::uint64_t> frameStarts;
        for (std::size_t i = 0; i < 6 * threads && !text.empty(); ++i)
            frameStarts.push_back(engine() % text.size());
        std::sort(frameStarts.begin(), frameStarts.end());
        ASSERT_EQ(differenceBetween(expected, loadInFrameParts(text, frameStarts, threads, {})), "")
            << threads << " threads, " << frameStarts.size() << " frames";
    }
}

TEST(ParallelLoad, GoodGamesOnOneToEightThreadsAndAnyCuts) {
    expectAgreesOnAllThreadCounts(goodGames(1, 400), 1);
    expectAgreesOnAllThreadCounts(withCrLf(goodGames(2, 300)), 2);
}

TEST(ParallelLoad, GeneratedTextsWithEveryOddity) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        RandomPgnText generator(seed * 7919);
        expectAgreesOnAllThreadCounts(generator.text(60), seed);
    }
}

// One bad game far in: whatever the parts, the diagnostic is that of the exact reader, with
// its true line and column, printed once.
TEST(ParallelLoad, OneBadGameFarInIsReportedOnceWithItsExactPosition) {
    const std::string before = goodGames(3, 1600);
    const std::string bad = "[White \"w\"]\n[Black \"b\"]\n[ECO \"B00\"]\n\n1. e4 ) 1-0\n\n";
    const std::string text = before + bad + goodGames(4, 400);
    const LoadResult expected = loadExactly(text);
    ASSERT_FALSE(expected.ok);
    ASSERT_EQ(std::count(expected.diagnostics.begin(), expected.diagnostics.end(), '\n'), 1);
    ASSERT_NE(expected.diagnostics.find("unexpected ')'"), std::string::npos);
    expectAgreesOnAllThreadCounts(text, 3);
}

TEST(ParallelLoad, OfBadGamesInSeveralPartsTheFirstInFileOrderIsReported) {
    const std::string first = "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1-0\n\n";
    const std::string second = "[White \"w\"]\n[Black \"b\"]\n[ECO \"B00\"]\n\n1. e4 ] 1-0\n\n";
    const std::string text =
        goodGames(5, 300) + first + goodGames(6, 300) + second + goodGames(7, 300) + second;
    const LoadResult expected = loadExactly(text);
    ASSERT_NE(expected.diagnostics.find("'ECO' required"), std::string::npos);
    expectAgreesOnAllThreadCounts(text, 5);
}

// Blank lines followed by `[` inside comments, strings and variations: cuts there do not
// meet a game start, and the parts after them are read again from where the run before
// them ended.
TEST(ParallelLoad, CutsThatLookLikeGameStartsButAreNot) {
    std::string text;
    const std::vector<std::string> traps = {
        "{ a comment\n\n[Event \"inside\"]\n1-0 }",
        "( a variation\n\n[Event \"inside\"] 1-0 )",
        "; a line comment\n\n[Event \"x\"] (",
        ")",
    };
    for (int i = 0; i < 120; ++i) {
        text += "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n\n1. e4 ";
        text += traps[static_cast<std::size_t>(i) % 3] + " e5 1-0\n\n";
    }
    std::vector<std::uint64_t> trapCuts;
    for (std::size_t at = text.find("\n\n[Event \"inside"); at != std::string::npos;
         at = text.find("\n\n[Event \"inside", at + 1)) {
        trapCuts.push_back(at + 2);
    }
    ASSERT_FALSE(trapCuts.empty());
    const LoadResult expected = loadExactly(text);
    for (unsigned threads : {1U, 2U, 8U}) {
        ASSERT_EQ(differenceBetween(expected, loadInParallel(text, trapCuts, threads, {})), "");
    }
    const std::string failing = text + "[White \"w\"]\n\n1-0 " + traps[3] + "\n" + text;
    const LoadResult refused = loadExactly(failing);
    ASSERT_FALSE(refused.ok);
    expectAgreesOnAllThreadCounts(failing, 9);
}

TEST(ParallelLoad, CutsOutsideTheInputOrNotAtLineStartsChangeNothing) {
    const std::string text = goodGames(8, 50);
    const LoadResult expected = loadExactly(text);
    const std::vector<std::uint64_t> cuts = {
        0, 1, 17, 17, text.size() / 2, text.size() - 1, text.size(), text.size() + 100};
    EXPECT_EQ(differenceBetween(expected, loadInParallel(text, cuts, 4, {})), "");
}

// A frame that starts inside a line, at a game whose tags follow the game before on that line,
// with a bad game after it on the same line and no game start after it: the part's scan could
// not know where that line began, so the diagnostic's column is the exact reader's only when
// the part is read again from where the run before it ended.
TEST(ParallelLoad, APartThatStartsInsideALineIsReadAgainFromTheRunBeforeIt) {
    const std::string lastLine =
        "1. e4 e5 1-0 [White \"w\"] [Black \"b\"] [Result \"1-0\"] [ECO \"C00\"] 1. d4 d5 1-0 ) 2. "
        "c4\n";
    const std::string text = goodGames(10, 40) +
                             "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"B00\"]\n\n" +
                             lastLine;
    const LoadResult expected = loadExactly(text);
    ASSERT_FALSE(expected.ok);
    ASSERT_NE(expected.diagnostics.find("unexpected ')'"), std::string::npos)
        << expected.diagnostics;
    const std::uint64_t insideTheLine = text.size() - lastLine.size() + lastLine.find("[White");
    for (unsigned threads : {1U, 2U}) {
        EXPECT_EQ(differenceBetween(expected, loadInFrameParts(text, {insideTheLine}, threads, {})),
                  "")
            << threads << " threads";
    }
}

TEST(ParallelLoad, ChosenCutsAreGameStartsNearTheMarks) {
    const std::string text = withCrLf(goodGames(9, 200));
    MemorySource source(text);
    const std::vector<std::uint64_t> cuts = chooseCuts(source, text.size(), 8);
    ASSERT_EQ(cuts.size(), 7U);
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        EXPECT_EQ(text[cuts[k]], '[');
        EXPECT_EQ(text.substr(cuts[k] - 4, 4), "\r\n\r\n");
        const std::uint64_t mark = text.size() / 8 * (k + 1);
        EXPECT_GE(cuts[k], mark);
        EXPECT_LT(cuts[k] - mark, 4096U);
        if (k > 0) {
            EXPECT_GT(cuts[k], cuts[k - 1]);
        }
    }
    // Marks that all meet the one game start after a long first game give it once.
    std::string longFirst = "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n";
    for (int move = 1; move <= 500; ++move)
        longFirst += std::to_string(move) + ". Nf3 Nf6 ";
    longFirst += "1-0\n\n";
    const std::string twoGames = longFirst + goodGames(10, 1);
    MemorySource two(twoGames);
    EXPECT_EQ(chooseCuts(two, twoGames.size(), 8), std::vector<std::uint64_t>{longFirst.size()});
    const std::string oneLine(100000, 'x');
    MemorySource plain(oneLine);
    EXPECT_TRUE(chooseCuts(plain, oneLine.size(), 8).empty());
    EXPECT_TRUE(chooseCuts(source, text.size(), 1).empty());
}

TEST(ParallelLoad, ThreadCountIsTheCoresUpToEight) {
    EXPECT_GE(loadThreadCount(), 1U);
    EXPECT_LE(loadThreadCount(), kMaximumLoadThreads);
}

// The processors the process may use count, not those the machine has: pinned to one, a
// large file loads on one thread.
TEST(ParallelLoad, APinnedProcessLoadsOnOneThread) {
    unsigned threads = 0;
    {
        const testing::PinnedToOneProcessor pinned;
        ASSERT_TRUE(pinned.isPinned());
        threads = loadThreadCount();
    }
    EXPECT_EQ(threads, 1U);
}

}  // namespace
}  // namespace quorvane
