// Where the parts of a parallel load start: near marks known up front (MarkedPartStarts, the
// frames of a compressed file) and near the multiples of a part size as an input arrives
// (ArrivingPartStarts, a pipe): game starts in order, each part's start before the next one's,
// the last part's too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "load/ArrivingPartStarts.h"
#include "load/MarkedPartStarts.h"
#include "support/RandomPgnText.h"

namespace quorvane {
namespace {

using quorvane::testing::goodGames;

// A game of one long movetext line, with no line in it that could start a game.
std::string longGame() {
    std::string game = "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"A00\"]\n\n";
    for (int move = 1; move <= 300; ++move)
        game += std::to_string(move) + ". Nf3 Nf6 ";
    return game + "1-0\n\n";
}

// Every offset at which a line that follows an empty line (LF or CRLF) starts with '['.
std::vector<std::uint64_t> gameStarts(const std::string& text) {
    std::vector<std::uint64_t> starts;
    for (std::size_t at = 2; at < text.size(); ++at) {
        if (text[at] != '[' || text[at - 1] != '\n') continue;
        if (text[at - 2] == '\n' || (at >= 3 && text[at - 2] == '\r' && text[at - 3] == '\n')) {
            starts.push_back(at);
        }
    }
    return starts;
}

TEST(MarkedPartStarts, EachPartStartsAtTheFirstGameStartBeforeTheNextMark) {
    const std::string before = goodGames(41, 6);
    const std::string text = before + longGame() + goodGames(42, 6);
    const std::uint64_t gameAfter = before.size() + longGame().size();
    // Two marks inside the long game, one inside the games after it, one in the last game.
    const std::uint64_t inside = before.size() + 200;
    const std::uint64_t alsoInside = before.size() + 1000;
    const std::uint64_t inTheGamesAfter = gameAfter + 10;
    const std::uint64_t inTheLastGame = text.size() - 20;
    MemorySource source(text);
    MarkedPartStarts starts(source, {inside, alsoInside, inTheGamesAfter, inTheLastGame},
                            text.size());

    const std::vector<std::uint64_t> games = gameStarts(text);
    const auto firstGameStartAfter = [&](std::uint64_t offset) {
        for (const std::uint64_t start : games)
            if (start > offset) return start;
        return std::uint64_t{0};
    };
    EXPECT_EQ(starts.start(0), 0U);
    // The game start after the long game lies past the next mark: not this part's start.
    EXPECT_EQ(starts.start(1), inside);
    EXPECT_EQ(starts.start(2), gameAfter);
    EXPECT_EQ(starts.start(3), firstGameStartAfter(inTheGamesAfter));
    // The last part has its start too: its mark, with no game start after it.
    EXPECT_EQ(starts.start(4), inTheLastGame);
    EXPECT_EQ(starts.start(5), std::nullopt);
    EXPECT_EQ(starts.nextStartAtLeast(0), inside);
    EXPECT_EQ(starts.nextStartAtLeast(3), inTheLastGame);

    // A game start at the next mark itself is that mark's part's, not this one's.
    MarkedPartStarts atTheMark(source, {inside, gameAfter}, text.size());
    EXPECT_EQ(atTheMark.start(1), inside);
    EXPECT_EQ(atTheMark.start(2), firstGameStartAfter(gameAfter));
}

// A part size far below the cut search's reach: many marks find the same game start, which
// starts one part only.
TEST(ArrivingPartStarts, EachGameStartStartsOnePartInOrder) {
    const std::string text = goodGames(43, 40);
    const std::vector<std::uint64_t> games = gameStarts(text);
    for (const std::uint64_t partSize : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{300}}) {
        SCOPED_TRACE(partSize);
        MemorySource source(text);
        ArrivingPartStarts starts(source, partSize);
        std::vector<std::uint64_t> found;
        for (std::size_t part = 1;; ++part) {
            const std::optional<std::uint64_t> start = starts.start(part);
            if (!start) break;
            found.push_back(*start);
        }
        EXPECT_EQ(starts.start(0), 0U);
        ASSERT_FALSE(found.empty());
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_NE(std::find(games.begin(), games.end(), found[k]), games.end()) << found[k];
            if (k > 0) {
                EXPECT_GT(found[k], found[k - 1]);
            }
        }
        if (partSize == 1) {
            EXPECT_EQ(found, games) << "every game start is near a mark";
        }
    }
}

// The parts forgotten as a load goes on change nothing of the starts asked after them.
TEST(ArrivingPartStarts, ForgettingThePartsBeforeChangesNoLaterStart) {
    const std::string text = goodGames(47, 40);
    MemorySource source(text);
    ArrivingPartStarts remembering(source, 300);
    ArrivingPartStarts forgetting(source, 300);
    for (std::size_t part = 0;; ++part) {
        const std::optional<std::uint64_t> start = remembering.start(part);
        EXPECT_EQ(forgetting.start(part), start) << part;
        EXPECT_EQ(forgetting.nextStartAtLeast(part), remembering.nextStartAtLeast(part)) << part;
        forgetting.forgetBefore(part);
        if (!start) break;
        // Forgotten before it is asked for, the next part is found as well.
        if (part % 3 == 0) forgetting.forgetBefore(part + 1);
    }
}

}  // namespace
}  // namespace quorvane
