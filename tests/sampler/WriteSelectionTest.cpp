// GamePool::writeSelection: the checks around the copy of one output (the input is the file
// that was loaded and has not changed, the output can be written) and the message each failure
// gives; output/SharedOutputRulesTest holds the rules both programs share.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "input/ChunkBuffer.h"
#include "sampler/GamePool.h"
#include "support/FixedClock.h"
#include "support/SpanLines.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::fixedClock;
using testing::Lines;
using testing::numberedLines;
using testing::readFile;
using testing::SpanLines;
using testing::TempDir;
using testing::writeFile;

// Rewrites `path` in place (same inode) with `content`, and makes sure its modification time
// moves on even where the file system keeps coarse timestamps.
void rewriteInPlace(const std::string& path, const std::string& content) {
    // The inode and modification time from before the rewrite are what the loop compares with. An
    // ASSERT in here ends just this helper, so the calling test runs on after a failure.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // One rewrite may fall into the same timestamp tick as the load, and the new text would then
    // carry the old time. Up to 200 attempts 5 ms apart give the clock about a second to move on.
    for (int attempt = 0; attempt < 200; ++attempt) {
        writeFile(path, content);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A new inode would mean the name was given another file, while the descriptor held since
        // the load still read the old one; the change under test would not have happened.
        ASSERT_EQ(after.st_ino, before.st_ino);
        if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
            after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the modification time of " << path << " did not change";
}

// Tests name lines by number; write() turns these into the byte ranges that writeSelection takes,
// by way of the text kept from loadInput(). So loadInput() has to come first, and a test that
// changes the file afterwards still asks for the ranges of the loaded text.
class WriteSelection : public ::testing::Test {
  protected:
    void loadInput(const std::string& content) {
        writeFile(input, content);
        loaded = content;
        ASSERT_TRUE(pool.load(input)) << err.str();
        ASSERT_EQ(pool.inputFile(), input);
        // Whatever the load printed is dropped, so that a test can compare the streams with the
        // exact output of writeSelection.
        out.str("");
        err.str("");
    }

    bool write(const std::vector<Lines>& lines) { return write(lines, output); }
    bool write(const std::vector<Lines>& lines, const std::string& name) {
        const SpanLines numbering(loaded);
        std::vector<GameSpan> ranges;
        for (const Lines& span : lines)
            ranges.push_back(numbering.rangeOf(span));
        std::sort(ranges.begin(), ranges.end(),
                  [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
        const std::vector<std::span<const GameSpan>> runs = {ranges};
        return pool.writeSelection(runs, name);
    }

    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    // Members are built in the order of their declaration, so the streams have to stand before the
    // pool that is given them, and dir before the two paths made from it.
    GamePool pool{fixedClock, out, err};
    const std::string input = dir.file("input.pgn");
    const std::string output = dir.file("output.pgn");
    std::string loaded;
};

TEST_F(WriteSelection, CopiesTheChosenLinesAndPrintsNothing) {
    loadInput(numberedLines(1, 15));
    EXPECT_TRUE(write({{9, 12}, {3, 5}}));
    EXPECT_EQ(readFile(output), numberedLines(3, 5) + numberedLines(9, 12));
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(readFile(input), numberedLines(1, 15));
}

TEST_F(WriteSelection, AllSpansOfALoadedPoolGiveBackTheInput) {
    const std::string games = testing::makeGame("B12") + testing::makeGame("A00", "0-1") +
                              testing::makeGame("E99", "1/2-1/2") + testing::makeGame("B01");
    writeFile(input, games);
    ASSERT_TRUE(pool.load(input));
    ASSERT_EQ(pool.totalGames(), 4U);
    std::vector<GameSpan> spans;
    for (const auto& group : pool.groups())
        spans.insert(spans.end(), group.begin(), group.end());
    // The spans were gathered group by group, which need not be input order; sorted by begin, they
    // form one run that covers the file from front to back.
    std::sort(spans.begin(), spans.end(),
              [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
    const std::vector<std::span<const GameSpan>> runs = {spans};
    EXPECT_TRUE(pool.writeSelection(runs, output));
    // Each marker is followed by a line feed, so each span takes in the blank line below it.
    EXPECT_EQ(readFile(output), games);
    EXPECT_EQ(err.str(), "");
}

TEST_F(WriteSelection, AnExistingOutputIsReplaced) {
    loadInput(numberedLines(1, 15));
    // The old output is more than three chunks long and the new one is two lines, so any tail left
    // over would show in the comparison.
    writeFile(output, std::string(3 * kChunkSize, 'o') + "\nold content\n");
    EXPECT_TRUE(write({{2, 3}}));
    EXPECT_EQ(readFile(output), numberedLines(2, 3));
}

TEST_F(WriteSelection, WriteErrorsAreReported) {
    if (!testing::devFullIsWritable()) GTEST_SKIP() << "/dev/full is not available";
    // A small output fails only when it is flushed at closing; one of several chunks fails
    // while the copy still runs, and must still give one message.
    std::string large;
    for (int i = 0; large.size() < 3 * kChunkSize; ++i)
        large += std::string(1000, 'g') + "\n";
    const auto largeLines = static_cast<std::int64_t>(testing::splitLines(large).size());
    const std::vector<std::pair<std::string, Lines>> cases = {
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

// The copy reads the file that was loaded, through the descriptor opened for the load; what
// happens to the name afterwards changes nothing.
TEST_F(WriteSelection, TheLoadedFileIsCopiedWhateverBecomesOfItsName) {
    const std::string content = numberedLines(1, 15);
    struct NameChange {
        const char* name;
        void (*change)(const std::string& input, const std::string& folder);
    };
    const NameChange cases[] = {
        {"removed", [](const std::string& in, const std::string&) { fs::remove(in); }},
        {"another file renamed over it",
         [](const std::string& in, const std::string& folder) {
             const std::string other = folder + "/other.pgn";
             // Three lines of two bytes in front move each numbered line by 6 bytes, so the same
             // byte ranges read from the new file would give other text.
             writeFile(other, "%\n%\n%\n" + numberedLines(1, 15));
             fs::rename(other, in);
         }},
    };
    for (const NameChange& c : cases) {
        SCOPED_TRACE(c.name);
        loadInput(content);
        c.change(input, dir.path().string());
        EXPECT_TRUE(write({{9, 12}, {3, 5}})) << err.str();
        EXPECT_EQ(readFile(output), numberedLines(3, 5) + numberedLines(9, 12));
        EXPECT_EQ(err.str(), "");
    }
}

TEST_F(WriteSelection, AnInputChangedSinceLoadingIsRefusedBeforeTheOutputIsOpened) {
    const std::string fifteen = numberedLines(1, 15);
    std::string sameLength = fifteen;
    sameLength.replace(0, 6, "LINE 1");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"emptied", ""},
        {"cut inside the first span", numberedLines(1, 4)},
        {"cut inside the last span", numberedLines(1, 10)},
        {"cut after the last chosen line", numberedLines(1, 13)},
        {"cut just before the last span's final line feed", numberedLines(1, 11) + "line 12"},
        {"rewritten in place, same length", sameLength},
        {"lengthened", fifteen + numberedLines(16, 20)},
        {"lengthened in front", "%\n%\n%\n" + fifteen},
    };
    for (const auto& [name, changed] : cases) {
        SCOPED_TRACE(name);
        fs::remove(output);
        loadInput(fifteen);
        rewriteInPlace(input, changed);
        EXPECT_FALSE(write({{9, 12}, {3, 5}}));
        EXPECT_EQ(err.str(), "Input file " + input + " has changed since it was loaded\n");
        // The refusal has to come before the output is created; the remove above makes sure no
        // file of an earlier case is found here.
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST_F(WriteSelection, AChangedInputIsReportedEvenWhenTheOutputWouldFail) {
    if (!testing::devFullIsWritable()) GTEST_SKIP() << "/dev/full is not available";
    loadInput(numberedLines(1, 15));
    rewriteInPlace(input, numberedLines(1, 10));
    EXPECT_FALSE(write({{9, 12}, {3, 5}}, "/dev/full"));
    EXPECT_EQ(err.str(), "Input file " + input + " has changed since it was loaded\n");
}

}  // namespace
}  // namespace quorvane
