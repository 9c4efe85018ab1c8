// The main-line scanner: what movetext keeps as moves and what it skips.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "chess/MainLine.h"

namespace quorvane::chess {
namespace {

// Feeds short movetexts to mainLineMoves and compares the moves it returns with a list written by
// hand. Each row isolates one piece of PGN syntax, and one parameterised test runs them.
struct MainLineCase {
    std::string_view name;
    std::string_view movetext;
    std::vector<std::string_view> moves;
};

const MainLineCase kMainLineCases[] = {
    {"Plain", "1. e4 e5 2. Nf3 Nc6 1-0", {"e4", "e5", "Nf3", "Nc6"}},
    {"NumbersAttached", "1.e4 e5 2.Nf3 2...Nc6 *", {"e4", "e5", "Nf3", "Nc6"}},
    {"BlackContinuation", "1. e4 {a comment} 1... e5 0-1", {"e4", "e5"}},
    {"CommentWithBrackets", "1. e4 { [%clk 0:10:00] (not a variation) } e5", {"e4", "e5"}},
    {"LineComment", "1. e4 ; the king's pawn (1. d4)\n1... e5 1/2-1/2", {"e4", "e5"}},
    {"NestedVariations",
     "1. e4 (1. d4 d5 (1... Nf6 2. c4) 2. c4) 1... e5 (1... c5) 2. Nf3",
     {"e4", "e5", "Nf3"}},
    {"Nags", "1. e4 $1 e5 $2 2. Nf3 $14", {"e4", "e5", "Nf3"}},
    {"EscapeLine", "1. e4\n% a line for another program e5\ne5", {"e4", "e5"}},
    {"AnnotationsStay", "1. e4!? e5?! 2. Qh5?? Nc6!", {"e4!?", "e5?!", "Qh5??", "Nc6!"}},
    {"SpacedNumbers", "1 . e4 1 ... e5 2 Nf3", {"e4", "e5", "Nf3"}},
    {"CarriageReturns", "1. e4\r\ne5\r\n", {"e4", "e5"}},
    {"Empty", "", {}},
    {"UnclosedComment", "1. e4 { never closed e5", {"e4"}},
    {"StrayCloseParenthesis", "1. e4 ) e5", {"e4", "e5"}},
    {"TagPairAndStringPassedOver", "1. e4 [Annotator \"x\"] e5 \"a\" 2. Nf3", {"e4", "e5", "Nf3"}},
    {"ReadOnPastAResult", "1. e4 1-0 e5 * 2. Nf3", {"e4", "e5", "Nf3"}},
};

class MainLine : public ::testing::TestWithParam<MainLineCase> {};

TEST_P(MainLine, KeepsTheMainLineMoves) {
    // Compares number, order and text of the moves, so a move let through from a variation fails
    // as surely as a lost one.
    EXPECT_EQ(mainLineMoves(GetParam().movetext), GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(Movetexts, MainLine, ::testing::ValuesIn(kMainLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::chess
