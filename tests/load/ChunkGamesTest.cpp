// The per-part game lists of the parallel load: what they keep of each game, how the join
// rebuilds the spans from them, and that they give their memory back as they are copied, so
// that a join never holds every game twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "load/ChunkGames.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

TEST(ChunkGames, KeepsGroupsAndLineEndsAndTheJoinChainsTheRanges) {
    ChunkGames games;
    games.gameAccepted(2, 10);
    games.linesEnded(12);
    games.gameAccepted(0, 20);  // two games on one line wait together
    games.gameAccepted(4, 25);
    games.linesEnded(30);
    games.gameAccepted(1, 40);
    games.linesEnded(45);
    ASSERT_EQ(games.size(), 4U);
    EXPECT_EQ(games.ecoGroup(2), 4U);
    EXPECT_EQ(games.end(1), 30U);
    EXPECT_EQ(games.end(2), 30U);

    EcoGroups groups;
    EXPECT_EQ(games.appendTo(groups, 1, 7), 45U);  // the first game is the run before's
    EXPECT_TRUE(groups[2].empty());
    EXPECT_EQ(groups[0], (GameList<GameSpan>{{7, 30}}));
    EXPECT_EQ(groups[4], (GameList<GameSpan>{{30, 30}}));
    EXPECT_EQ(groups[1], (GameList<GameSpan>{{30, 45}}));
}

TEST(ChunkGames, AJoinOfManyGamesKeepsEveryOneInOrder) {
    ChunkGames games;
    constexpr std::uint64_t kGames = 300000;  // several release steps
    for (std::uint64_t i = 0; i < kGames; ++i) {
        games.gameAccepted(i % 5, i * 10 + 5);
        games.linesEnded(i * 10 + 10);
    }
    EcoGroups groups;
    EXPECT_EQ(games.appendTo(groups, 0, 0), kGames * 10);
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        ASSERT_EQ(groups[g].size(), kGames / 5);
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            const std::uint64_t game = i * 5 + g;
            ASSERT_EQ(groups[g][i], (GameSpan{game * 10, game * 10 + 10})) << g << " " << i;
        }
    }
}

#ifdef __linux__
std::size_t residentPages(const void* data, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (::mincore(const_cast<void*>(data), bytes, resident.data()) != 0) return ~std::size_t{0};
    std::size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1;
    return count;
}

TEST(GameListRelease, ReleasedRecordsGiveTheirWholePagesBack) {
    GameList<std::uint64_t> list;
    constexpr std::size_t kRecords = std::size_t{1} << 20;  // 8 MiB
    for (std::size_t i = 0; i < kRecords; ++i)
        list.push_back(i + 1);
    const std::size_t bytes = kRecords * sizeof(std::uint64_t);
    const std::size_t before = residentPages(list.data(), bytes);
    EXPECT_GE(before, bytes / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) - 1);

    list.releaseRecords(1000, kRecords / 2);
    EXPECT_LT(residentPages(list.data(), bytes), before - before / 3);
    // Records outside whole released pages are kept.
    EXPECT_EQ(list[999], 1000U);
    EXPECT_EQ(list[kRecords / 2], kRecords / 2 + 1);
    EXPECT_EQ(list[kRecords - 1], kRecords);
    list.releaseRecords(0, kRecords);
    EXPECT_LT(residentPages(list.data(), bytes), 4U);
}
#endif

}  // namespace
}  // namespace quorvane
