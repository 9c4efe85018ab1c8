// The fast path must give exactly what the exact reader gives, on every input: the same
// spans in the same groups, the same diagnostic and the same result. Each case runs with
// every instruction set the processor has, with windows of every size up to the input's
// (so that the window ends on each byte), and as a parallel load cut at each line start.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "load/GameIndexer.h"
#include "support/LoadComparison.h"
#include "support/RandomPgnText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::differenceBetween;
using quorvane::testing::lineStarts;
using quorvane::testing::loadExactly;
using quorvane::testing::loadFast;
using quorvane::testing::loadInParallel;
using quorvane::testing::LoadResult;
using quorvane::testing::makeGame;
using quorvane::testing::RandomPgnText;
using quorvane::testing::withCrLf;

// Every window size from the smallest up to one past the input, on each instruction set.
void expectEveryWindowAgrees(const std::string& text, const LoadResult& expected) {
    for (const SimdLevel level : supportedSimdLevels()) {
        for (std::size_t window = kMinimumWindowSize; window <= text.size() + 1; ++window) {
            ASSERT_EQ(differenceBetween(expected, loadFast(text, {level, window})), "")
                << nameOf(level) << ", window " << window;
        }
    }
}

// One cut at each line start, then cuts at all of them, on two threads.
void expectEveryCutAgrees(const std::string& text, const LoadResult& expected) {
    const std::vector<std::uint64_t> starts = lineStarts(text);
    for (const std::uint64_t cut : starts) {
        ASSERT_EQ(differenceBetween(expected, loadInParallel(text, {cut}, 2, {})), "")
            << "cut at " << cut;
    }
    ASSERT_EQ(differenceBetween(expected, loadInParallel(text, starts, 2, {bestSimdLevel(), 64})),
              "")
        << "cut at every line start";
}

void expectAllPathsAgree(const std::string& text) {
    const LoadResult expected = loadExactly(text);
    expectEveryWindowAgrees(text, expected);
    expectEveryCutAgrees(text, expected);
}

const std::string kGamesBeforeAnErrorOnTheirLine =
    "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"B20\"] e4 1-0 "
    "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"B21\"] d4 1-0 ) rest of the line\nx\n";

struct Case {
    const char* name;
    std::string text;
};

std::string game(const std::string& movetext, const std::string& eco = "B20",
                 const std::string& result = "1-0") {
    return "[White \"w\"]\n[Black \"b\"]\n[Result \"" + result + "\"]\n[ECO \"" + eco + "\"]\n\n" +
           movetext;
}

std::vector<Case> cases() {
    const std::string two = makeGame("A00") + makeGame("C42", "0-1");
    return {
        {"Empty", ""},
        {"OnlyBlanksCommentsAndEscapeLines", "\n \t{c}\n; x\n%esc\n\r\n"},
        {"TwoGames", two},
        {"TwoGamesWithCrLf", withCrLf(two)},
        {"NoFinalLineFeed", two.substr(0, two.size() - 2)},
        {"MarkerThenFinalLineFeed", two.substr(0, two.size() - 1)},
        {"MarkerAtTheVeryEnd", game("1. e4 1-0")},
        {"TwoGamesOnOneLine", game("e4 1-0 ") + game("d4 1-0\n\n")},
        {"GamesEndingOnTheLineOfTheNext", game("e4 1-0 [White \"x\"]\n") + game("1-0\n")},
        {"LoneCarriageReturnsAsBlanks", game("1.\re4\r1-0\r\n") + game("*\r", "D00", "*")},
        {"CarriageReturnAfterMarkerAtEnd", game("e4 1-0\r")},
        {"Draw", game("1. d4 d5 1/2-1/2\n\n", "D02", "1/2-1/2")},
        {"AsteriskWithResultStar", game("e4 *\n", "E00", "*")},
        {"AsteriskWithoutResult", "[White \"w\"]\n[Black \"b\"]\n[ECO \"A00\"]\n1. e4 *\n"},
        {"MarkerDisagreesWithResult", game("e4 0-1\n")},
        {"AsteriskDisagreesWithResult", game("e4 *\n")},
        {"MissingWhite", "[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"A00\"]\n1-0\n"},
        {"EcoOutsideAtoE", game("1-0\n", "F00") + makeGame("A00")},
        {"EmptyEco", game("1-0\n", "")},
        {"LowerCaseEco", game("1-0\n", "e00")},
        {"NearMarkersAreMoves", game("11-0 1-00 a1-0 $11-0 %1-0 }1-0 0-1-0 1-0a 1/2-1/2x \xc3"
                                     "1-0 1-0\n")},
        {"MarkersAfterTokenEnds", game("{c}1-0\n") + game("(e4)0-1\n", "A00", "0-1") +
                                      game("12.1-0\n") + game("[Site \"x\"]1-0\n") +
                                      game("$1 1/2-1/2\n", "C00", "1/2-1/2")},
        {"MarkerAfterStrayBrace", game("e4 } 1-0\n")},
        {"MarkersInCommentsAndVariations", game("{1-0} ; 0-1\n(1-0 (*) 1/2-1/2) e4 1-0\n")},
        {"DeepVariations", game(std::string(300, '(') + "e4" + std::string(300, ')') + " 1-0\n")},
        {"UnclosedVariationAtEnd", game("(e4 (d4) 1-0\n")},
        {"UnexpectedCloseParen", makeGame("A00") + game(") 1-0\n")},
        {"GamesBeforeAnErrorOnTheirLine", kGamesBeforeAnErrorOnTheirLine},
        {"UnexpectedCloseBracket", makeGame("A00") + game("] 1-0\n")},
        {"StringAtGameLevel", makeGame("A00") + game("\"text\" 1-0\n")},
        {"StringInVariation", game("( \"a ) \\\" (\" e4 ) 1-0\n")},
        {"EscapeLines", "%top\n" + game("e4\n%skip ( ) 1-0\n% x\n1-0\n") + "%end"},
        {"EscapeLineInVariation", game("( e4\n%) 1-0\n) 1-0\n")},
        {"PercentNotInFirstColumn", game("e4 % 1-0\n \r%x 0-1\n")},
        {"LineCommentEndsAtCarriageReturn", game("; c\r1-0\n")},
        {"CommentWithBracesAndLineFeeds", game("{ [%clk 0:01] {\n[x] ( ; \n} 1-0\n")},
        {"UnclosedCommentAtEnd", makeGame("A00") + game("{ 1-0\n")},
        {"UnfinishedLastGame", makeGame("A00") + game("1. e4 e5")},
        {"UnfinishedTagPairAtEnd", makeGame("A00") + "[Event \"x"},
        {"TagPairLayouts",
         "[White  \"w\"]\n[Black\t\"b\" ]\n[Result\"1-0\"]\n[ ECO \"A00\"]\n1-0\n"},
        {"EscapesInTagValues",
         "[White \"a\\\"b\"]\n[Black \"c\\\\\"]\n[Result \"1-0\"]\n[ECO \"\\A00\"]\n1-0\n" +
             game("1-0\n")},
        {"TagValueOverLines", game("1-0\n", "B\n00") + game("[Event \"a\nb\"] 1-0\n")},
        {"CommentInsideTagPair", game("[Event {c} \"x\"] 1-0\n")},
        {"TagNameOfDigits", game("[12 \"x\"] 1-0\n")},
        {"TagWithoutValue", game("[Event] 1-0\n")},
        {"TagNotClosed", game("[Event \"x\" [Site \"y\"] 1-0\n")},
        {"DuplicateTagsReplace", game("[Result \"0-1\"] [ECO \"E11\"] 0-1\n")},
        {"HighBytesAndControls", game("\xff\xc3\xa9 \x01 \x7f e4 1-0\n")},
        {"ZeroBytes", game(std::string("e4 \0 d4 1-0\n", 12))},
        {"ByteOrderMark", "\xef\xbb\xbf" + makeGame("A00")},
        {"NagsAndGlyphs", game("e4 $1 $ $12 !? ?! 1-0\n")},
    };
}

class FastPathCases : public ::testing::TestWithParam<Case> {};

TEST_P(FastPathCases, AgreeWithTheExactReaderOnEveryPathWindowAndCut) {
    expectAllPathsAgree(GetParam().text);
}

TEST_P(FastPathCases, AgreeWithCrLfLineEndsToo) {
    expectAllPathsAgree(withCrLf(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FastPathCases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Generated texts with every kind of oddity, on each instruction set with a few windows, and
// cut at random line starts on one to eight threads.
TEST(FastPathGenerated, TextsAgreeOnEveryPath) {
    for (std::uint32_t seed = 1; seed <= 250; ++seed) {
        RandomPgnText generator(seed);
        std::string text = generator.text(1 + static_cast<int>(seed % 25));
        if (seed % 3 == 0) text = withCrLf(text);
        const LoadResult expected = loadExactly(text);
        for (const SimdLevel level : supportedSimdLevels()) {
            for (const std::size_t window : {std::size_t{5}, std::size_t{97}, std::size_t{8192}}) {
                ASSERT_EQ(differenceBetween(expected, loadFast(text, {level, window})), "")
                    << "seed " << seed << ", " << nameOf(level) << ", window " << window;
            }
        }
        std::vector<std::uint64_t> starts = lineStarts(text);
        std::vector<std::uint64_t> cuts;
        std::mt19937 engine(seed);
        for (const std::uint64_t start : starts) {
            if (engine() % 8 == 0) cuts.push_back(start);
        }
        const unsigned threads = 1 + seed % 8;
        ASSERT_EQ(differenceBetween(expected, loadInParallel(text, cuts, threads, {})), "")
            << "seed " << seed << ", " << threads << " threads, " << cuts.size() << " cuts";
    }
}

// Two games of different groups that end on one line, the line crossing the first 64 KiB edge
// of the scan window at each of its parts: the later game's span starts where the earlier's
// ends, whatever the window sees of the line.
TEST(FastPathEdges, GamesEndingOnALineAcrossTheFirst64KiBEdgeGetTheExactSpans) {
    const std::uint64_t edge = std::uint64_t{64} << 10;
    const std::string line =
        "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"B20\"] e4 1-0 "
        "[White \"w\"][Black \"b\"][Result \"0-1\"][ECO \"D21\"] d4 0-1\n";
    const std::string first = makeGame("A00");
    for (std::size_t before = 1; before < line.size(); before += 7) {
        SCOPED_TRACE(before);
        const std::size_t filler = edge - before - first.size() - 3;
        const std::string text =
            first + "{" + std::string(filler, 'x') + "}\n" + line + "\n" + makeGame("E00");
        ASSERT_EQ(text.find(line), edge - before);
        const LoadResult expected = loadExactly(text);
        for (const SimdLevel level : supportedSimdLevels()) {
            for (const std::size_t window : {edge, edge + 64, kChunkSize}) {
                ASSERT_EQ(differenceBetween(expected, loadFast(text, {level, window})), "")
                    << nameOf(level) << ", window " << window;
            }
        }
    }
}

// The exact reader learns where a game's line ends only when it reads that far. When a
// diagnostic stops the reading first, the games before it on that line still get the whole
// line, whatever the reader's chunk size.
TEST(ExactReader, GamesBeforeADiagnosticOnTheSameLineGetTheirWholeLine) {
    const std::string text = kGamesBeforeAnErrorOnTheirLine;
    const LoadResult whole = loadExactly(text);
    ASSERT_FALSE(whole.ok);
    const std::uint64_t lineEnd = text.find('\n') + 1;
    ASSERT_EQ(whole.groups[1].size(), 2U);
    EXPECT_EQ(whole.groups[1][0], (GameSpan{0, lineEnd}));
    EXPECT_EQ(whole.groups[1][1], (GameSpan{lineEnd, lineEnd}));
    for (std::size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
        MemorySource source(text);
        std::ostringstream diagnostics;
        EcoGroups groups;
        EXPECT_FALSE(indexGamesExactly(source, "input.pgn", diagnostics, groups, chunk));
        ASSERT_EQ(groups, whole.groups) << "chunk " << chunk;
        ASSERT_EQ(diagnostics.str(), whole.diagnostics) << "chunk " << chunk;
    }
}

}  // namespace
}  // namespace quorvane
