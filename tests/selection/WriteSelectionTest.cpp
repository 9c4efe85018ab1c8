// GamePool::writeSelection: which input lines reach the output file, and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "selection/GamePool.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr std::size_t kBuffer = std::size_t{1} << 20;  // the read and write buffer size

// A constant time, so that no result depends on when the test runs.
std::int64_t fixedClock() {
    return 1766370000;
}

// "line first\n" ... "line last\n".
std::string numberedLines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

bool haveDevFull() {
    // With an error code, exists() answers false instead of throwing; access() then asks for write
    // permission, since the tests open the device for writing.
    std::error_code error;
    return fs::exists("/dev/full", error) && ::access("/dev/full", W_OK) == 0;
}

// Spans are given as first and last line, counted from 1 and both included. loadInput() has to run
// before write(), as it sets the pool's input name; it also empties both streams, so that what
// they hold afterwards comes from writeSelection.
class WriteSelection : public ::testing::Test {
  protected:
    // The pool takes its input name from load(); the lines it copies are read again by name
    // when writing, so an empty file is loaded and then replaced by the text under test.
    void loadInput(std::string_view content) {
        writeFile(input, "");
        ASSERT_TRUE(pool.load(input));
        ASSERT_EQ(pool.inputFile(), input);
        writeFile(input, content);
        out.str("");
        err.str("");
    }

    bool write(std::vector<GameSpan> spans) { return write(std::move(spans), output); }
    bool write(std::vector<GameSpan> spans, const std::string& name) {
        // The spans go on in the order the test lists them; putting them into input order is left
        // to writeSelection.
        return pool.writeSelection(spans, name);
    }

    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    GamePool pool{fixedClock, out, err};
    const std::string input = dir.file("input.pgn");
    const std::string output = dir.file("output.pgn");
};

struct CopyCase {
    const char* name;
    std::string input;
    std::vector<GameSpan> spans;
    std::string expected;
};

TEST_F(WriteSelection, CopiesTheChosenLinesInInputOrder) {
    const std::string fifteen = numberedLines(1, 15);
    const std::vector<CopyCase> cases = {
        {"spans given out of order",
         fifteen,
         {{9, 12}, {3, 5}},
         numberedLines(3, 5) + numberedLines(9, 12)},
        {"consecutive games", fifteen, {{5, 9}, {1, 4}}, numberedLines(1, 9)},
        {"one-line span", fifteen, {{7, 7}}, "line 7\n"},
        {"last line of the file", fifteen, {{14, 15}}, numberedLines(14, 15)},
        {"final line without newline", "line 1\nline 2\nline 3", {{2, 3}}, "line 2\nline 3\n"},
        {"span reaching the empty line after the final newline",
         fifteen,
         {{13, 16}},
         numberedLines(13, 15) + "\n"},
        {"CRLF lines are written with LF", "a\r\nb\r\nc\r\nd\r\n", {{2, 3}}, "b\nc\n"},
        {"a CR not before LF is text", "a\rb\r\nc\r\n", {{1, 1}}, "a\rb\n"},
        {"no span", fifteen, {}, ""},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadInput(c.input);
        EXPECT_TRUE(write(c.spans));
        // The output still holds the text of the case before, so the case without spans also shows
        // that it gets emptied.
        EXPECT_EQ(readFile(output), c.expected);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(readFile(input), c.input);
    }
}

// A game that ends on the line on which the game before it ended has the span
// [lastLine + 1, lastLine]; it covers no line and must not cost a line of its neighbours.
TEST_F(WriteSelection, EmptySpansLoseNoLine) {
    struct SpanCase {
        const char* name;
        std::vector<GameSpan> spans;
        std::string expected;
    };
    const std::vector<SpanCase> cases = {
        {"empty span listed after the non-empty span with its firstLine",
         {{6, 8}, {6, 5}, {3, 5}},
         numberedLines(3, 8)},
        {"empty span listed before the non-empty span with its firstLine",
         {{6, 5}, {6, 8}, {3, 5}},
         numberedLines(3, 8)},
        {"two empty spans in a row",
         {{9, 12}, {6, 5}, {6, 5}, {6, 8}, {3, 5}},
         numberedLines(3, 12)},
        {"empty span between two chosen spans",
         {{9, 12}, {6, 5}, {3, 5}},
         numberedLines(3, 5) + numberedLines(9, 12)},
        {"empty spans of different lines", {{6, 5}, {9, 8}, {9, 12}, {6, 8}}, numberedLines(6, 12)},
        {"empty span last", {{13, 12}, {9, 12}}, numberedLines(9, 12)},
        {"only empty spans", {{6, 5}, {6, 5}}, ""},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadInput(numberedLines(1, 15));
        EXPECT_TRUE(write(c.spans));
        EXPECT_EQ(readFile(output), c.expected);
        EXPECT_EQ(err.str(), "");
    }
}

TEST_F(WriteSelection, LinesLongerThanTheBufferAreCopiedIntact) {
    const std::string longX(3 * kBuffer + 17, 'x');
    const std::string longY(kBuffer + kBuffer / 2, 'y');
    const std::string longZ(2 * kBuffer + 5, 'z');
    const std::string skipped(kBuffer + 3, 's');
    loadInput(skipped + "\nshort 2\n" + longX + "\nshort 4\n" + longY + "\r\nshort 6\n" + longZ);
    EXPECT_TRUE(write({{5, 7}, {3, 3}}));
    EXPECT_TRUE(readFile(output) == longX + "\n" + longY + "\nshort 6\n" + longZ + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(WriteSelection, AllSpansOfALoadedPoolGiveBackTheInput) {
    const std::string games = testing::makeGame("B12") + testing::makeGame("A00", "0-1") +
                              testing::makeGame("E99", "1/2-1/2") + testing::makeGame("B01");
    // Written and loaded directly, because loadInput() would have the pool load an empty file and
    // find no games.
    writeFile(input, games);
    ASSERT_TRUE(pool.load(input));
    ASSERT_EQ(pool.totalGames(), 4U);
    std::vector<GameSpan> spans;
    for (const auto& group : pool.groups())
        spans.insert(spans.end(), group.begin(), group.end());
    // The spans stand group by group here, so the copy also has to bring them back into input
    // order.
    EXPECT_TRUE(write(spans));
    // Each marker is followed by a line feed, so each span takes in the blank line below it.
    EXPECT_EQ(readFile(output), games);
    EXPECT_EQ(err.str(), "");
}

TEST_F(WriteSelection, AnExistingOutputIsEmptiedFirst) {
    loadInput(numberedLines(1, 15));
    // Three buffers of old text against two new lines: a tail that was not cut off would show.
    writeFile(output, std::string(3 * kBuffer, 'o') + "\nold content\n");
    EXPECT_TRUE(write({{2, 3}}));
    EXPECT_EQ(readFile(output), numberedLines(2, 3));
}

TEST_F(WriteSelection, AnOutputThatCannotBeCreatedIsReported) {
    loadInput(numberedLines(1, 15));
    fs::create_directory(dir.file("folder"));
    for (const std::string& name : {dir.file("missing-folder/out.pgn"), dir.file("folder")}) {
        SCOPED_TRACE(name);
        // One load serves both names, so the message of the first has to be cleared here.
        err.str("");
        EXPECT_FALSE(write({{2, 3}}, name));
        EXPECT_EQ(err.str(), "Error opening file " + name + "\n");
    }
    EXPECT_FALSE(fs::exists(dir.file("missing-folder")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
}

TEST_F(WriteSelection, AnInputThatCannotBeOpenedAnyMoreIsReportedAndNoOutputIsCreated) {
    loadInput(numberedLines(1, 15));
    // The name was valid when the pool loaded it, but the lines are read by name again when
    // writing, so the removal is noticed there, before the output is created.
    fs::remove(input);
    EXPECT_FALSE(write({{2, 3}}));
    EXPECT_EQ(err.str(), "Error opening file " + input + "\n");
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(WriteSelection, TheInputItselfIsRefusedAsOutput) {
    const std::string content = numberedLines(1, 15);
    loadInput(content);
    const std::string symlink = dir.file("symlink.pgn");
    const std::string hardLink = dir.file("hardlink.pgn");
    fs::create_symlink(input, symlink);
    fs::create_hard_link(input, hardLink);
    fs::create_directory(dir.file("sub"));
    // Four names of one file. Comparing the strings would find just the first; the links and the
    // path through sub need a check of which file the name leads to.
    const std::vector<std::string> names = {input, symlink, hardLink, dir.file("sub/../input.pgn")};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        err.str("");
        EXPECT_FALSE(write({{9, 12}, {3, 5}}, name));
        EXPECT_EQ(err.str(), "Output file " + name + " is the input file\n");
        // An output opened with truncation before the check would already have emptied the input.
        EXPECT_EQ(readFile(input), content);
    }
}

TEST_F(WriteSelection, WriteErrorsAreReported) {
    if (!haveDevFull()) GTEST_SKIP() << "/dev/full is not available";
    // A small output fails only when it is flushed at closing; one of several buffers fails
    // while the copy still runs, and must still give one message.
    std::string large;
    for (int i = 0; large.size() < 3 * kBuffer; ++i)
        large += std::string(1000, 'g') + "\n";
    const std::int64_t largeLines = static_cast<std::int64_t>(testing::splitLines(large).size());
    const std::vector<std::pair<std::string, GameSpan>> cases = {
        {numberedLines(1, 15), {2, 3}},
        {large, {1, largeLines}},
    };
    for (const auto& [content, span] : cases) {
        SCOPED_TRACE(content.size());
        loadInput(content);
        EXPECT_FALSE(write({span}, "/dev/full"));
        EXPECT_EQ(err.str(), "Error writing file /dev/full\n");
    }
}

TEST_F(WriteSelection, AnInputShortenedSinceLoadingIsReported) {
    const std::string fifteen = numberedLines(1, 15);
    struct Shortening {
        const char* name;
        std::string remaining;
    };
    const std::vector<Shortening> cases = {
        {"emptied", ""},
        {"cut inside the first span", numberedLines(1, 4)},
        {"cut between the spans", numberedLines(1, 7)},
        {"cut inside the last span", numberedLines(1, 10)},
        {"cut inside the last span, no final newline", numberedLines(1, 10) + "line 11"},
    };
    for (const Shortening& c : cases) {
        SCOPED_TRACE(c.name);
        loadInput(fifteen);
        fs::resize_file(input, c.remaining.size());
        // Each remaining text has to be a prefix of the fifteen lines, since resize_file just cuts
        // the end off; this checks it.
        ASSERT_EQ(readFile(input), c.remaining);
        EXPECT_FALSE(write({{9, 12}, {3, 5}}));
        EXPECT_EQ(err.str(), "Input file " + input + " has changed since it was loaded\n");
    }
}

TEST_F(WriteSelection, AnInputShortenedAfterTheLastChosenLineIsNoFault) {
    loadInput(numberedLines(1, 15));
    fs::resize_file(input, numberedLines(1, 13).size());
    EXPECT_TRUE(write({{9, 12}, {3, 5}}));
    EXPECT_EQ(readFile(output), numberedLines(3, 5) + numberedLines(9, 12));
    EXPECT_EQ(err.str(), "");
}

TEST_F(WriteSelection, AWriteErrorHidesAShortenedInput) {
    if (!haveDevFull()) GTEST_SKIP() << "/dev/full is not available";
    loadInput(numberedLines(1, 15));
    fs::resize_file(input, numberedLines(1, 10).size());
    // Both faults are present: the lines from 11 on are gone and the device takes no bytes. One
    // message is expected, the one about writing.
    EXPECT_FALSE(write({{9, 12}, {3, 5}}, "/dev/full"));
    EXPECT_EQ(err.str(), "Error writing file /dev/full\n");
}

}  // namespace
}  // namespace quorvane
