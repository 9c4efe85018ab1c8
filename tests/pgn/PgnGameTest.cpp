// PgnGame::read: the games it accepts, its one diagnostic for each refused one, the lines after.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "input/ChunkBuffer.h"
#include "input/FileSource.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "support/Diagnostics.h"
#include "support/ReaderMessages.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::TempDir;
using testing::diagnosticLine;
using testing::kAsteriskDiffersFromResult;
using testing::kBlackMissing;
using testing::kEcoLetterExpected;
using testing::kEcoRequired;
using testing::kMarkerDiffersFromResult;
using testing::kResultMissing;
using testing::kWhiteMissing;

// What a load sees: the tags and the parser's line after each game that `read` accepted,
// and the parser's state and diagnostics once `read` returned false.
struct Outcome {
    // The diagnostic names the file, so a test needs this path to build the line it expects.
    std::string path;
    std::vector<TagMap> games;
    // Runs parallel to `games`: entry i is the line after games[i].
    std::vector<std::int64_t> linesAfterGames;
    bool ok = false;
    std::string diagnostics;
};

// Writes the input to a file and reads games from it until `read` returns false. Every call has
// its own directory, source and parser, so results of different calls are independent.
Outcome readAll(const std::string& input) {
    TempDir dir;
    Outcome outcome;
    outcome.path = dir.write("games.pgn", input);
    std::ostringstream diagnostics;
    FileSource source(outcome.path);
    PgnParser parser(source, outcome.path, diagnostics);
    // One object serves all games of the file, as in a load, so tags left over from an earlier
    // game would show up in a later one.
    PgnGame game;
    // Every accepted game consumes at least one byte, so this bound is never reached by a
    // reader that works.
    while (outcome.games.size() <= input.size() && game.read(parser)) {
        // Stores a copy, because the next `read` works on the same map.
        outcome.games.push_back(game.tags);
        outcome.linesAfterGames.push_back(parser.line());
    }
    // `read` returns false both at a clean end and after an error; only the parser's state tells
    // them apart.
    outcome.ok = parser.ok();
    outcome.diagnostics = diagnostics.str();
    return outcome;
}

// One line of tags that pass every check, and a whole game on two lines.
const std::string kTags = "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"]\n";
const std::string kGame = kTags + "1. e4 1-0\n";

std::string gameWithEco(const std::string& eco) {
    return "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"" + eco + "\"]\n1. e4 1-0\n";
}

struct ErrorCase {
    // Also becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    std::string input;
    std::size_t gamesBefore;
    std::int64_t line;
    // The position is that of the byte behind the last token read, not of the token itself. In
    // `[Result "1-0"] 0-1` the marker takes columns 16 to 18 and the end of file is reported at
    // 19. If a line feed follows the token, it has already opened the next line, which gives
    // column 0.
    std::int64_t column;
    std::string message;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<ErrorCase> errorCases() {
    // Several rows have more than one defect and so fix the order of the checks. The first rows
    // lack White, Black and ECO but expect the marker message, so the marker is compared before
    // the tags are checked. Without a Result tag, `1-0` fails that comparison while `*` passes it
    // and gets the message about the missing Result.
    return {
        // Termination marker against the expected result, in both spellings.
        {"MarkerDiffersFromResult", "[Result \"1-0\"]\n0-1\n", 0, 3, 0, kMarkerDiffersFromResult},
        {"MarkerDiffersAtEndOfFile", "[Result \"1-0\"] 0-1", 0, 1, 19, kMarkerDiffersFromResult},
        {"AsteriskWithResultTag", "[Result \"1-0\"] *", 0, 1, 17, kAsteriskDiffersFromResult},
        {"ResultMarkerWithoutResultTag", "[White \"w\"][Black \"b\"][ECO \"A00\"]\n1. e4 1-0\n", 0,
         3, 0, kMarkerDiffersFromResult},
        {"ResultTagNameIsCaseSensitive",
         "[White \"w\"][Black \"b\"][result \"1-0\"][ECO \"A00\"]\n1. e4 1-0\n", 0, 3, 0,
         kMarkerDiffersFromResult},
        {"LaterResultTagIsTheExpectedResult", "[Result \"1-0\"]" + kTags + "[Result \"0-1\"] 1-0\n",
         0, 3, 0, kMarkerDiffersFromResult},

        // Tokens that have no place at game level.
        {"UnexpectedString", "1. e4 \"hello world\" e5", 0, 1, 20, "unexpected string hello world"},
        {"UnexpectedStringWithEscapedQuote", "e4 \"a\\\"b\"", 0, 1, 10, "unexpected string a\"b"},
        {"UnexpectedEmptyString", "e4 \"\"\n", 0, 2, 0, "unexpected string "},
        {"UnexpectedCloseParen", "1. e4 )", 0, 1, 8, "unexpected ')'"},
        {"CloseParenAfterAClosedVariation", "1. e4 (e5) )", 0, 1, 13, "unexpected ')'"},
        {"UnexpectedCloseBracket", "e4 ]\n", 0, 2, 0, "unexpected ']'"},

        // Tag pairs.
        {"TagNameIsAString", "[\"White\" \"x\"]", 0, 1, 9, "symbol expected"},
        {"TagNameOfDigitsOnly", "[123 \"x\"]", 0, 1, 5, "symbol expected"},
        {"TagWithoutNameOrValue", "[]\n", 0, 2, 0, "symbol expected"},
        {"EndOfFileBeforeTagName", "[", 0, 1, 2, "symbol expected"},
        {"TagValueIsASymbol", "[White x]", 0, 1, 9, "string expected"},
        {"TagWithoutValue", "[White]", 0, 1, 8, "string expected"},
        {"TagNotClosedBeforeTheNextTag", "[White \"a\"\n[Black \"b\"]", 0, 2, 2, "']' expected"},
        {"EndOfFileBeforeClosingBracket", "[White \"a\"", 0, 1, 11, "']' expected"},

        // Variations.
        {"EndOfFileInVariation", "1. e4 (1... d5\n", 0, 2, 1, "unexpected end of file"},
        {"EndOfFileInNestedVariation", "1. e4 (e5 (d5) ", 0, 1, 16, "unexpected end of file"},
        {"MarkersInsideAnOpenVariation", "1. e4 (1-0 *\n", 0, 2, 1, "unexpected end of file"},
        {"EscapeLineInVariationHidesItsCloseParen", kTags + "1. e4 (e5\n%)", 0, 3, 3,
         "unexpected end of file"},

        // Tag checks, in their order, reported just behind the termination marker.
        {"WhiteMissingIsReportedBeforeEco", "[Black \"b\"][Result \"1-0\"]\n1. e4 1-0\n", 0, 3, 0,
         kWhiteMissing},
        {"WhiteNameIsCaseSensitive",
         "[white \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"]\n1. e4 1-0\n", 0, 3, 0,
         kWhiteMissing},
        {"BlackMissing", "[White \"w\"][Result \"1-0\"][ECO \"A00\"]\n1. e4 1-0\n", 0, 3, 0,
         kBlackMissing},
        {"ResultMissing", "[White \"w\"][Black \"b\"][ECO \"A00\"]\n1. e4 *\n", 0, 3, 0,
         kResultMissing},
        {"EcoMissing", "[White \"w\"][Black \"b\"][Result \"1-0\"]\n1. e4 1-0\n", 0, 3, 0,
         kEcoRequired},
        {"EcoNameIsCaseSensitive",
         "[White \"w\"][Black \"b\"][Result \"1-0\"][Eco \"A00\"]\n1. e4 1-0\n", 0, 3, 0,
         kEcoRequired},
        {"EcoBeginningWithF", gameWithEco("F00"), 0, 3, 0, kEcoLetterExpected},
        {"EcoBeginningWithByteBelowA", gameWithEco("@00"), 0, 3, 0, kEcoLetterExpected},
        {"EcoInLowerCase", gameWithEco("a00"), 0, 3, 0, kEcoLetterExpected},
        {"EcoEmpty", gameWithEco(""), 0, 3, 0, kEcoLetterExpected},
        {"EcoQuestionMark", gameWithEco("?"), 0, 3, 0, kEcoLetterExpected},
        {"EcoWithLeadingBlank", gameWithEco(" A00"), 0, 3, 0, kEcoLetterExpected},
        {"EcoBeginningWithHighByte",
         gameWithEco("\xC3\x81"
                     "00"),
         0, 3, 0, kEcoLetterExpected},
        {"TagCheckPositionIsRightAfterTheMarker",
         "[White \"w\"][Result \"1-0\"]\n1. e4 1-0 {end}\n", 0, 2, 10, kBlackMissing},

        // Errors after good games: the games before still count, and tags start afresh.
        {"ErrorInTheSecondGame", kGame + "[Event \"x\"\n", 1, 4, 1, "']' expected"},
        {"TagsDoNotCarryOverToTheNextGame",
         kGame + "[Black \"b\"][Result \"1-0\"][ECO \"A00\"]\n1-0\n", 1, 5, 0, kWhiteMissing},
    };
}

class ReaderError : public ::testing::TestWithParam<ErrorCase> {};

// The whole diagnostic output is compared, so a second line after the right one fails as well.
TEST_P(ReaderError, PrintsOneDiagnosticLineAndStops) {
    const ErrorCase& errorCase = GetParam();
    const Outcome outcome = readAll(errorCase.input);
    EXPECT_EQ(outcome.games.size(), errorCase.gamesBefore);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.diagnostics,
              diagnosticLine(outcome.path, errorCase.line, errorCase.column, errorCase.message));
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderError, ::testing::ValuesIn(errorCases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // refuses duplicates within a suite.
                             return std::string(info.param.name);
                         });

// Has no position or message, because every row expects silence; only the number of accepted games
// varies.
struct CleanEndCase {
    const char* name;
    std::string input;
    std::size_t games;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const CleanEndCase& c, std::ostream* out) {
    *out << c.name;
}

// A fixture has one parameter type, so these cases cannot share the one for errors.
class ReaderCleanEnd : public ::testing::TestWithParam<CleanEndCase> {};

// The end of the input at game level is no error, also inside a game that never got its
// termination marker: that game is dropped.
TEST_P(ReaderCleanEnd, StopsWithoutMessage) {
    const CleanEndCase& endCase = GetParam();
    const Outcome outcome = readAll(endCase.input);
    EXPECT_EQ(outcome.games.size(), endCase.games);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.diagnostics, "");
}

// Tags alone never complete a game: two tag sections without a marker give none. A marker within
// parentheses does not complete one either, and in UnterminatedLastGame only the finished first
// game counts.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderCleanEnd,
    ::testing::Values(CleanEndCase{"EmptyFile", "", 0},
                      CleanEndCase{"WhiteSpaceOnly", " \n\t\r\n", 0},
                      CleanEndCase{"CommentsOnly", "{a}\n; b\n", 0},
                      CleanEndCase{"EscapeLinesOnly", "% one [\n% two \"", 0},
                      CleanEndCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", 0},
                      CleanEndCase{"UnterminatedGameAlone", "[White \"w\"]\n1. e4 e5", 0},
                      CleanEndCase{"UnterminatedLastGame", kGame + kTags + "1. e4 e5\n", 1},
                      CleanEndCase{"TagSectionsWithoutMovetext", kTags + "\n" + kTags, 0},
                      CleanEndCase{"MarkerOnlyInsideAClosedVariation", kTags + "1. e4 (1-0)\n", 0}),
    [](const ::testing::TestParamInfo<CleanEndCase>& info) {
        return std::string(info.param.name);
    });

// Sets up its own parser because Outcome keeps neither the line nor the tags left after a `read`
// that returned false.
TEST(PgnGame, EmptyFileLeavesTheParserOnLineOne) {
    TempDir dir;
    const std::string path = dir.write("empty.pgn", "");
    std::ostringstream diagnostics;
    FileSource source(path);
    PgnParser parser(source, path, diagnostics);
    PgnGame game;
    EXPECT_FALSE(game.read(parser));
    EXPECT_TRUE(parser.ok());
    EXPECT_EQ(parser.line(), 1);
    EXPECT_TRUE(game.tags.empty());
    EXPECT_EQ(diagnostics.str(), "");
}

TEST(PgnGame, AcceptedGameKeepsEveryTagAndPassesOverTheMovetext) {
    const Outcome outcome = readAll(
        "[Event \"Say \\\"hi\\\"\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1/2-1/2\"]\n"
        "[ECO \"D37\"]\n\n1. d4 {a comment} d5 $1 2. c4 (2. Nf3 Nf6) ; to the end\n"
        "2... e6 1/2-1/2\n\n");
    ASSERT_EQ(outcome.games.size(), 1U) << outcome.diagnostics;
    // Compares the whole map, so an extra tag would fail as well as a missing one.
    EXPECT_EQ(outcome.games[0], (TagMap{{"Event", "Say \"hi\""},
                                        {"White", "w"},
                                        {"Black", "b"},
                                        {"Result", "1/2-1/2"},
                                        {"ECO", "D37"}}));
    // The marker's line feed is the lookahead, so the parser already counts the next line.
    EXPECT_EQ(outcome.linesAfterGames, (std::vector<std::int64_t>{9}));
    EXPECT_TRUE(outcome.ok);
}

// A hostile game of some hundred thousand distinct tag names: a map searched name by name
// takes minutes over it, one indexed by name a fraction of a second. Its tags are all kept, a
// repeated name keeps its last value, and the game after it, with few tags, is read as ever.
TEST(PgnGame, AGameOfManyDistinctTagNamesIsReadWhole) {
    constexpr int kNames = 300000;
    std::string input = "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n";
    for (int i = 0; i < kNames; ++i)
        input += "[T" + std::to_string(i) + " \"v\"]\n";
    input += "[T17 \"again\"]\n[ECO \"B01\"]\n\n1. e4 d5 1-0\n\n";
    input += "[White \"x\"]\n[Black \"y\"]\n[Result \"0-1\"]\n\n1. e4 d5 0-1\n";
    const Outcome outcome = readAll(input);
    ASSERT_EQ(outcome.games.size(), 1U);
    const TagMap& tags = outcome.games[0];
    EXPECT_EQ(tags.size(), static_cast<std::size_t>(kNames) + 4);
    EXPECT_EQ(tags.at("T17"), "again");
    EXPECT_EQ(tags.at("T299999"), "v");
    EXPECT_EQ(tags.at("ECO"), "B01");
    EXPECT_FALSE(tags.contains("T300000"));
    const std::int64_t afterSecondGame = kNames + 14;
    EXPECT_EQ(outcome.diagnostics, diagnosticLine(outcome.path, afterSecondGame, 0, kEcoRequired));
}

TEST(PgnGame, LineAfterEachGameIsTheLineBehindItsMarker) {
    const Outcome outcome = readAll(kGame + "\n" + kTags + "1. e4 e5\n2. Nf3 1-0");
    ASSERT_EQ(outcome.games.size(), 2U) << outcome.diagnostics;
    EXPECT_EQ(outcome.linesAfterGames, (std::vector<std::int64_t>{3, 6}));
}

TEST(PgnGame, AsteriskEndsAGameWhoseResultIsAsterisk) {
    const Outcome outcome = readAll("[White \"w\"][Black \"b\"][Result \"*\"][ECO \"B00\"] *");
    ASSERT_EQ(outcome.games.size(), 1U) << outcome.diagnostics;
    EXPECT_EQ(outcome.games[0].at("Result"), "*");
}

TEST(PgnGame, OnlyTheFirstEcoByteAndThePresenceOfNamesCount) {
    // The last value has arbitrary bytes, even a high one, after a valid first letter.
    for (const char* eco : {"A", "E", "A00", "E99", "Cxyz\xFF"}) {
        const Outcome outcome = readAll(gameWithEco(eco));
        EXPECT_EQ(outcome.games.size(), 1U) << "ECO \"" << eco << "\": " << outcome.diagnostics;
    }
    // Empty names pass, because the check asks whether the tag is there and not what it contains.
    const Outcome emptyNames = readAll("[White \"\"][Black \"\"][Result \"*\"][ECO \"C\"] *");
    EXPECT_EQ(emptyNames.games.size(), 1U) << emptyNames.diagnostics;
}

TEST(PgnGame, TagsAfterTheMovesCount) {
    // The tags are checked once the marker is reached, so a tag may stand anywhere before it. In
    // the second game the Result tag comes directly before the marker that is compared with it.
    const Outcome outcome = readAll(
        "[White \"w\"][Black \"b\"][ECO \"C20\"]\n1. e4 e5 [Result \"1-0\"] 1-0\n"
        "[White \"w\"] 1. e4 [Black \"b\"] e5 [ECO \"B20\"] 2. Nf3 [Result \"0-1\"] 0-1\n");
    ASSERT_EQ(outcome.games.size(), 2U) << outcome.diagnostics;
    EXPECT_EQ(outcome.games[0].at("Result"), "1-0");
    EXPECT_EQ(outcome.games[1],
              (TagMap{{"White", "w"}, {"Black", "b"}, {"ECO", "B20"}, {"Result", "0-1"}}));
}

TEST(PgnGame, RepeatedTagKeepsTheLastValue) {
    // The earlier values would be refused: F00 has no valid letter and `1-0` differs from the
    // marker `0-1`. The game passes only if the checks use the values that stand when the marker
    // is read.
    const Outcome outcome = readAll(
        "[White \"first\"][White \"second\"][Black \"b\"][Result \"1-0\"][ECO \"F00\"]"
        "[ECO \"B01\"][Result \"0-1\"]\n1. e4 0-1\n");
    ASSERT_EQ(outcome.games.size(), 1U) << outcome.diagnostics;
    EXPECT_EQ(outcome.games[0].at("White"), "second");
    EXPECT_EQ(outcome.games[0].at("ECO"), "B01");
    EXPECT_EQ(outcome.games[0].at("Result"), "0-1");
    // Seven tag pairs with four different names leave four entries.
    EXPECT_EQ(outcome.games[0].size(), 4U);
}

TEST(PgnGame, EscapeLinesAtGameLevelArePassedOver) {
    // The escape lines hold unbalanced brackets, a quote and an open brace, each of which would
    // derail the reading if it were seen as a token.
    const Outcome withEscapes = readAll("%header ( \" { [\n" + kGame + "% between games ] )\n" +
                                        kTags + "% between tags and moves (\n1. e4 1-0\n");
    const Outcome without = readAll(kGame + kTags + "1. e4 1-0\n");
    ASSERT_EQ(withEscapes.games.size(), 2U) << withEscapes.diagnostics;
    EXPECT_EQ(withEscapes.games, without.games);
    EXPECT_EQ(withEscapes.linesAfterGames, (std::vector<std::int64_t>{4, 8}));
    EXPECT_TRUE(withEscapes.ok);
}

// An escape line inside a variation is passed over whole, as at game level, so nothing on it
// opens or closes a variation, a string or a comment.
TEST(PgnGame, EscapeLineInsideAVariationIsPassedOverWhole) {
    // In the first game the `)` on the escape line would close the variation too early, and in the
    // second the three `(` would leave it open. The third game has its `%` in the middle of a
    // line, where it starts no escape line, so the `)` behind it does close the variation.
    const Outcome outcome = readAll(kTags + "1. e4 (1. d4\n% ) ( \" { [\n1... d5) 1-0\n" + kTags +
                                    "1. e4 (e5\n%(((\n) 1-0\n" + kTags + "1. e4 (e5 %) 1-0\n");
    EXPECT_EQ(outcome.games.size(), 3U);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.diagnostics, "");
}

TEST(PgnGame, VariationHidesMarkersStringsAndTags) {
    // Outside parentheses each of these would matter: `0-1` differs from the Result tag, the inner
    // tag would replace that value, and the string and the lone `]` are errors.
    const Outcome outcome = readAll(kTags +
                                    "1. e4 (1. d4 0-1) (1-0) (*) ([Result \"0-1\"] \"s\" ] [) "
                                    "(1/2-1/2 (0-1)) e5 1-0\n");
    ASSERT_EQ(outcome.games.size(), 1U) << outcome.diagnostics;
    EXPECT_EQ(outcome.games[0].at("Result"), "1-0");
    // Four entries are those of kTags, so the tag in the variation neither replaced nor added one.
    EXPECT_EQ(outcome.games[0].size(), 4U);
    EXPECT_EQ(outcome.linesAfterGames, (std::vector<std::int64_t>{3}));
}

// The parser reads the file in chunks of this size.
constexpr std::size_t kReadChunk = kChunkSize;  // the reader's chunk

// Two games, the second refused, read alone and then behind enough line feeds to put the end
// of the first chunk on each of their bytes in turn: the games, the lines after them and the
// diagnostic must only move down by the number of line feeds.
TEST(PgnGame, ChunkBoundaryOnAnyByteChangesNothing) {
    const std::string games =
        "[Event \"e\"][White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"]\r\n"
        "%escape ( line\r\n"
        "1. e4 {a\r\ncomment} e5 2. Nf3 $1 (2. d4 ; line (\r\n d5 (2... c5)) \x80"
        "1-0 Nc6 a\rb 3. Bb5 1-0\r\n\r\n"
        "[White \"w\"][Black \"b\"][ECO \"B00\"]\r\n1. e4 c5 0-1\r\n";
    const Outcome alone = readAll(games);
    // Everything below is measured against this reading, so it has to be right first.
    ASSERT_EQ(alone.games.size(), 1U);
    EXPECT_EQ(alone.linesAfterGames, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(alone.diagnostics, diagnosticLine(alone.path, 9, 0, kMarkerDiffersFromResult));

    // Collects the failing offsets instead of stopping at the first, so that one run shows which
    // bytes are sensitive.
    std::string failures;
    // At 0 the line feeds fill the first chunk and the text starts in the second; at games.size()
    // the text ends exactly with the first chunk. The subtraction needs a text no longer than a
    // chunk, as it is unsigned and would wrap.
    for (std::size_t inFirstChunk = 0; inFirstChunk <= games.size(); ++inFirstChunk) {
        const auto lineFeeds = static_cast<std::int64_t>(kReadChunk - inFirstChunk);
        const Outcome shifted = readAll(std::string(kReadChunk - inFirstChunk, '\n') + games);
        // Built from this reading's own path, since every readAll makes a new directory. The
        // column stays 0 because line feeds in front move only the line.
        const std::string expectedDiagnostics =
            diagnosticLine(shifted.path, 9 + lineFeeds, 0, kMarkerDiffersFromResult);
        if (shifted.games != alone.games ||
            shifted.linesAfterGames != std::vector<std::int64_t>{6 + lineFeeds} ||
            shifted.diagnostics != expectedDiagnostics) {
            failures += std::to_string(inFirstChunk) +
                        " bytes in the first chunk: " + std::to_string(shifted.games.size()) +
                        " games, " + shifted.diagnostics;
        }
    }
    EXPECT_EQ(failures, "");
}

// A reader that called itself for each parenthesis would need a million nested calls here and
// could exhaust the stack. Nesting has to be counted instead.
TEST(PgnGame, DeepNestingReadsWithoutRecursion) {
    constexpr std::size_t kDepth = 1'000'000;
    const std::string open(kDepth, '(');
    const Outcome closed = readAll(kTags + "1. e4 " + open + std::string(kDepth, ')') + " 1-0\n");
    EXPECT_EQ(closed.games.size(), 1U) << closed.diagnostics;
    EXPECT_TRUE(closed.ok);

    const Outcome unclosed = readAll(kTags + "1. e4 " + open);
    EXPECT_EQ(unclosed.diagnostics,
              diagnosticLine(unclosed.path, 2, 6 + kDepth + 1, "unexpected end of file"));
}

}  // namespace
}  // namespace quorvane
