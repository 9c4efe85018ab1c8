// The files of a folder loaded several at once against the same folder loaded on one processor,
// where they are loaded one after the other: many small files of several forms give the same
// run, and where several files would stop the load, the first of them in name order is the one
// told, however much sooner a later one is found.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "sampler/CommandLine.h"
#include "support/Compression.h"
#include "support/PinnedProcessor.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::makeGame;
using testing::TempDir;

constexpr std::int64_t kClock = 1700000000;
// A run with many threads is made this many times: which file ends first varies.
constexpr int kParallelRuns = 3;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::string first;
    std::string second;

    bool operator==(const RunResult&) const = default;
};

void PrintTo(const RunResult& run, std::ostream* out) {
    *out << "status " << run.status << ", out [" << run.out << "], err [" << run.err << "], "
         << run.first.size() << " and " << run.second.size() << " bytes of output";
}

std::string takeOutput(const fs::path& path) {
    if (!fs::exists(path)) return "(none)";
    std::string content = testing::readFile(path.string());
    fs::remove(path);
    return content;
}

RunResult runOn(const std::string& input, const fs::path& outputs, const char* first,
                const char* second) {
    const std::string one = (outputs / "first.pgn").string();
    const std::string two = (outputs / "second.pgn").string();
    const char* argv[] = {"quorvane", input.c_str(), first, one.c_str(), second, two.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    RunResult run;
    run.status = runQuorvane(6, argv, out, err, [] { return kClock; });
    run.out = out.str();
    run.err = err.str();
    run.first = takeOutput(one);
    run.second = takeOutput(two);
    return run;
}

// The run on one processor, where the files are loaded one after the other, then the same run
// with every processor, a few times over.
void expectTheSameOnEveryProcessor(const std::string& input, const fs::path& outputs,
                                   const char* first, const char* second, const std::string& what) {
    std::optional<RunResult> alone;
    {
        const testing::PinnedToOneProcessor pinned;
        if (!pinned.isPinned()) GTEST_SKIP() << "the test cannot pin itself to one processor";
        alone = runOn(input, outputs, first, second);
    }
    for (int run = 0; run < kParallelRuns; ++run)
        EXPECT_EQ(runOn(input, outputs, first, second), *alone) << what << ", run " << run;
}

std::string games(int count, int seed) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += makeGame(std::string(1, static_cast<char>('A' + (i + seed) % 5)) + "0" +
                         std::to_string(i % 10));
    return text;
}

std::string numbered(int i, const char* ending) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d%s", i, ending);
    return name;
}

// A file of many games, then one without its White tag.
std::string badAfter(int good) {
    return games(good, 1) + "[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"B00\"]\n\n1-0\n";
}

// Plain, gzip and zip files of 0 to 6 games each, a last line without its line feed among
// them: what the folder gives is what it gives file after file.
TEST(CollectionLoad, ManySmallFilesGiveWhatTheyGiveOneAfterTheOther) {
    constexpr int kFiles = 90;
    TempDir dir;
    const fs::path folder = dir.path() / "games";
    fs::create_directories(folder);
    int total = 0;
    for (int i = 0; i < kFiles; ++i) {
        std::string text = games(i % 7, i);
        total += i % 7;
        if (i == 40) text.pop_back();
        switch (i % 3) {
            case 0:
                testing::writeFile((folder / numbered(i, ".pgn")).string(), text);
                break;
            case 1:
                testing::writeFile((folder / numbered(i, ".pgn.gz")).string(),
                                   testing::gzipCompress(text));
                break;
            default:
                testing::writeFile((folder / numbered(i, ".zip")).string(),
                                   testing::zipArchive({{"week.pgn", text}}));
        }
    }
    const std::string all = std::to_string(total);
    expectTheSameOnEveryProcessor(folder.string(), dir.path(), "40", all.c_str(), "small files");
}

// A file of many games that stops its load at its end, with later files that stop theirs at
// once (a bad first game, a compressor not read here, a damaged archive): the first in name
// order is told, as its load alone tells it, and nothing is written.
TEST(CollectionLoad, TheFirstFileInNameOrderThatStopsTheLoadIsTheOneTold) {
    const std::string lz4 = "\x04\x22\x4d\x18\x64\x40\xa7";
    std::string damagedZip = testing::zipArchive({{"a.pgn", games(40, 0)}});
    damagedZip[damagedZip.size() / 2] ^= 0x55;
    const struct {
        const char* what;
        std::string laterName;
        std::string laterBytes;
        // Whether the later file stops the load alone, with no earlier one that does.
        bool laterIsFirst;
    } cases[] = {
        {"a bad game later", "f090.pgn", badAfter(0), false},
        {"an lz4 file later", "f090.pgn", lz4, false},
        {"a damaged zip later", "f090.zip", damagedZip, false},
        {"an lz4 file alone", "f090.pgn", lz4, true},
        {"a damaged zip alone", "f090.zip", damagedZip, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path folder = dir.path() / "games";
        fs::create_directories(folder);
        for (int i = 0; i < 100; ++i)
            testing::writeFile((folder / numbered(i, ".pgn")).string(), games(2, i));
        const fs::path stopping = folder / numbered(3, ".pgn");
        if (!c.laterIsFirst) testing::writeFile(stopping.string(), badAfter(3000));
        testing::writeFile((folder / c.laterName).string(), c.laterBytes);

        // The file that stops the load, alone in a folder of its own under the same name.
        const fs::path aloneFolder = dir.path() / "alone";
        fs::create_directories(aloneFolder);
        const fs::path told = c.laterIsFirst ? folder / c.laterName : stopping;
        fs::copy_file(told, aloneFolder / told.filename());
        std::string expected = runOn(aloneFolder.string(), dir.path(), "1", "1").err;
        const std::string aloneName = aloneFolder.string() + "/";
        for (std::size_t at; (at = expected.find(aloneName)) != std::string::npos;)
            expected.replace(at, aloneName.size(), folder.string() + "/");

        const RunResult run = runOn(folder.string(), dir.path(), "1", "1");
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_EQ(run.err, expected) << c.what;
        EXPECT_EQ(run.first, "(none)") << c.what;
        expectTheSameOnEveryProcessor(folder.string(), dir.path(), "1", "1", c.what);
    }
}

}  // namespace
}  // namespace quorvane
