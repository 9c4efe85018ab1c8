// The counting load and the games found again by rank, against the load that keeps every range.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "input/MemorySource.h"
#include "input/spool/SpoolSource.h"
#include "load/GameIndexer.h"
#include "load/SparseLoad.h"
#include "load/SparseParallelLoad.h"
#include "os/UnlinkedFile.h"
#include "support/FedPipe.h"
#include "support/LoadComparison.h"
#include "support/RandomPgnText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::loadExactly;
using quorvane::testing::LoadResult;
using quorvane::testing::makeGame;
using quorvane::testing::RandomPgnText;
using quorvane::testing::withCrLf;

using GroupRanks = std::array<std::vector<std::uint64_t>, kEcoGroupCount>;

struct SparseLoad {
    bool ok = false;
    SparseGameIndex index;
    std::string diagnostics;
};

enum class Feed { File, Pipe };

// On one thread, or with `partSize` in parts on three threads: of a file, or of a pipe fed in
// pieces of 100 bytes, taken in as it arrives.
SparseLoad loadSparsely(std::string_view text, std::size_t pointsPerGroup, std::size_t chunk,
                        std::uint64_t partSize = 0, Feed feed = Feed::File) {
    SparseLoad load{false, SparseGameIndex(pointsPerGroup), {}};
    MemorySource source(text);
    std::ostringstream diagnostics;
    if (feed == Feed::Pipe) {
        testing::FedPipe pipe(std::string(text), 100);
        SpoolSource spooled(pipe.release(), temporaryFolder());
        EXPECT_TRUE(spooled.isOpen() && spooled.startTakingIn());
        const std::optional<LoadEnd> end =
            indexGamesSparselyAsTheyArrive(spooled, "input.pgn", diagnostics, load.index, 3,
                                           FastPathOptions{bestSimdLevel(), chunk}, partSize);
        EXPECT_TRUE(end.has_value());
        load.ok = end && end->complete();
    } else if (partSize == 0) {
        load.ok =
            indexGamesSparsely(source, "input.pgn", diagnostics, load.index, chunk).complete();
    } else {
        const std::optional<LoadEnd> end =
            indexGamesSparselyInParts(source, text.size(), "input.pgn", diagnostics, load.index, 3,
                                      FastPathOptions{bestSimdLevel(), chunk}, partSize);
        EXPECT_TRUE(end.has_value());
        load.ok = end && end->complete();
    }
    load.diagnostics = diagnostics.str();
    return load;
}

// Every rank of every group, or every `step`-th from `first`.
GroupRanks ranksOf(const GroupCounts& sizes, std::uint64_t first, std::uint64_t step) {
    GroupRanks ranks;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        for (std::uint64_t r = first; r < sizes[g]; r += step)
            ranks[g].push_back(r);
    }
    return ranks;
}

// The counting load prints and returns what the full load does and counts its groups, and
// each rank found again is the range the full load kept there, by jumps from the restart
// points and by one scan from the start, with the points thinned or not.
void expectSparseAgrees(const std::string& text) {
    const LoadResult full = loadExactly(text);
    for (const std::size_t points : {std::size_t{2}, std::size_t{3}, kRestartPointsPerGroup}) {
        for (const auto& [chunk, partSize, feed] :
             {std::tuple<std::size_t, std::uint64_t, Feed>{7, 0, Feed::File},
              {kChunkSize, 0, Feed::File},
              {kChunkSize, 97, Feed::File},
              {64, 300, Feed::File},
              {kChunkSize, 97, Feed::Pipe},
              {64, 300, Feed::Pipe}}) {
            // A pipe's threads cost more than the points matter to them.
            if (feed == Feed::Pipe && points != 2) continue;
            SCOPED_TRACE("chunk " + std::to_string(chunk) + ", parts of " +
                         std::to_string(partSize) + (feed == Feed::Pipe ? ", piped" : ""));
            const SparseLoad sparse = loadSparsely(text, points, chunk, partSize, feed);
            ASSERT_EQ(sparse.ok, full.ok);
            ASSERT_EQ(sparse.diagnostics, full.diagnostics);
            for (std::size_t g = 0; g < kEcoGroupCount; ++g)
                ASSERT_EQ(sparse.index.sizes()[g], full.groups[g].size()) << ecoLetter(g);
            for (const auto& [first, step] : {std::pair{0, 1}, std::pair{1, 3}, std::pair{2, 5}}) {
                const GroupRanks ranks = ranksOf(sparse.index.sizes(), first, step);
                for (const bool jumps : {true, false}) {
                    MemorySource source(text);
                    const auto spans = findRankedGames(source, sparse.index, ranks, jumps);
                    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
                        for (std::size_t i = 0; i < ranks[g].size(); ++i) {
                            const GameSpan expected = full.groups[g][ranks[g][i]];
                            ASSERT_EQ(spans[g][i], expected)
                                << ecoLetter(g) << " rank " << ranks[g][i] << ", points " << points
                                << ", jumps " << jumps;
                        }
                    }
                }
            }
        }
    }
}

std::string game(const std::string& movetext, const std::string& eco = "B20") {
    return "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"" + eco + "\"]\n\n" + movetext;
}

struct Case {
    const char* name;
    std::string text;
};

std::vector<Case> cases() {
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += makeGame(std::string(1, static_cast<char>('A' + (i * 7) % 5)) + "10");
    return {
        {"Empty", ""},
        {"OneGame", makeGame("C20")},
        {"ManyGames", many},
        {"ManyGamesWithCrLf", withCrLf(many)},
        {"GamesOnOneLine",
         game("e4 1-0 ") + game("d4 1-0 ", "A00") + game("c4 1-0\n", "B00") + game("1-0\n")},
        {"GamesEndingOnTheLineOfTheNext", game("e4 1-0 [White \"x\"]\n", "E00") + game("1-0\n")},
        {"CommentAfterMarkerOverLines",
         game("e4 1-0 {a\n[White \"x\"]\n} \n", "D00") + game("1-0\n") + game("1-0\n", "D10")},
        {"EscapeLinesBetweenGames", "%top\n" + game("e4 1-0\n%x\n") + game("1-0 %y\n", "A00")},
        {"NoFinalLineFeed", many.substr(0, many.size() - 1)},
        {"RefusedGameAfterSome", many + game("e4 0-1\n") + many},
        {"GamesBeforeAnErrorOnTheirLine",
         many + "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"B20\"] e4 1-0 "
                "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"B21\"] d4 1-0 ) rest\nx\n"},
    };
}

class SparseLoadCases : public ::testing::TestWithParam<Case> {};

TEST_P(SparseLoadCases, CountsAndFindsWhatTheFullLoadKeeps) {
    expectSparseAgrees(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, SparseLoadCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SparseLoad, RandomTextsAgreeWithTheFullLoad) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        RandomPgnText random(seed);
        expectSparseAgrees(random.text(30));
    }
}

// The index of a large group keeps at most its points, and doubles its stride to do so.
TEST(SparseLoad, KeepsAtMostItsPointsWhateverTheGroupSize) {
    SparseGameIndex index(4);
    for (std::uint64_t game = 0; game < 1000; ++game) {
        index.gameAccepted(2, 10 * game + 5);
        index.linesEnded(10 * game + 10);
    }
    EXPECT_EQ(index.sizes()[2], 1000U);
    EXPECT_EQ(index.stride(2), 512U);
    EXPECT_EQ(index.restartFor(2, 0), (RankedPoint{0, RestartPoint{0, 0}}));
    EXPECT_EQ(index.restartFor(2, 999),
              (RankedPoint{512, RestartPoint{10 * 511 + 5, 10 * 511 + 10}}));
}

// An index joined from many parts keeps its points as far apart as one load's, so that its
// stride grows with the games alone, not with the number of parts, and every game has a point
// fewer than two strides before it.
TEST(SparseLoad, AnIndexJoinedFromManyPartsKeepsItsPointsAsOneLoadWould) {
    constexpr std::size_t kPoints = 64;
    constexpr std::uint64_t kGamesAPart = 100;
    SparseGameIndex whole(kPoints);
    SparseGameIndex joined(kPoints);
    std::uint64_t game = 0;
    for (int p = 0; p < 1000; ++p) {
        SparseGameIndex part(kPoints, RestartPoint{10 * game, 10 * game});
        for (std::uint64_t i = 0; i < kGamesAPart; ++i, ++game) {
            for (SparseGameIndex* index : {&part, &whole}) {
                index->gameAccepted(3, 10 * game + 5);
                index->linesEnded(10 * game + 10);
            }
        }
        joined.append(part, false);
    }
    ASSERT_EQ(joined.sizes()[3], game);
    EXPECT_LE(joined.stride(3), 2 * whole.stride(3));
    for (std::uint64_t rank = 0; rank < game; rank += 37) {
        const RankedPoint point = joined.restartFor(3, rank);
        EXPECT_LE(point.rank, rank);
        EXPECT_LT(rank - point.rank, 2 * joined.stride(3)) << rank;
        EXPECT_EQ(point.point.previousEnd, 10 * point.rank) << rank;
    }
}

}  // namespace
}  // namespace quorvane
