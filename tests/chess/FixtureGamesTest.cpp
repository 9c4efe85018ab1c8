// Twelve real games, always at hand: they end where chess.js ends and classify as the table says.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "CorpusGames.h"
#include "chess/Fen.h"
#include "chess/MainLine.h"
#include "chess/OpeningTable.h"
#include "chess/San.h"

namespace quorvane::chess {
namespace {

// Runs a small PGN file through the movetext scanner, the SAN reader and the opening table, and
// compares the results with fixed expectations. One test replays the moves and checks their number
// and the final position; the other classifies the same games and checks code, name and ply. Both
// pair the games with kFixtureGames by index, so the rows must stay in the order of the file.
const std::filesystem::path kFixture =
    std::filesystem::path(QUORVANE_CHESS_FIXTURES_DIR) / "lichess-2012-12.pgn";

// plies counts half-moves, so an odd number leaves Black to move: the first game has 25 and its
// position says "b". openingPly is the number of half-moves after which the last named position
// stood on the board, which is usually far before the end of the game.
struct FixtureGame {
    std::size_t plies;
    std::string_view finalPosition;  // the first four FEN fields, as chess.js 1.4 gives them
    std::string_view eco;            // from the shipped table
    std::string_view opening;
    int openingPly;
};

// The server tagged games 4 and 7 with B12 and C53 in 2012, under the names that the table
// now files as B10 and C54; the names agree.
const FixtureGame kFixtureGames[] = {
    {25, "r2kQb1r/pbpp3p/1pn1p3/7B/3PP2q/P1N5/1PP2PPP/R3K2R b KQ -", "C00",
     "French Defense: Normal Variation", 3},
    {35, "7B/pppk1p2/3bp1p1/8/3nN3/3B4/PPPK1PP1/R7 b - -", "D04",
     "Queen's Pawn Game: Colle System, Anti-Colle", 6},
    {21, "r1b1k2r/ppN2ppp/4q3/4p3/2BnP1n1/P2P1N1P/1PP3P1/R1BQ1K1R b kq -", "C50",
     "Four Knights Game: Italian Variation", 8},
    {94, "8/p5p1/6P1/6bP/K1pk4/8/8/8 w - -", "B10", "Caro-Kann Defense: Goldman Variation", 5},
    {46, "r4b1r/pp3kp1/1q6/2ppP2p/5P2/2PP3b/PP1N4/R1B2K2 w - -", "C00",
     "French Defense: La Bourdonnais Variation", 3},
    {63, "8/2pk1p2/7p/3Q2p1/8/6P1/P4P1P/5RK1 b - -", "B00", "Owen Defense", 2},
    {38, "5rk1/p1p2p2/Q2p1n2/2b1p1N1/4P1qp/2PP3b/P4PPB/R4RK1 w - -", "C54",
     "Italian Game: Classical Variation, Giuoco Pianissimo", 12},
    {55, "3r2nQ/1p2kp2/pNp4q/2P3pB/1P6/P2P3P/5PP1/4R1K1 b - -", "C20", "English Opening: The Whale",
     3},
    {73, "3r4/1pQ3k1/2B2pp1/p7/2P1P3/2K2P2/PP6/7R b - -", "A43", "Benoni Defense: Old Benoni", 2},
    {90, "8/5pk1/6b1/8/8/Q4P2/1pq3PK/8 w - -", "A40", "Englund Gambit: Hartlaub-Charlick Gambit",
     4},
    {74, "8/p6k/5R2/6p1/1PpPb1Pp/2P2P1P/P1r3K1/4r3 w - -", "B06", "Modern Defense", 2},
    {93, "8/4K3/r3p3/P1kp3P/2p3p1/R7/7r/8 b - -", "C13",
     "French Defense: Classical Variation, Richter Attack", 13},
};

// Cuts a FEN before its two counters, so "... b KQ - 0 13" becomes "... b KQ -". The loop steps
// from one space to the next, and the fourth space ends the en-passant field. It needs toFen to
// write the counters, since without a fourth space the search would find nothing. The counters are
// thus not compared in these tests.
std::string fourFields(const Position& position) {
    const std::string fen = toFen(position);
    std::size_t end = 0;
    for (int field = 0; field < 4; ++field)
        end = fen.find(' ', end + 1);
    return fen.substr(0, end);
}

TEST(FixtureGames, PlayToWhereChessJsEnds) {
    const std::vector<testing::CorpusGame> games = testing::readCorpusGames(kFixture);
    // Also keeps the index into kFixtureGames in range; without it an extra game in the file would
    // read past the array.
    ASSERT_EQ(games.size(), std::size(kFixtureGames));
    for (std::size_t i = 0; i < games.size(); ++i) {
        const std::vector<std::string_view> sans = mainLineMoves(games[i].movetext);
        // A wrong count does not stop the test, so the replay below can still show where the moves
        // go astray.
        EXPECT_EQ(sans.size(), kFixtureGames[i].plies) << "game " << i + 1;
        Position position = Position::initial();
        for (const std::string_view san : sans) {
            const SanResult result = parseSan(position, san);
            // After a refused move the later ones would be read in the wrong position, so the test
            // ends here, including the games still to come. The message names the game, the move
            // and the reason.
            ASSERT_TRUE(result.ok()) << "game " << i + 1 << ", " << san << ": " << result.error;
            position.play(result.move);
        }
        EXPECT_EQ(fourFields(position), kFixtureGames[i].finalPosition) << "game " << i + 1;
    }
}

TEST(FixtureGames, ClassifyAsTheTableSays) {
    const std::vector<testing::CorpusGame> games = testing::readCorpusGames(kFixture);
    ASSERT_EQ(games.size(), std::size(kFixtureGames));
    // Built once for the whole loop, as the table is the same for every game.
    const OpeningTable table;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const std::vector<std::string_view> sans = mainLineMoves(games[i].movetext);
        // The full game goes in, not just its opening, so this also checks that the many later
        // moves do not disturb the name found early.
        const std::optional<Classification> found = table.classify(sans);
        // Guards the dereferences below, which need a value.
        ASSERT_TRUE(found.has_value()) << "game " << i + 1;
        EXPECT_EQ(found->opening->eco, kFixtureGames[i].eco) << "game " << i + 1;
        EXPECT_EQ(found->opening->name, kFixtureGames[i].opening) << "game " << i + 1;
        // The ply tells apart a right name found at the wrong depth.
        EXPECT_EQ(found->ply, kFixtureGames[i].openingPly) << "game " << i + 1;
    }
}

}  // namespace
}  // namespace quorvane::chess
