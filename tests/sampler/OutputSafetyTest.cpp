// What the pool's outputs keep safe: an old output survives a copy that fails, and an
// output written earlier in the run is never written again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sampler/GamePool.h"
#include "support/FailingSource.h"
#include "support/FixedClock.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::FailingSource;
using testing::fixedClock;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kOld = "the user's old file\n";

// Five games, one per ECO letter.
std::string fiveGames() {
    std::string games;
    for (const char* eco : {"A00", "B10", "C20", "D30", "E40"})
        games += testing::makeGame(eco);
    return games;
}

bool noTemporaryFilesIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".quorvane-") != std::string::npos) {
            return false;
        }
    }
    return true;
}

class OutputSafety : public ::testing::Test {
  protected:
    void load(std::unique_ptr<ByteSource> source) {
        ASSERT_TRUE(pool.load(std::move(source), "games.pgn")) << err.str();
        out.str("");
        err.str("");
    }

    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    GamePool pool{fixedClock, out, err};
};

TEST_F(OutputSafety, AReadErrorDuringTheCopyLeavesTheOldOutputAsItWas) {
    const std::string games = fiveGames();
    for (const std::uint64_t failingByte :
         {std::uint64_t{0}, std::uint64_t{games.size() / 2}, std::uint64_t{games.size() - 1}}) {
        SCOPED_TRACE(failingByte);
        const std::string existing = dir.write("existing.pgn", kOld);
        const std::string fresh = dir.file("fresh.pgn");
        for (const std::string& output : {existing, fresh}) {
            load(std::make_unique<FailingSource>(games, FailingSource::kNever, failingByte));
            EXPECT_FALSE(pool.select(output, 5));
            EXPECT_EQ(err.str(), "Error reading file games.pgn\n");
        }
        EXPECT_EQ(readFile(existing), kOld);
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_TRUE(noTemporaryFilesIn(dir.path()));
    }
}

// The refusal comes after the pair's count lines and before its output is touched; the
// earlier output keeps its sample.
TEST_F(OutputSafety, AnOutputOfThisRunIsNotWrittenAgain) {
    fs::create_directory(dir.file("sub"));
    const std::string first = dir.file("first.pgn");
    const std::string symlink = dir.file("symlink.pgn");
    const std::string hardLink = dir.file("hardlink.pgn");
    const struct {
        const char* name;
        std::string second;
    } cases[] = {
        {"the same name", first},
        {"another spelling", dir.file("sub/../first.pgn")},
        {"a symbolic link", symlink},
        {"a hard link", hardLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : {first, symlink, hardLink})
            fs::remove(name);
        load(std::make_unique<FailingSource>(fiveGames()));
        ASSERT_TRUE(pool.select(first, 2)) << err.str();
        const std::string sample = readFile(first);
        fs::create_symlink(first, symlink);
        fs::create_hard_link(first, hardLink);
        out.str("");
        EXPECT_FALSE(pool.select(c.second, 2));
        EXPECT_EQ(err.str(), "Output file " + c.second + " is already an output of this run\n");
        EXPECT_EQ(out.str().rfind("\nSelecting 2 games from " + c.second + "\n", 0), 0U)
            << out.str();
        EXPECT_EQ(testing::splitLines(out.str()).size(), 7U) << out.str();
        EXPECT_EQ(readFile(first), sample);
        EXPECT_TRUE(noTemporaryFilesIn(dir.path()));
    }
}

// Devices take any number of outputs. A hard link made before the run keeps naming the
// file that the first output replaced, which is no output of the run.
TEST_F(OutputSafety, OnlyTheSameRegularFileCountsAsWrittenBefore) {
    const std::string output = dir.write("out.pgn", kOld);
    const std::string oldLink = dir.file("old-link.pgn");
    fs::create_hard_link(output, oldLink);
    load(std::make_unique<FailingSource>(fiveGames()));
    EXPECT_TRUE(pool.select("/dev/null", 1));
    EXPECT_TRUE(pool.select("/dev/null", 1));
    EXPECT_TRUE(pool.select(output, 1));
    EXPECT_EQ(readFile(oldLink), kOld);
    EXPECT_TRUE(pool.select(oldLink, 1)) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(readFile(oldLink), readFile(output));
}

// A new load starts a new run.
TEST_F(OutputSafety, ANewLoadForgetsTheOutputsOfTheRunBefore) {
    const std::string output = dir.file("out.pgn");
    load(std::make_unique<FailingSource>(fiveGames()));
    EXPECT_TRUE(pool.select(output, 1));
    load(std::make_unique<FailingSource>(fiveGames()));
    EXPECT_TRUE(pool.select(output, 1)) << err.str();
}

}  // namespace
}  // namespace quorvane
