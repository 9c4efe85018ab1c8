// Every real PGN file of the corpus cut between games into a folder of files of mixed forms
// (plain, gzip, pzstd's layout, a zip archive, a 7z archive and a .tar.gz as 7z and tar write
// them) gives the whole file's standard output, outputs and exit status on one fixed clock;
// where the whole file stops at a diagnostic, the folder stops at the same game, under the
// name of the file that holds it. Split in shards that run in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "load/GameIndexer.h"
#include "sampler/CommandLine.h"
#include "support/Compression.h"
#include "support/CorpusManifest.h"
#include "support/TestFiles.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::corpusDir;
using testing::corpusFiles;
using testing::readFile;
using testing::TempDir;

constexpr std::size_t kShards = 8;
constexpr std::int64_t kClock = 1700000000;
constexpr std::size_t kParts = 6;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::optional<std::string> first;
    std::optional<std::string> second;
};

std::optional<std::string> takeOutput(const std::string& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::string content = readFile(path);
    fs::remove(path);
    return content;
}

RunResult runOn(const std::string& input, const TempDir& dir) {
    const std::string first = dir.file("first.pgn");
    const std::string second = dir.file("second.pgn");
    const char* argv[] = {"quorvane", input.c_str(), "7", first.c_str(), "3", second.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    RunResult run;
    run.status = runQuorvane(6, argv, out, err, [] { return kClock; });
    run.out = out.str();
    run.err = err.str();
    run.first = takeOutput(first);
    run.second = takeOutput(second);
    return run;
}

// Where the games accepted begin, in order: the places the text may be cut between games.
std::vector<std::uint64_t> gameStarts(const std::string& text) {
    MemorySource source(text);
    EcoGroups groups;
    std::ostringstream ignored;
    indexGames(source, "cut", ignored, groups);
    std::vector<std::uint64_t> starts;
    for (const auto& group : groups)
        for (const GameSpan& span : group)
            if (span.begin > 0) starts.push_back(span.begin);
    std::sort(starts.begin(), starts.end());
    return starts;
}

// Up to kParts pieces of about the same size, each cut where a game begins.
std::vector<std::string> cutBetweenGames(const std::string& text) {
    const std::vector<std::uint64_t> starts = gameStarts(text);
    std::vector<std::string> parts;
    std::uint64_t from = 0;
    for (std::size_t k = 1; k < kParts; ++k) {
        const std::uint64_t aim = text.size() * k / kParts;
        const auto cut = std::lower_bound(starts.begin(), starts.end(), aim);
        if (cut == starts.end() || *cut <= from) continue;
        parts.push_back(text.substr(from, *cut - from));
        from = *cut;
    }
    parts.push_back(text.substr(from));
    return parts;
}

struct PartForm {
    const char* name;
    std::optional<std::string> (*write)(const std::string& text);
};

const PartForm kForms[] = {
    {"1.pgn", [](const std::string& t) -> std::optional<std::string> { return t; }},
    {"2.pgn.gz",
     [](const std::string& t) -> std::optional<std::string> { return testing::gzipCompress(t); }},
    {"3.pgn.zst",
     [](const std::string& t) -> std::optional<std::string> {
         return testing::zstdFramesAt(t, {t.size() / 2}, testing::FrameLayout::Pzstd);
     }},
    {"4.zip",
     [](const std::string& t) -> std::optional<std::string> {
         return testing::zipArchive({{"games.pgn", t}});
     }},
    {"5.7z",
     [](const std::string& t) {
         return testing::archivedBy("7z", {"a", "-bd", "-bso0"}, "a.7z", {{"games.pgn", t}});
     }},
    {"6.tar.gz",
     [](const std::string& t) {
         return testing::archivedBy("tar", {"-czf"}, "a.tar.gz", {{"games.pgn", t}});
     }},
};
static_assert(std::size(kForms) == kParts);

// The folder, or nothing when a tool is missing.
std::optional<fs::path> writeFolder(const TempDir& dir, const std::vector<std::string>& parts) {
    const fs::path folder = dir.path() / "games";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<std::string> bytes = kForms[i].write(parts[i]);
        if (!bytes) return std::nullopt;
        testing::writeFile((folder / kForms[i].name).string(), *bytes);
    }
    return folder;
}

class CorpusFolder : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CorpusFolder, EachFileCutIntoAFolderGivesWhatTheWholeFileGives) {
    const fs::path root = corpusDir();
    if (root.empty()) GTEST_SKIP() << "no corpus beside the project";
    if (!testing::toolPath("7z") || !testing::toolPath("tar")) GTEST_SKIP() << "no 7z or tar";
    const std::vector<std::string> files = corpusFiles(root);
    ASSERT_FALSE(files.empty());
    TempDir dir;
    std::size_t compared = 0;
    for (std::size_t i = GetParam(); i < files.size(); i += kShards) {
        const std::string text = readFile((root / files[i]).string());
        const std::vector<std::string> parts = cutBetweenGames(text);
        const RunResult whole = runOn(dir.write("whole.pgn", text), dir);
        const std::optional<fs::path> folder = writeFolder(dir, parts);
        ASSERT_TRUE(folder) << files[i];
        const RunResult cut = runOn(folder->string(), dir);
        EXPECT_EQ(cut.status, whole.status) << files[i];
        EXPECT_EQ(cut.out, whole.out) << files[i];
        EXPECT_EQ(cut.first, whole.first) << files[i];
        EXPECT_EQ(cut.second, whole.second) << files[i];
        if (!whole.err.starts_with("info string")) {
            // Messages of the samples name the input: the folder for the folder.
            std::string expected = whole.err;
            const std::string wholeName = dir.file("whole.pgn");
            for (std::size_t at = 0; (at = expected.find(wholeName, at)) != std::string::npos;)
                expected.replace(at, wholeName.size(), folder->string());
            EXPECT_EQ(cut.err, expected) << files[i];
        } else {
            // The same diagnostic, under the name of the file that holds the game.
            const std::string prefix = "info string PGN-Parser: file " + folder->string() + "/";
            EXPECT_TRUE(cut.err.starts_with(prefix)) << files[i] << ": " << cut.err;
            const auto said = [](const std::string& err) {
                const std::size_t at = err.find(" char ");
                return at == std::string::npos ? err : err.substr(err.find(": ", at));
            };
            EXPECT_EQ(said(cut.err), said(whole.err)) << files[i];
        }
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusFolder, ::testing::Range(std::size_t{0}, kShards));

}  // namespace
}  // namespace quorvane
