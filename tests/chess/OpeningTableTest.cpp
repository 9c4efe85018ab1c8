// The opening table: built-in rows, named openings, a transposition, shared and unplayable rows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chess/MainLine.h"
#include "chess/OpeningTable.h"
#include "chess/Position.h"
#include "chess/San.h"

namespace quorvane::chess {
namespace {

// The rows of the five files of src/chess/openings (each has a header line too).
constexpr std::size_t kBuiltInRows = 3807;

// Checks how OpeningTable loads its rows and names games by the deepest table position they reach.
// The tests that need the built-in rows share the one table made here at the first call, while
// those about row handling build small tables from text. classifyText joins the movetext scanner
// to the table for both kinds.
const OpeningTable& builtInTable() {
    static const OpeningTable table;
    return table;
}

// The table receives moves without numbers or comments, because the scanner removes them first.
std::optional<Classification> classifyText(const OpeningTable& table, std::string_view text) {
    const std::vector<std::string_view> moves = mainLineMoves(text);
    return table.classify(moves);
}

TEST(OpeningTable, EveryBuiltInRowPlays) {
    EXPECT_EQ(builtInTable().rowCount(), kBuiltInRows);
    // Reports each refused row with its reason, which a bare count could not show.
    for (const RefusedRow& refused : builtInTable().refusedRows())
        ADD_FAILURE() << refused.reason << ": " << refused.row;
    // Each row of the shipped table ends in a position of its own; a key that merged two
    // positions would lower this count.
    EXPECT_EQ(builtInTable().positionCount(), kBuiltInRows);
}

// ply is the number of half-moves at which the named position was reached, not the length of the
// game.
struct ClassifyCase {
    std::string_view name;
    std::string_view movetext;
    std::string_view eco;
    std::string_view opening;
    int ply;
};

// RuyLopezLater has 8 half-moves, but the last named position comes after 3. Bb5, hence ply 5.
// NimzoByTransposition reaches the NimzoIndian position by another move order and must get the
// same answer. In StopsAtAnIllegalMove the king cannot go from e1 to e3, so the name found after
// 1. e4 e6 stands and d5 is not considered.
const ClassifyCase kClassifyCases[] = {
    {"Sicilian", "1. e4 c5", "B20", "Sicilian Defense", 2},
    {"RuyLopezLater", "1. e4 e5 2. Nf3 Nc6 3. Bb5 h6 4. h3 h5", "C60", "Ruy Lopez", 5},
    {"Najdorf", "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 6. Qd3 h6", "B90",
     "Sicilian Defense: Najdorf Variation", 10},
    {"QueensGambit", "1. d4 d5 2. c4", "D06", "Queen's Gambit", 3},
    {"Grunfeld", "1. d4 Nf6 2. c4 g6 3. Nc3 d5", "D80", "Grünfeld Defense", 6},
    {"NimzoIndian", "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4", "E20", "Nimzo-Indian Defense", 6},
    {"NimzoByTransposition", "1. c4 e6 2. Nc3 Nf6 3. d4 Bb4", "E20", "Nimzo-Indian Defense", 6},
    {"EnglishFromFirstMove", "1. c4 h5 2. h4", "A10", "English Opening", 1},
    {"StopsAtAnIllegalMove", "1. e4 e6 2. Ke3 d5", "C00", "French Defense", 2},
};

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, NamesTheDeepestTablePosition) {
    const ClassifyCase& classifyCase = GetParam();
    const std::optional<Classification> found = classifyText(builtInTable(), classifyCase.movetext);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->opening->eco, classifyCase.eco);
    EXPECT_EQ(found->opening->name, classifyCase.opening);
    EXPECT_EQ(found->ply, classifyCase.ply);
}

INSTANTIATE_TEST_SUITE_P(Games, Classify, ::testing::ValuesIn(kClassifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpeningTable, MovesAndTextsClassifyAlike) {
    Position position = Position::initial();
    std::vector<Move> moves;
    for (const std::string_view san : {"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "a3"}) {
        // The move must be parsed before it is played, as the SAN refers to the position it starts
        // from.
        moves.push_back(parseSan(position, san).move);
        position.play(moves.back());
    }
    const std::optional<Classification> found = builtInTable().classify(moves);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->opening->eco, "E24");
    EXPECT_EQ(found->ply, 7);
    // Gives classify the same line as owned strings, so its answers for moves and for texts can be
    // compared.
    const std::vector<std::string> owned = {"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "a3"};
    const std::optional<Classification> fromStrings = builtInTable().classify(owned);
    ASSERT_TRUE(fromStrings.has_value());
    EXPECT_EQ(fromStrings->opening, found->opening);
}

// The table is built at its first use; threads that share a table not yet built all see it
// whole.
TEST(OpeningTable, ThreadsSharingAFreshTableAgree) {
    // A table of its own, not the shared one, which an earlier test may already have built; here
    // the first use happens inside the threads.
    const OpeningTable table;
    // The views outlive the local result they come from, so they count on the table keeping its
    // text. It is declared first and therefore destroyed last.
    std::vector<std::string_view> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Each thread writes to its own slot and the vector is not resized, so the results need no
        // lock. i is captured by value because the loop changes it.
        threads.emplace_back([&table, &results, i] {
            const std::optional<Classification> found =
                classifyText(table, kClassifyCases[i % std::size(kClassifyCases)].movetext);
            results[i] = found ? std::string_view(found->opening->eco) : "none";
        });
    }
    // Joining must come before the results are read, and a thread destroyed while still joinable
    // would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], kClassifyCases[i % std::size(kClassifyCases)].eco) << i;
}

TEST(OpeningTable, NoMovesOutsideTheTableGiveNothing) {
    // With no moves just the starting position is left, and the built-in table has no name for it.
    EXPECT_FALSE(builtInTable().classify(std::vector<std::string_view>{}).has_value());
    // Black's e5 cannot be White's first move, so nothing is played and the result is the same.
    EXPECT_FALSE(classifyText(builtInTable(), "1. e5").has_value());
}

// The three rows end in one position by two move orders. The last move 2. e4 in the second row is
// a double pawn step, but no black pawn can take on e3, so it must not make that position a
// different one.
TEST(OpeningTable, FirstRowInFileOrderKeepsASharedPosition) {
    const OpeningTable table({"eco\tname\tpgn\nA01\tFirst\t1. e4 e5 2. Nf3\n",
                              "B02\tSecond\t1. Nf3 e5 2. e4\nB03\tThird\t1. e4 e5 2. Nf3\n"});
    // Rows that share a position are still counted; the header line is not.
    EXPECT_EQ(table.rowCount(), 3U);
    EXPECT_EQ(table.positionCount(), 1U);
    const std::optional<Classification> found = classifyText(table, "1. Nf3 e5 2. e4");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->opening->eco, "A01");
    EXPECT_EQ(found->opening->name, "First");
}

// An empty move list ends at the initial position, which every game passes, so it serves as the
// fallback at ply 0 when no later position is named.
TEST(OpeningTable, RowEndingAtTheStartNamesEveryGame) {
    const OpeningTable table({"Z99\tAny game\t\n"});
    const std::optional<Classification> found = classifyText(table, "1. a3");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->opening->eco, "Z99");
    EXPECT_EQ(found->ply, 0);
}

// A carriage return at a row's end does no harm, and refused rows still count as rows. A row is
// ambiguous when its SAN fits two pieces: here the knights on e4 and f3 can both go to g5.
TEST(OpeningTable, UnplayableRowsAreSetAside) {
    const OpeningTable table(
        {"A00\tFine\t1. e4\r\nA01\tIllegal\t1. e5\nA02 no tabs\n"
         "A03\tAmbiguous\t1. Nc3 a6 2. Ne4 a5 3. Nf3 a4 4. Ng5\n"});
    EXPECT_EQ(table.rowCount(), 4U);
    EXPECT_EQ(table.positionCount(), 1U);
    // Refused rows keep the order of the text. The size must be certain before entries 0 and 2 are
    // read.
    ASSERT_EQ(table.refusedRows().size(), 3U);
    EXPECT_EQ(table.refusedRows()[0].reason, san_error::kIllegal);
    EXPECT_EQ(table.refusedRows()[2].reason, san_error::kAmbiguous);
}

}  // namespace
}  // namespace quorvane::chess
