// The lines quorvane-check prints: one per refused game, one per game left out, the summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/CheckReport.h"

namespace quorvane {
namespace {

// Builds refused games and summaries by hand and holds the three kinds of report line to their
// exact text, without reading input or running a check. The table of refusals passes its values
// through refused, which fills a game and its diagnostic, and compares what refusalLine makes of
// each one; the other tests fill a LeftOutGame and two CheckSummary values directly. The expected
// texts are whole lines without a line end.
RefusedGame refused(std::uint64_t number, std::int64_t line, std::int64_t column,
                    std::string message, std::string detail,
                    std::vector<std::pair<std::string, std::string>> facts) {
    RefusedGame game;
    game.number = number;
    game.diagnostic = Diagnostic{line, column, std::move(message), std::move(detail), std::nullopt};
    game.facts = std::move(facts);
    return game;
}

// Facts appear in the order given, between the position and the colon. The detail follows the
// message with nothing in between, which is why "unexpected string " ends in a space. Escaping
// keeps a refusal on one line: a line feed in a value becomes a backslash and n, and byte 0x1B
// becomes the four characters \x1b. A backslash is doubled in a value but stays single in the
// reason.
TEST(RefusalLine, PositionFactsAndReason) {
    const struct {
        const char* name;
        RefusedGame game;
        std::string expected;
    } cases[] = {
        {"eco value and players",
         refused(230, 4599, 0, "ECO beginning with 'A'..'E' expected (in game above current line)",
                 "", {{"ECO", "?"}, {"White", "fabking"}, {"Black", "cmrade"}}),
         "game 230, line 4599 char 0, ECO \"?\", White \"fabking\", Black \"cmrade\": ECO "
         "beginning with 'A'..'E' expected (in game above current line)"},
        {"marker and result",
         refused(7, 12, 9, "Game Termination Marker different from Result", "",
                 {{"marker", "0-1"}, {"Result", "1-0"}}),
         "game 7, line 12 char 9, marker \"0-1\", Result \"1-0\": Game Termination Marker "
         "different from Result"},
        {"no facts", refused(1, 1, 34, "unexpected string ", "en-GB", {}),
         "game 1, line 1 char 34: unexpected string en-GB"},
        {"empty values",
         refused(3, 2, 0, "'ECO' required (in game above current line)", "",
                 {{"White", ""}, {"Black", ""}}),
         "game 3, line 2 char 0, White \"\", Black \"\": 'ECO' required (in game above current "
         "line)"},
        {"quotes and backslashes in values",
         refused(2, 5, 0, "'Black' missing (in game above current line)", "",
                 {{"White", "a \"b\" c\\d"}}),
         "game 2, line 5 char 0, White \"a \\\"b\\\" c\\\\d\": 'Black' missing (in game above "
         "current line)"},
        {"line ends in values and in the reason",
         refused(4, 9, 3, "unexpected string ", "one\ntwo\r\nthree \\n", {{"White", "x\ny\rz"}}),
         "game 4, line 9 char 3, White \"x\\ny\\rz\": unexpected string one\\ntwo\\r\\nthree "
         "\\n"},
        {"control bytes in values",
         refused(6, 1, 1, "'ECO' required (in game above current line)", "",
                 {{"White", std::string("a\tb\x1b[31m\x7f\x01", 10)}}),
         "game 6, line 1 char 1, White \"a\\tb\\x1b[31m\\x7f\\x01\": 'ECO' required (in game "
         "above current line)"},
        {"bytes above 0x7F pass",
         refused(5, 1, 1, "'ECO' required (in game above current line)", "",
                 {{"White", "Andr\xe9 \xc3\xa9"}}),
         "game 5, line 1 char 1, White \"Andr\xe9 \xc3\xa9\": 'ECO' required (in game above "
         "current line)"},
        {"64-bit positions", refused(5000000000, 9000000000, 12, "unexpected ')'", "", {}),
         "game 5000000000, line 9000000000 char 12: unexpected ')'"},
    };
    // The trace names the failing case, and EXPECT_EQ lets the cases after it run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalLine(c.game), c.expected);
    }
}

TEST(LeftOutLine, NamesTheRefusedGame) {
    EXPECT_EQ(leftOutLine(LeftOutGame{5, 6}),
              "game 5: left out of the output, it shares lines with refused game 6");
}

TEST(SummaryLine, CountsAndReasonsInOrder) {
    // With nothing refused the line ends after the count, with no colon and no list.
    CheckSummary none;
    none.gamesRead = 30;
    none.accepted = 30;
    EXPECT_EQ(summaryLine(none), "summary: games read 30, accepted 30, refused 0");

    CheckSummary some;
    some.gamesRead = 474;
    some.accepted = 462;
    some.refused = 12;
    // Reasons are printed in the order of this list, not sorted by count: 2 comes before 10.
    // Together they make the 12 refused, and 462 and 12 make the 474 read.
    some.refusedByReason = {
        {"unexpected string", 2},
        {"ECO beginning with 'A'..'E' expected (in game above current line)", 10}};
    EXPECT_EQ(summaryLine(some),
              "summary: games read 474, accepted 462, refused 12: 2 unexpected string; 10 ECO "
              "beginning with 'A'..'E' expected (in game above current line)");
}

}  // namespace
}  // namespace quorvane
