// GamePool::load: which input lines each game's span covers, the ECO groups, the clock-seeded
// shuffle and where the generator stands afterwards, and how reading errors end a load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sample/MersenneTwister.h"
#include "sampler/GamePool.h"
#include "support/FixedClock.h"
#include "support/PaddedSource.h"
#include "support/SpanLines.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::makeGame;
using quorvane::testing::TempDir;

using quorvane::testing::Lines;
using quorvane::testing::SpanLines;

constexpr std::int64_t kClock = testing::kFixedTime;
// makeGame() writes eight lines: five tag pairs, a blank line, the movetext, a blank line.
constexpr std::int64_t kGameLines = 8;

// A pool on a fixed clock whose output streams the test can read.
struct PoolOnFixedClock {
    explicit PoolOnFixedClock(std::int64_t clockValue)
        : pool([clockValue] { return clockValue; }, out, err) {}

    std::ostringstream out;
    std::ostringstream err;
    GamePool pool;
};

// The groups come shuffled; sorting their union restores file order.
std::vector<Lines> spansInFileOrder(const EcoGroups& groups, const std::string& file) {
    return SpanLines(quorvane::testing::readFile(file)).inFileOrder(groups);
}

std::vector<Lines> toLines(const GameList<GameSpan>& spans, const std::string& file) {
    return SpanLines(quorvane::testing::readFile(file)).ofEach(spans);
}

std::string withCrLf(std::string_view text) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

// Four tag lines that pass every check; `result` must match the game's termination marker.
std::string tagLines(std::string_view eco, std::string_view result) {
    return "[White \"w\"]\n[Black \"b\"]\n[Result \"" + std::string(result) + "\"]\n[ECO \"" +
           std::string(eco) + "\"]\n";
}

std::string withoutTag(std::string game, std::string_view tagName) {
    const std::string prefix = "[" + std::string(tagName) + " ";
    const std::size_t start = game.find(prefix);
    if (start != std::string::npos) game.erase(start, game.find('\n', start) + 1 - start);
    return game;
}

std::string cannotOpenLine(const std::string& name) {
    return "info string PGN-Parser: file " + name + " line 1 char 0: Cannot open file\n";
}

// --- Spans: which lines each game covers -------------------------------------------------

struct SpanCase {
    const char* name;
    std::string text;  // written with LF; every case also runs with CRLF
    std::vector<Lines> spans;
};

// Keeps the test list readable: gtest would otherwise dump the case's bytes.
void PrintTo(const SpanCase& spanCase, std::ostream* out) {
    *out << spanCase.name;
}

std::vector<SpanCase> spanCases() {
    const std::string first = tagLines("C42", "1-0");  // lines 1 to 4
    const std::string second = tagLines("B01", "0-1");
    return {
        {"MarkerThenLineFeed",
         first + "\n1. e4 e5 1-0\n\n" + second + "\n1. e4 d5 0-1\n\n",
         {{1, 7}, {8, 14}}},
        // The blank keeps the line feed, and with it line 7, for the next game.
        {"MarkerThenBlank",
         first + "\n1. e4 e5 1-0 \n\n" + second + "\n1. e4 d5 0-1\n\n",
         {{1, 6}, {7, 14}}},
        {"TwoBlankLinesBetweenGames",
         first + "\n1. e4 e5 1-0\n\n\n" + second + "\n1. e4 d5 0-1\n\n",
         {{1, 7}, {8, 15}}},
        // Line 7 holds the second game's first tag pair, yet counts to the first game.
        {"NextTagPairDirectlyBelowMarker",
         first + "\n1. e4 e5 1-0\n" + second + "\n1. e4 d5 0-1\n\n",
         {{1, 7}, {8, 13}}},
        // Games one and two both end on line 6: the second covers no line.
        {"TwoGamesEndOnOneLine",
         first +
             "\n1. e4 e5 1-0 [White \"c\"] [Black \"d\"] [Result \"0-1\"] [ECO \"B01\"] "
             "1. d4 0-1 \n\n" +
             tagLines("E60", "1/2-1/2") + "\n1. d4 Nf6 1/2-1/2\n\n",
         {{1, 6}, {7, 6}, {7, 14}}},
        // The file has six lines; the final line feed opens a seventh.
        {"LastMarkerThenFinalLineFeed", first + "\n1. e4 e5 1-0\n", {{1, 7}}},
        {"LastMarkerAtEndOfFile", first + "\n1. e4 e5 1-0", {{1, 6}}},
        {"DrawAndAsteriskMarkers",
         tagLines("D30", "1/2-1/2") + "\n1. d4 d5 1/2-1/2\n\n" + tagLines("A10", "*") +
             "\n1. c4 *\n\n" + tagLines("E20", "*") + "\n1. d4 *",
         {{1, 7}, {8, 14}, {15, 20}}},
        {"CommentDirectlyAfterMarker",
         first + "\n1. e4 e5 1-0{time}\n\n" + second + "\n1. e4 d5 0-1\n\n",
         {{1, 6}, {7, 14}}},
        // A carriage return with no line feed after it is an ordinary blank.
        {"LoneCarriageReturnAfterMarker",
         first + "\n1. e4 e5 1-0\r \n\n" + second + "\n1. e4 d5 0-1\n\n",
         {{1, 6}, {7, 14}}},
        {"TextBeforeTheFirstGame",
         "; exported by hand\n{a comment\nover two lines}\n\n%escape line\n" + first +
             "\n1. e4 e5 1-0\n\n" + second + "\n1. e4 d5 0-1\n\n",
         {{1, 12}, {13, 19}}},
        {"CommentsAndEscapeLinesBetweenGames",
         first + "\n1. e4 e5 1-0\n\n{between games}\n; a remark\n%escape line\n\n" + second +
             "\n1. e4 d5 0-1\n\n",
         {{1, 7}, {8, 18}}},
    };
}

class GamePoolSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(GamePoolSpans, CoverTheExpectedLinesWithLfAndCrLf) {
    const SpanCase& spanCase = GetParam();
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF line ends" : "LF line ends");
        TempDir dir;
        const std::string file =
            dir.write("games.pgn", crlf ? withCrLf(spanCase.text) : spanCase.text);
        PoolOnFixedClock loaded(kClock);
        ASSERT_TRUE(loaded.pool.load(file)) << loaded.err.str();
        EXPECT_EQ(loaded.err.str(), "");
        EXPECT_EQ(spansInFileOrder(loaded.pool.groups(), file), spanCase.spans);
        EXPECT_EQ(loaded.pool.totalGames(), spanCase.spans.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GamePoolSpans, ::testing::ValuesIn(spanCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- ECO groups ------------------------------------------------------------------------------

TEST(GamePoolGroups, FirstLetterOfEcoPicksTheGroup) {
    const struct {
        const char* eco;
        std::size_t group;
    } cases[] = {{"A00", 0}, {"E99", 4}, {"C42", 2}, {"B20", 1},
                 {"D85", 3}, {"A", 0},   {"E", 4},   {"Cxyz", 2}};

    std::string text;
    std::array<std::vector<Lines>, kEcoGroupCount> expected;
    std::int64_t firstLine = 1;
    for (const auto& entry : cases) {
        text += makeGame(entry.eco);
        expected[entry.group].emplace_back(firstLine, firstLine + kGameLines - 1);
        firstLine += kGameLines;
    }
    TempDir dir;
    const std::string file = dir.write("games.pgn", text);
    PoolOnFixedClock loaded(kClock);
    ASSERT_TRUE(loaded.pool.load(file)) << loaded.err.str();
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        std::vector<Lines> lines = toLines(loaded.pool.groups()[g], file);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, expected[g]) << "group " << ecoLetter(g);
    }
}

// --- The shuffle, against an independent computation -----------------------------------------

// File order of the shuffle pool: A has four games, B one, C none, D five and E three.
constexpr std::string_view kShuffleLetters = "ADEABDDAEDAED";

std::string shufflePoolText() {
    std::string text;
    for (const char letter : kShuffleLetters)
        text += makeGame(std::string(1, letter) + "10");
    return text;
}

// Every game of the pool has the same length, and each range ends where the next begins.
EcoGroups shufflePoolInFileOrder() {
    const std::uint64_t gameBytes = makeGame("A10").size();
    EcoGroups groups;
    std::uint64_t begin = 0;
    for (const char letter : kShuffleLetters) {
        groups[static_cast<std::size_t>(letter - 'A')].push_back(
            GameSpan{begin, begin + gameBytes});
        begin += gameBytes;
    }
    return groups;
}

std::mt19937 engineSeededFrom(std::int64_t clockValue) {
    return std::mt19937(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(clockValue) & 0xFFFFFFFFU));
}

// The load's shuffle, computed apart from GamePool: group A first, every position takes one
// draw over the whole group and is swapped with the position drawn when that differs.
EcoGroups shuffledByReference(EcoGroups groups, std::mt19937& engine) {
    for (auto& group : groups) {
        const auto size = static_cast<std::uint32_t>(group.size());
        for (std::uint32_t i = 0; i < size; ++i) {
            const auto j = static_cast<std::uint32_t>(engine() % size);
            if (j != i) std::swap(group[i], group[j]);
        }
    }
    return groups;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> bytesOf(const GameList<GameSpan>& spans) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const GameSpan& span : spans)
        ranges.emplace_back(span.begin, span.end);
    return ranges;
}

void expectGroupsEqual(const EcoGroups& actual, const EcoGroups& expected) {
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        EXPECT_EQ(bytesOf(actual[g]), bytesOf(expected[g])) << "group " << ecoLetter(g);
    }
}

void expectFreshCounters(const GamePool& pool, std::uint64_t expectedTotal) {
    std::uint64_t sizes = 0;
    for (const auto& group : pool.groups())
        sizes += group.size();
    EXPECT_EQ(pool.totalGames(), expectedTotal);
    EXPECT_EQ(pool.totalGames(), sizes);
    EXPECT_EQ(pool.selectedGames(), 0U);
    EXPECT_EQ(pool.usedInGroup(), GroupCounts{});
}

class GamePoolShuffleOrders : public ::testing::TestWithParam<std::int64_t> {};

// The two clocks above 2^32 must seed with their low 32 bits alone.
INSTANTIATE_TEST_SUITE_P(Clocks, GamePoolShuffleOrders,
                         ::testing::Values(std::int64_t{0}, kClock,
                                           (std::int64_t{1} << 32) + kClock,
                                           std::int64_t{0x1FFFFFFFE}));

TEST_P(GamePoolShuffleOrders, OrdersMatchTheReferenceAndTheDrawsContinueAfterThem) {
    const std::int64_t clockValue = GetParam();
    TempDir dir;
    PoolOnFixedClock loaded(clockValue);
    ASSERT_TRUE(loaded.pool.load(dir.write("games.pgn", shufflePoolText()))) << loaded.err.str();

    std::mt19937 engine = engineSeededFrom(clockValue);
    expectGroupsEqual(loaded.pool.groups(), shuffledByReference(shufflePoolInFileOrder(), engine));
    expectFreshCounters(loaded.pool, kShuffleLetters.size());

    MersenneTwister generator;
    for (int draw = 1; draw <= 3; ++draw) {
        EXPECT_EQ(generator.next(), engine()) << "draw " << draw << " after the shuffle";
    }
}

TEST(GamePoolShuffle, OnlyTheLow32BitsOfTheClockSeed) {
    TempDir dir;
    const std::string file = dir.write("games.pgn", shufflePoolText());
    PoolOnFixedClock narrow(kClock);
    PoolOnFixedClock wide((std::int64_t{7} << 32) + kClock);
    ASSERT_TRUE(narrow.pool.load(file));
    ASSERT_TRUE(wide.pool.load(file));
    expectGroupsEqual(wide.pool.groups(), narrow.pool.groups());
}

TEST(GamePoolShuffle, SameClockSameOrdersOtherClockOtherOrders) {
    TempDir dir;
    const std::string file = dir.write("games.pgn", shufflePoolText());
    PoolOnFixedClock first(kClock);
    PoolOnFixedClock again(kClock);
    PoolOnFixedClock nextSecond(kClock + 1);
    ASSERT_TRUE(first.pool.load(file));
    ASSERT_TRUE(again.pool.load(file));
    ASSERT_TRUE(nextSecond.pool.load(file));
    expectGroupsEqual(again.pool.groups(), first.pool.groups());
    EXPECT_NE(nextSecond.pool.groups(), first.pool.groups());
}

// --- How reading ends ----------------------------------------------------------------------------

TEST(GamePoolLoad, ThirdGameWithoutWhiteStopsTheLoadAfterTwoGames) {
    TempDir dir;
    const std::string file =
        dir.write("games.pgn", makeGame("A00") + makeGame("C42") +
                                   withoutTag(makeGame("B12"), "White") + makeGame("D10"));
    PoolOnFixedClock loaded(kClock);
    EXPECT_FALSE(loaded.pool.load(file));
    // The third game runs from line 17 to 23 (it lost a line); its marker is on line 22.
    EXPECT_EQ(loaded.err.str(), "info string PGN-Parser: file " + file +
                                    " line 23 char 0: 'White' missing (in game above current "
                                    "line)\n");
    EXPECT_EQ(toLines(loaded.pool.groups()[0], file), (std::vector<Lines>{{1, 8}}));
    EXPECT_EQ(toLines(loaded.pool.groups()[2], file), (std::vector<Lines>{{9, 16}}));
    EXPECT_TRUE(loaded.pool.groups()[1].empty());
    EXPECT_TRUE(loaded.pool.groups()[3].empty());
    expectFreshCounters(loaded.pool, 2);
}

TEST(GamePoolLoad, ReadingStoppedByADiagnosticStillSeedsAndShuffles) {
    TempDir dir;
    const std::string file = dir.write(
        "games.pgn", shufflePoolText() + withoutTag(makeGame("B12"), "Black") + makeGame("D10"));
    PoolOnFixedClock loaded(kClock);
    EXPECT_FALSE(loaded.pool.load(file));
    EXPECT_NE(loaded.err.str().find("'Black' missing"), std::string::npos) << loaded.err.str();

    std::mt19937 engine = engineSeededFrom(kClock);
    expectGroupsEqual(loaded.pool.groups(), shuffledByReference(shufflePoolInFileOrder(), engine));
    expectFreshCounters(loaded.pool, kShuffleLetters.size());
    EXPECT_EQ(MersenneTwister{}.next(), engine());
}

TEST(GamePoolLoad, UnterminatedLastGameIsNotIndexed) {
    TempDir dir;
    const std::string unterminated = tagLines("E10", "1-0") + "\n1. d4 Nf6 2. c4 e6 3. Nf3";
    PoolOnFixedClock loaded(kClock);
    const std::string file =
        dir.write("games.pgn", makeGame("A00") + makeGame("B00") + unterminated);
    EXPECT_TRUE(loaded.pool.load(file));
    EXPECT_EQ(loaded.err.str(), "");
    EXPECT_EQ(spansInFileOrder(loaded.pool.groups(), file), (std::vector<Lines>{{1, 8}, {9, 16}}));
    expectFreshCounters(loaded.pool, 2);
}

TEST(GamePoolLoad, FilesWithoutGamesLoadEmptyAndStillSeed) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"blank lines", "\n\n  \t\n\n"},
        {"comments", "; a remark\n{a brace comment\nover two lines}\n\n%escape line\n\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TempDir dir;
        PoolOnFixedClock loaded(kClock);
        EXPECT_TRUE(loaded.pool.load(dir.write("games.pgn", entry.text)));
        EXPECT_EQ(loaded.err.str(), "");
        EXPECT_TRUE(SpanLines("").inFileOrder(loaded.pool.groups()).empty());
        expectFreshCounters(loaded.pool, 0);
        // No game takes a draw, so the next output is the first after the clock seed.
        std::mt19937 engine = engineSeededFrom(kClock);
        EXPECT_EQ(MersenneTwister{}.next(), engine());
    }
}

TEST(GamePoolLoad, FileThatCannotBeOpenedIsReportedAndNothingIsSeeded) {
    TempDir dir;
    // A folder is a collection of files (see FolderInputTest).
    for (const std::string& name :
         {dir.file("absent.pgn"), dir.file("no-such-folder/absent.pgn")}) {
        SCOPED_TRACE(name);
        PoolOnFixedClock loaded(kClock);
        MersenneTwister generator;
        generator.seed(4242U);
        EXPECT_FALSE(loaded.pool.load(name));
        EXPECT_EQ(loaded.err.str(), cannotOpenLine(name));
        EXPECT_EQ(loaded.pool.inputFile(), name);
        EXPECT_TRUE(SpanLines("").inFileOrder(loaded.pool.groups()).empty());
        EXPECT_EQ(loaded.pool.totalGames(), 0U);
        std::mt19937 untouched(4242U);
        EXPECT_EQ(generator.next(), untouched()) << "the failed load reseeded or drew";
    }
}

TEST(GamePoolLoad, LoadStartsAfreshAfterASelection) {
    TempDir dir;
    PoolOnFixedClock loaded(kClock);
    ASSERT_TRUE(loaded.pool.load(dir.write("first.pgn", shufflePoolText())));
    ASSERT_TRUE(loaded.pool.select(dir.file("sample.pgn"), 5)) << loaded.err.str();
    ASSERT_EQ(loaded.pool.selectedGames(), 5U);

    const std::string second = dir.write("second.pgn", makeGame("B00") + makeGame("E00"));
    ASSERT_TRUE(loaded.pool.load(second));
    EXPECT_EQ(loaded.pool.inputFile(), second);
    EXPECT_EQ(spansInFileOrder(loaded.pool.groups(), second),
              (std::vector<Lines>{{1, 8}, {9, 16}}));
    expectFreshCounters(loaded.pool, 2);
}

// A load whose input cannot be opened keeps nothing of the load before it: no counters, and
// no input to copy from, so a later copy is refused instead of reading a file that is gone.
TEST(GamePoolLoad, AFailedLoadAfterASelectionKeepsNothingOfTheEarlierLoad) {
    TempDir dir;
    PoolOnFixedClock loaded(kClock);
    ASSERT_TRUE(loaded.pool.load(dir.write("first.pgn", shufflePoolText())));
    ASSERT_TRUE(loaded.pool.select(dir.file("sample.pgn"), 5)) << loaded.err.str();

    const std::string missing = dir.file("missing.pgn");
    EXPECT_FALSE(loaded.pool.load(missing));
    expectFreshCounters(loaded.pool, 0);
    loaded.err.str("");
    const std::vector<std::span<const GameSpan>> noRuns;
    EXPECT_FALSE(loaded.pool.writeSelection(noRuns, dir.file("late.pgn")));
    EXPECT_EQ(loaded.err.str(), "Error opening file " + missing + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("late.pgn")));
}

// --- Line numbers past 2^31 -------------------------------------------------------------------

TEST(GamePoolLoad, OffsetsAndLinesPast2To31) {
    // The first game covers lines 1 to 8 and its second line feed opens line 9; each of the
    // padding's line feeds opens one more line, so the second game's eight lines start at
    // 9 + padding, and the line feed after its marker opens line 16 + padding, the empty line
    // after the final line feed.
    constexpr std::uint64_t kPadding = (std::uint64_t{1} << 31) + 10;
    const std::string first = makeGame("A00");
    const std::string second = makeGame("E99");
    auto source = std::make_unique<testing::PaddedSource>(first, kPadding, '\n', second);
    const std::uint64_t size = source->size();
    PoolOnFixedClock loaded(kClock);
    ASSERT_TRUE(loaded.pool.load(std::move(source), "huge.pgn")) << loaded.err.str();

    EXPECT_EQ(bytesOf(loaded.pool.groups()[0]),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, first.size()}}));
    EXPECT_EQ(bytesOf(loaded.pool.groups()[4]),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{first.size(), size}}));
    expectFreshCounters(loaded.pool, 2);
}

}  // namespace
}  // namespace quorvane
