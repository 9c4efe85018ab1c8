// The command line: the count and file-name conversions, and the whole program run as a
// subprocess.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "sampler/CommandLine.h"
#include "support/SamplerText.h"
#include "support/Subprocess.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::kBanner;
using testing::makeGame;
using testing::ProcessResult;
using testing::readFile;
using testing::selectionLines;
using testing::TempDir;

// Checks the two argument conversions on their own, then runs the built program as a child process
// and compares its exit status, its two output streams and the files it leaves behind. Each
// process test works in its own temporary directory: the input is written there first, and runIn
// makes that directory the working directory, so plain file names are enough. Collection ties
// input and output together, since it builds the input from game texts it keeps and later finds
// those texts in an output file, which gives the chosen games as indexes.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The table fixes the grammar: leading white space, at most one sign directly before the digits,
// then digits up to the first other byte. Text without a digit in that place gives 0, so "+-3" and
// "- 3" are 0 and not -3.
TEST(ParseCount, ReadsLikeAtoiAndClampsToThirtyTwoBits) {
    // Forty nines do not fit in 64 bits either, so a parser that sums up in a 64-bit integer and
    // clamps only at the end fails here, though it would pass 99999999999.
    const std::string fortyDigits(40, '9');
    const struct {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"-3", -3},
        {"  +7", 7},
        {"\t\n\v\f\r 8", 8},
        {"\"5\"", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"007", 7},
        {"0", 0},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"2147483648", kMax},
        {"-2147483649", kMin},
        {"99999999999", kMax},
        {"-99999999999", kMin},
        {fortyDigits, kMax},
        {"-" + fortyDigits, kMin},
        {"0000000000000000000000000000042", 42},
    };
    for (const auto& c : cases) {
        // The brackets in the message make an empty text or leading blanks visible when a case
        // fails.
        EXPECT_EQ(parseCount(c.text.c_str()), c.expected) << "text [" << c.text << "]";
    }
}

// The pair goes only when a byte is left between the quotes: two quotes alone stay as they are,
// three become one. Doubled quotes lose just the outer pair, and a quote on one side only is kept.
TEST(StripQuotes, RemovesOneEnclosingPairFromThreeOrMoreBytes) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"\"games.pgn\"", "games.pgn"},
        {"games.pgn", "games.pgn"},
        {"\"\"", "\"\""},
        {"\"", "\""},
        {"", ""},
        {"\"abc", "\"abc"},
        {"abc\"", "abc\""},
        {"\"a\"b\"", "a\"b"},
        {"\"\"\"", "\""},
        {"\"x\"", "x"},
        {"\"\"games.pgn\"\"", "\"games.pgn\""},
        {"'games.pgn'", "'games.pgn'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stripQuotes(c.text), c.expected) << "text [" << c.text << "]";
    }
}

// ---- The program as a subprocess ----

const std::string kUsageBlock =
    "\n\nusage: Quorvane.exe <input pgn file> {<number of games> <output pgn file>}\n\n\n";

// With the temporary directory as working directory the arguments can be bare names, and the
// expected messages can spell them without a path that changes from run to run.
ProcessResult runIn(const TempDir& dir, const std::vector<std::string>& arguments) {
    return testing::runProcess(QUORVANE_BINARY, arguments, dir.path().string());
}

// An input of distinguishable games with known spans. Each game's marker ends its movetext
// line and a blank line follows, so a game's lines run from its first tag down to that blank
// line: the output must hold exactly the text that makeGame gave each chosen game.
class Collection {
  public:
    // `letters` gives the ECO letter of each game, in input order.
    explicit Collection(const std::string& letters) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            // The player's number makes each text unique even where letter and result repeat.
            // Without it gamesIn could take one game for another of the same letter, and the check
            // for disjoint samples would mean nothing.
            spans_.push_back(makeGame(std::string(1, letters[i]) + "42", i % 3 == 0 ? "0-1" : "1-0",
                                      "Player " + std::to_string(i)));
            text_ += spans_.back();
            letters_.push_back(letters[i]);
        }
    }

    const std::string& text() const { return text_; }
    // The index must come from this collection, as gamesIn returns it; it is not checked.
    char letter(int game) const { return letters_[static_cast<std::size_t>(game)]; }

    // The games an output is made of, in its order, or nothing (and a test failure) when it
    // is not a sequence of whole games of this input in input order.
    std::vector<int> gamesIn(const std::string& output) const {
        std::vector<int> games;
        std::size_t position = 0;
        // The search never goes back, which is how input order is enforced. For an output of games
        // 0 and 2, next is 0 at the first match, then 1, which fails to match, then 2. An output
        // of 2 and then 0 runs off the end and is reported.
        std::size_t next = 0;
        while (position < output.size()) {
            while (next < spans_.size() &&
                   output.compare(position, spans_[next].size(), spans_[next]) != 0) {
                ++next;
            }
            // A game cut short at the end of the output lands here too: compare sees fewer bytes
            // than the span has and reports a difference.
            if (next == spans_.size()) {
                ADD_FAILURE() << "no whole game of the input in input order at byte " << position
                              << " of the output";
                return {};
            }
            games.push_back(static_cast<int>(next));
            position += spans_[next].size();
            // Stepping past the matched game means that a second copy of it in the same output is
            // a failure, so the returned indexes are strictly increasing.
            ++next;
        }
        return games;
    }

    // Counts the games per letter in the order A, B, C, D, E. The letter is used as an index into
    // five counters, so a collection passed through here may hold only these letters.
    std::vector<int> lettersOf(const std::vector<int>& games) const {
        std::vector<int> counts(5, 0);
        for (const int game : games)
            ++counts[static_cast<std::size_t>(letter(game) - 'A')];
        return counts;
    }

  private:
    std::string text_;
    std::vector<std::string> spans_;
    std::vector<char> letters_;
};

// 40 games: 16 A, 8 B, 8 C, 4 D and 4 E, the letters spread through the file.
std::string fortyGameLetters() {
    const std::string pattern = "ABACADAEBC";  // 4 A, 2 B, 2 C, 1 D, 1 E
    std::string letters;
    for (int i = 0; i < 4; ++i)
        letters += pattern;
    return letters;
}

// The counts tried are 0, 1, 2, 4 and 6: an input alone or a pair left incomplete. The runs that
// are accepted elsewhere have 3 or 5 arguments.
TEST(QuorvaneProcess, AWrongNumberOfArgumentsGivesTheUsage) {
    TempDir dir;
    // The input named does not exist, so a program that opened it before counting its arguments
    // would report that on standard error.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"missing.pgn"},
        {"missing.pgn", "3"},
        {"missing.pgn", "3", "out.pgn", "4"},
        {"missing.pgn", "3", "out.pgn", "4", "out2.pgn", "5"},
    };
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(arguments.size());
        const ProcessResult result = runIn(dir, arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, kBanner + kUsageBlock);
        EXPECT_EQ(result.err, "");  // the input is never opened
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The quoted name must give the very same message as the bare one, which shows that the quotes are
// gone before the file is opened and named.
TEST(QuorvaneProcess, AMissingInputIsReportedAndNothingIsWritten) {
    TempDir dir;
    for (const std::string& name : {std::string("missing.pgn"), std::string("\"missing.pgn\"")}) {
        SCOPED_TRACE(name);
        const ProcessResult result = runIn(dir, {name, "3", "out.pgn"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, kBanner);
        EXPECT_EQ(result.err,
                  "info string PGN-Parser: file missing.pgn line 1 char 0: Cannot open file\n");
        EXPECT_FALSE(fs::exists(dir.file("out.pgn")));
    }
}

// Three good games come before the refused F40, more than the two asked for. The run still fails,
// so the whole input has to be accepted before an output is created.
TEST(QuorvaneProcess, ARefusedGameStopsTheRunBeforeAnyOutput) {
    TempDir dir;
    const std::string input =
        makeGame("A10") + makeGame("B20") + makeGame("C30") + makeGame("F40") + makeGame("D50");
    dir.write("in.pgn", input);
    const ProcessResult result = runIn(dir, {"in.pgn", "2", "out.pgn"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, kBanner);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The line and column that follow are left open.
    EXPECT_EQ(result.err.rfind("info string PGN-Parser: file in.pgn line ", 0), 0U) << result.err;
    EXPECT_EQ(testing::splitLines(result.err).size(), 1U) << result.err;
    EXPECT_FALSE(fs::exists(dir.file("out.pgn")));
    EXPECT_EQ(readFile(dir.file("in.pgn")), input);
}

TEST(QuorvaneProcess, QuotesAroundFileNamesAreStripped) {
    TempDir dir;
    const Collection collection(fortyGameLetters());
    dir.write("in.pgn", collection.text());
    const ProcessResult result = runIn(dir, {"\"in.pgn\"", "3", "\"out.pgn\""});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("\nSelecting 3 games from out.pgn\n"), std::string::npos)
        << result.out;
    ASSERT_TRUE(fs::exists(dir.file("out.pgn")));
    // A file with the quotes in its name would mean that they were stripped for the progress line
    // but not for opening the output.
    EXPECT_FALSE(fs::exists(dir.file("\"out.pgn\"")));
    EXPECT_EQ(collection.gamesIn(readFile(dir.file("out.pgn"))).size(), 3U);
}

TEST(QuorvaneProcess, ACountIsReadLikeAtoi) {
    TempDir dir;
    const Collection collection(fortyGameLetters());
    dir.write("in.pgn", collection.text());
    const ProcessResult result = runIn(dir, {"in.pgn", "12abc", "out.pgn"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("\nSelecting 12 games from out.pgn\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(collection.gamesIn(readFile(dir.file("out.pgn"))).size(), 12U);
}

// Quotes are stripped from file names but not from counts, so "5" in quotes reads as 0 and is
// refused like the rest.
TEST(QuorvaneProcess, ACountThatIsNotPositiveIsRefused) {
    TempDir dir;
    dir.write("in.pgn", Collection(fortyGameLetters()).text());
    for (const std::string count : {"abc", "-3", "0", "\"5\"", ""}) {
        SCOPED_TRACE("count [" + count + "]");
        const ProcessResult result = runIn(dir, {"in.pgn", count, "out.pgn"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, kBanner);
        EXPECT_EQ(result.err, "No files to select\n");
        EXPECT_FALSE(fs::exists(dir.file("out.pgn")));
    }
}

// Pairs are handled in order, and each is judged only when its turn comes. The first output is
// therefore complete when the second pair is refused, and the third is not tried although its two
// games could be had.
TEST(QuorvaneProcess, ARefusedPairKeepsEarlierOutputsAndStopsTheRun) {
    TempDir dir;
    const Collection collection(fortyGameLetters());
    dir.write("in.pgn", collection.text());
    struct RefusalCase {
        const char* name;
        std::string refusedCount;
        std::string message;
    };
    const std::vector<RefusalCase> cases = {
        {"count 0", "0", "No files to select\n"},
        // 10 + 31 games ask for more than the 40 of the pool.
        {"more games than the pool holds", "31", "Not enough games with ECO "},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by the previous case would otherwise satisfy the check for a.pgn.
        for (const char* name : {"a.pgn", "b.pgn", "c.pgn"})
            fs::remove(dir.file(name));
        const ProcessResult result =
            runIn(dir, {"in.pgn", "10", "a.pgn", c.refusedCount, "b.pgn", "2", "c.pgn"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err.rfind(c.message, 0), 0U) << result.err;
        EXPECT_EQ(testing::splitLines(result.err).size(), 1U) << result.err;
        EXPECT_EQ(result.out.rfind(kBanner + selectionLines(10, "a.pgn", {4, 2, 2, 1, 1}), 0), 0U)
            << result.out;
        ASSERT_TRUE(fs::exists(dir.file("a.pgn")));
        EXPECT_EQ(collection.gamesIn(readFile(dir.file("a.pgn"))).size(), 10U);
        EXPECT_FALSE(fs::exists(dir.file("b.pgn")));
        EXPECT_FALSE(fs::exists(dir.file("c.pgn")));
    }
}

// With group sizes 16, 8, 8, 4, 4 every share of 10 and of 30 games is exact, so the progress
// lines are known without knowing the draws.
TEST(QuorvaneProcess, TwoPairsGetDisjointSamplesOfWholeGames) {
    TempDir dir;
    const Collection collection(fortyGameLetters());
    dir.write("in.pgn", collection.text());
    const ProcessResult result = runIn(dir, {"in.pgn", "10", "a.pgn", "20", "b.pgn"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // Of 40 games the first pair takes 10 x 16 / 40 = 4 A, then 2, 2, 1 and 1. That leaves 12, 6,
    // 6, 3 and 3 of 30, and the second takes 20 x 12 / 30 = 8 A, then 4, 4, 2 and 2.
    EXPECT_EQ(result.out, kBanner + selectionLines(10, "a.pgn", {4, 2, 2, 1, 1}) +
                              selectionLines(20, "b.pgn", {8, 4, 4, 2, 2}));

    const std::vector<int> first = collection.gamesIn(readFile(dir.file("a.pgn")));
    const std::vector<int> second = collection.gamesIn(readFile(dir.file("b.pgn")));
    EXPECT_EQ(first.size(), 10U);
    EXPECT_EQ(second.size(), 20U);
    EXPECT_EQ(collection.lettersOf(first), (std::vector<int>{4, 2, 2, 1, 1}));
    EXPECT_EQ(collection.lettersOf(second), (std::vector<int>{8, 4, 4, 2, 2}));
    std::set<int> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    // Indexes are unique within each output, so the union has 10 + 20 members only when the two
    // share no game.
    EXPECT_EQ(all.size(), 30U) << "a game was given to both outputs";
    EXPECT_EQ(readFile(dir.file("in.pgn")), collection.text());
}

// The generator is seeded from the clock in whole seconds. Two runs are only compared when
// the test saw the same second before the first run and after the second, so a run that
// crosses a second boundary is retried, never taken for a fault.
TEST(QuorvaneProcess, RunsInTheSameSecondMakeTheSameChoices) {
    TempDir dir;
    std::string letters;
    for (int i = 0; i < 20; ++i)
        letters += "ABCDEAABBC";  // 200 games
    dir.write("in.pgn", Collection(letters).text());
    const std::vector<std::string> first = {"in.pgn", "7", "a1.pgn", "5", "b1.pgn"};
    const std::vector<std::string> second = {"in.pgn", "7", "a2.pgn", "5", "b2.pgn"};
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const ProcessResult one = runIn(dir, first);
        const ProcessResult two = runIn(dir, second);
        // The next attempt uses the same four output names, so the comparison below sees only
        // files of the last pair of runs.
        if (std::time(nullptr) != before) continue;
        ASSERT_EQ(one.exitStatus, 0) << one.err;
        ASSERT_EQ(two.exitStatus, 0) << two.err;
        std::string renamed = two.out;
        // The two runs may differ in the output names alone. Just the first occurrence is renamed,
        // so the comparison also expects each name once in the progress text.
        renamed.replace(renamed.find("a2.pgn"), 6, "a1.pgn");
        renamed.replace(renamed.find("b2.pgn"), 6, "b1.pgn");
        EXPECT_EQ(one.out, renamed);
        EXPECT_EQ(readFile(dir.file("a1.pgn")), readFile(dir.file("a2.pgn")));
        EXPECT_EQ(readFile(dir.file("b1.pgn")), readFile(dir.file("b2.pgn")));
        return;
    }
    // Twenty crossings in a row say that the machine is slow, not that the choices differ, so the
    // test is skipped and not failed.
    GTEST_SKIP() << "no two runs fell into the same second";
}

}  // namespace
}  // namespace quorvane
