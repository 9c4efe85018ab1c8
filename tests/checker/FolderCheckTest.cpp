// quorvane-check on a folder: each file checked as alone, every report line after its file's
// name, the worst file's status; with an output folder, a clean file for each file that needs
// a change and a link to each that needs none, which quorvane then loads as the clean
// collection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CheckProgram.h"
#include "support/Compression.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::check;
using testing::makeGame;
using testing::readFile;
using testing::sample;
using testing::TempDir;

// A game that quorvane refuses: no Black tag.
const std::string kNoBlack = "[White \"a\"]\n[Result \"1-0\"]\n[ECO \"B00\"]\n\n1. e4 1-0\n\n";

struct Folder {
    std::string good = makeGame("A00") + makeGame("C42");
    std::string bad = makeGame("D30") + kNoBlack + makeGame("E97");
};

void writeFolder(const TempDir& dir, const Folder& files) {
    fs::create_directories(dir.path() / "games");
    dir.write("games/a.pgn", files.good);
    dir.write("games/b.pgn.gz", testing::gzipCompress(files.bad));
    dir.write("games/c.zip", testing::zipArchive({{"week.pgn", files.good}}));
    dir.write("games/d.pgn", files.bad);
    dir.write("games/README.txt", "notes\n");
}

TEST(FolderCheck, EachFileIsReportedUnderItsNameWithTheWorstStatus) {
    TempDir dir;
    const Folder files;
    writeFolder(dir, files);
    dir.write("b.pgn", files.bad);
    const testing::ProcessResult alone = check(dir, {"b.pgn"});
    const testing::ProcessResult result = check(dir, {"games"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "Folder games: left out 1 of its entries, which are not .pgn files or archives: "
              "README.txt\n");
    // What the refused file gives alone, each line after its name.
    std::string badReport;
    for (const std::string& line : testing::splitLines(alone.out))
        if (!line.empty()) badReport += "games/b.pgn.gz: " + line + "\n";
    const std::string goodReport = "summary: games read 2, accepted 2, refused 0\n";
    std::string dReport = badReport;
    for (std::size_t at = 0; (at = dReport.find("b.pgn.gz", at)) != std::string::npos;)
        dReport.replace(at, 8, "d.pgn");
    EXPECT_EQ(result.out,
              "games/a.pgn: " + goodReport + badReport + "games/c.zip: " + goodReport + dReport);
    dir.write("games/d.pgn", files.good);
    dir.write("games/b.pgn.gz", testing::gzipCompress(files.good));
    EXPECT_EQ(check(dir, {"games"}).exitStatus, 0);
}

TEST(FolderCheck, TheOutputFolderHoldsCleanFilesAndLinksAndLoadsInTheSampler) {
    TempDir dir;
    const Folder files;
    writeFolder(dir, files);
    const testing::ProcessResult result = check(dir, {"games", "clean"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const fs::path clean = dir.path() / "clean";
    EXPECT_TRUE(fs::is_symlink(clean / "a.pgn"));
    EXPECT_EQ(fs::read_symlink(clean / "a.pgn"), fs::absolute(dir.path() / "games/a.pgn"));
    EXPECT_TRUE(fs::is_symlink(clean / "c.zip"));
    const std::string cleaned = makeGame("D30") + makeGame("E97");
    EXPECT_EQ(readFile((clean / "b.pgn").string()), cleaned);
    EXPECT_EQ(readFile((clean / "d.pgn").string()), cleaned);
    EXPECT_FALSE(fs::exists(clean / "README.txt"));
    // The sampler loads the clean folder: every game but the refused ones, in the order of
    // the names.
    const testing::ProcessResult all = sample(dir, {"clean", "8", "all.pgn"});
    ASSERT_EQ(all.exitStatus, 0) << all.err;
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(readFile(dir.file("all.pgn")), files.good + cleaned + files.good + cleaned);
    // Run again over the same output folder: the same files.
    ASSERT_EQ(check(dir, {"games", "clean"}).exitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(clean / "a.pgn"));
    EXPECT_EQ(readFile((clean / "b.pgn").string()), cleaned);
}

TEST(FolderCheck, AFolderWithNothingToReadIsRefused) {
    TempDir dir;
    fs::create_directories(dir.path() / "empty");
    const testing::ProcessResult result = check(dir, {"empty", "clean"});
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Folder empty holds no .pgn file or archive to read\n");
    EXPECT_FALSE(fs::exists(dir.file("clean")));
}

}  // namespace
}  // namespace quorvane
