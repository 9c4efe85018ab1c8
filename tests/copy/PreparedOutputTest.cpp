// PreparedOutput: an output written ahead by a thread of its own holds the exact copy of its
// games once written, shows nothing under its name before the commit, and tells when it could
// not be written, so that the caller writes it in its turn instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "copy/GameCopy.h"
#include "copy/ParallelGameCopy.h"
#include "copy/PreparedOutput.h"
#include "input/FileSource.h"
#include "output/OutputFile.h"
#include "support/FailingSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::temporaryFilesIn;

// Every other line of a text of numbered lines, as one run of ranges.
struct Lines {
    std::string text;
    std::vector<GameSpan> ranges;
};

Lines everyOtherLine() {
    Lines lines;
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t begin = lines.text.size();
        lines.text += "line " + std::to_string(i) + (i % 5 == 0 ? "\r\n" : "\n");
        if (i % 2 == 0) lines.ranges.push_back({begin, lines.text.size()});
    }
    return lines;
}

std::string exactCopy(ByteSource& input, const std::vector<GameSpan>& ranges) {
    TempDir dir;
    const std::vector<std::span<const GameSpan>> runs = {ranges};
    OutputFile output(dir.file("exact.pgn"));
    EXPECT_EQ(copyGameRanges(input, runs, output), CopyResult::Copied);
    EXPECT_TRUE(output.commit());
    return readFile(dir.file("exact.pgn"));
}

TEST(PreparedOutput, HoldsTheExactCopyAndShowsNothingBeforeTheCommit) {
    const Lines lines = everyOtherLine();
    TempDir dir;
    FileSource input(dir.write("in.pgn", lines.text));
    const std::string path = dir.write("out.pgn", "old\n");
    const std::vector<std::span<const GameSpan>> runs = {lines.ranges};
    for (const std::size_t readers : {std::size_t{1}, kCopyThreads}) {
        SCOPED_TRACE(readers);
        PreparedOutput prepared(path);
        prepared.start(input, runs, readers);
        ASSERT_TRUE(prepared.waitUntilWritten());
        EXPECT_EQ(readFile(path), "old\n");
        ASSERT_TRUE(prepared.file().commit());
        EXPECT_EQ(readFile(path), exactCopy(input, lines.ranges));
        testing::writeFile(path, "old\n");
    }
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST(PreparedOutput, ReportsWhatItCouldNotWrite) {
    const Lines lines = everyOtherLine();
    TempDir dir;
    const std::vector<std::span<const GameSpan>> runs = {lines.ranges};
    {
        // Written in place, it would be opened, and a device is: nothing is done to it.
        FileSource input(dir.write("in.pgn", lines.text));
        PreparedOutput prepared("/dev/null");
        prepared.start(input, runs, 1);
        EXPECT_FALSE(prepared.waitUntilWritten());
    }
    {
        testing::FailingSource failing(lines.text, testing::FailingSource::kNever,
                                       lines.text.size() / 2);
        PreparedOutput prepared(dir.file("out.pgn"));
        prepared.start(failing, runs, 1);
        EXPECT_FALSE(prepared.waitUntilWritten());
    }
    // Given up, its temporary file is gone and the name was never taken.
    EXPECT_FALSE(fs::exists(dir.file("out.pgn")));
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

}  // namespace
}  // namespace quorvane
