// The load of an input that arrives through a pipe, in parts found and scanned while it
// comes, must give exactly what the exact reader gives: the same spans, the same result and
// the same first diagnostic, however the bytes come and wherever the marks fall.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "input/spool/SpoolSource.h"
#include "load/ArrivingPartStarts.h"
#include "load/CutSearch.h"
#include "load/ParallelIndexer.h"
#include "os/UnlinkedFile.h"
#include "support/FedPipe.h"
#include "support/LoadComparison.h"
#include "support/RandomPgnText.h"

namespace quorvane {
namespace {

using quorvane::testing::differenceBetween;
using quorvane::testing::goodGames;
using quorvane::testing::loadAsItArrives;
using quorvane::testing::loadExactly;
using quorvane::testing::LoadResult;
using quorvane::testing::RandomPgnText;
using quorvane::testing::withCrLf;

const std::string kBadGame = "[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 1-0\n\n";

struct ArrivingText {
    const char* name;
    std::string text;
};

std::vector<ArrivingText> arrivingTexts() {
    const std::string good = goodGames(11, 300);
    // A comment that holds an empty line and a '[' looks like a game start to the cut search.
    const std::string fakeStart =
        "[White \"a\"]\n[Black \"b\"]\n[ECO \"B01\"]\n[Result \"*\"]\n\n1. e4 {a\n\n[note] "
        "here} d5 *\n\n";
    std::string withFakeStarts;
    for (int i = 0; i < 40; ++i)
        withFakeStarts += goodGames(20 + i, 3) + fakeStart;
    std::string noBlankLines;
    for (int i = 0; i < 200; ++i)
        noBlankLines +=
            "[White \"w\"]\n[Black \"b\"]\n[ECO \"C20\"]\n[Result \"1-0\"]\n1. e4 1-0\n";
    return {
        {"good games", good},
        {"a bad game far in", good + kBadGame + goodGames(12, 50)},
        {"CRLF line ends", withCrLf(good)},
        {"comments that look like game starts", withFakeStarts},
        {"no empty lines between games", noBlankLines},
        {"a last game cut short", good.substr(0, good.size() - 40)},
        {"generated oddities", RandomPgnText(7919).text(120)},
        {"generated oddities, another seed", RandomPgnText(104729).text(120)},
        {"nothing", ""},
        {"one line without its end", "[White \"a\""},
    };
}

// Part sizes below, near and above the cut search's reach, with pipes written a byte, a few
// bytes, a page and a pipe buffer at a time.
struct ArrivalShape {
    std::uint64_t partSize;
    std::size_t piece;
};

constexpr ArrivalShape kShapes[] = {
    {1, 4096},
    {97, 61},
    {1000, 1},
    {4096, 4096},
    {kCutSearchSize + 1, 65536},
    {kArrivingPartSize, 7},
};

TEST(ArrivingLoad, EveryTextPartSizeAndPaceGivesWhatTheExactReaderGives) {
    for (const ArrivingText& text : arrivingTexts()) {
        const LoadResult expected = loadExactly(text.text);
        for (const ArrivalShape& shape : kShapes) {
            for (const unsigned threads : {2u, 3u, 8u}) {
                if (shape.piece == 1 && threads != 3) continue;  // slow to write; once is enough
                EXPECT_EQ(
                    differenceBetween(expected, loadAsItArrives(text.text, threads, shape.partSize,
                                                                {}, shape.piece)),
                    "")
                    << text.name << ", parts of " << shape.partSize << ", pieces of " << shape.piece
                    << ", " << threads << " threads";
            }
        }
    }
}

// Windows smaller than a game make the exact reader take over at every part's edge.
TEST(ArrivingLoad, SmallWindowsAtThePartsEdgesGiveWhatTheExactReaderGives) {
    const std::string text = goodGames(31, 200) + kBadGame;
    const LoadResult expected = loadExactly(text);
    for (const std::size_t window : {kMinimumWindowSize, std::size_t{64}, std::size_t{1000}}) {
        FastPathOptions options;
        options.windowSize = window;
        EXPECT_EQ(differenceBetween(expected, loadAsItArrives(text, 4, 997, options, 333)), "")
            << "a window of " << window;
    }
}

// The count a watcher shows while an input arrives: each game once, also the game at a seam,
// which the part before it and the part after it both scanned.
TEST(ArrivingLoad, TheJoinedCountCountsEveryGameOnce) {
    const std::string text = goodGames(32, 300) + kBadGame;
    for (const std::uint64_t partSize : {std::uint64_t{97}, std::uint64_t{4096}}) {
        SCOPED_TRACE(partSize);
        testing::FedPipe pipe(text, 4096);
        SpoolSource source(pipe.release(), temporaryFolder());
        ASSERT_TRUE(source.isOpen() && source.startTakingIn());
        EcoGroups groups;
        std::ostringstream diagnostics;
        std::atomic<std::uint64_t> joined = 0;
        EXPECT_FALSE(indexGamesAsTheyArrive(source, "input.pgn", diagnostics, groups, 4, {},
                                            partSize, &joined)
                         .complete());
        EXPECT_EQ(gamesIn(groups), 300U);
        EXPECT_EQ(joined.load(), gamesIn(groups));
    }
}

}  // namespace
}  // namespace quorvane
